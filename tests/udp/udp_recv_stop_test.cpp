// The UDP receive thread blocks on its socket while no datagram comes (its wait runs for a
// minute) and a stop still ends it at once: the stop signals the waker it waits on as well.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "udp/udp_recv_thread.h"

namespace {

using namespace std::chrono_literals;

TEST(UdpRecvStopTest, AStopEndsTheIdleReceiveWaitAtOnce) {
    CMdRecvUdpThread thread(nullptr);  // no instance: binds port 0 and forwards nothing
    ASSERT_TRUE(thread.Start());
    const auto bound = std::chrono::steady_clock::now() + 10s;
    while (thread.BoundPort() == 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(thread.BoundPort(), 0);
    std::this_thread::sleep_for(300ms);  // into the blocking wait
    const auto start = std::chrono::steady_clock::now();
    thread.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // not the wait's minute
    EXPECT_TRUE(thread.IsExited());
}

}  // namespace
