// The receive thread of a started connection that is not open: its idle wait has no time-out, so a
// command and a stop must each end it at once by themselves.
#include "transport/connection/receive_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "transport/connection/qrx_socket.h"

namespace {

using Clock = std::chrono::steady_clock;

// Started and past its first look for a command: it then sleeps in the idle wait.
void StartIdle(CReceiveThread& t) {
    ASSERT_TRUE(t.Start());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

TEST(ReceiveThreadIdle, ACommandEndsTheIdleWaitAtOnce) {
    CQrxSocket connection(0);
    CReceiveThread t(&connection);
    StartIdle(t);
    // Each Notify waits for the thread to act; several in a row show every one wakes it.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(t.Notify(CReceiveThread::kIdle, 20000)) << i;
}

TEST(ReceiveThreadIdle, AStopAloneEndsTheIdleWaitAtOnce) {
    CQrxSocket connection(0);
    CReceiveThread t(&connection);
    StartIdle(t);
    const auto t0 = Clock::now();
    t.RequestStop();
    EXPECT_TRUE(t.WaitExit(20));
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(15));
}

}  // namespace
