// WaitStopFlags and the flag bell.
#include "transport/flag_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Checks the order in which WaitStopFlags looks at its two flags, its timeout and its early
// wake-up. The results seen here are -1000 for stop, -1001 for exit and -2 when the time runs out.
TEST(WaitStopFlags, ChecksInOrderAndWakesOnTheBell) {
    std::uint32_t stop = 0, exitFlag = 0;
    EXPECT_EQ(WaitStopFlags(0, &stop, &exitFlag), -2);
    EXPECT_EQ(WaitStopFlags(0, nullptr, nullptr), -2);
    exitFlag = 1;
    EXPECT_EQ(WaitStopFlags(0, &stop, &exitFlag), -1001);
    stop = 1;
    EXPECT_EQ(WaitStopFlags(0, &stop, &exitFlag), -1000);  // stop is checked first

    stop = exitFlag = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitStopFlags(50, &stop, &exitFlag), -2);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(50));

    int result = 0;
    // The wait of 60 s must be ended by SetFlag: finishing within 5 s rules out the timeout, and
    // result is read only after join.
    std::thread waiter([&] { result = WaitStopFlags(60000, &stop, &exitFlag); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t1 = std::chrono::steady_clock::now();
    SetFlag(&exitFlag, 1);
    waiter.join();
    EXPECT_EQ(result, -1001);
    EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(5));
}

// Nothing but the bell and the time-out ends a blocked wait: a flag stored without the bell is not
// found by a periodic look (no wake-ups while idle), yet it is not lost either: the wait ends at
// its time-out with the flag's result, not with -2.
TEST(WaitStopFlags, AFlagStoredWithoutTheBellIsSeenAtTheTimeOut) {
    std::uint32_t stop = 0, exitFlag = 0;
    int result = 0;
    const auto t0 = std::chrono::steady_clock::now();
    std::thread waiter([&] { result = WaitStopFlags(3000, &stop, &exitFlag); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    __atomic_store_n(&exitFlag, 1u, __ATOMIC_RELEASE);  // no bell
    waiter.join();
    EXPECT_EQ(result, -1001);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(3000));
}

}  // namespace
