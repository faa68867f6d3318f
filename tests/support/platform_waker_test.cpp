// Waker and the combined socket / waker wait (support/platform/net.h) on 127.0.0.1: a signal from
// another thread ends a wait without a time-out, signals coalesce until drained, and the result bits
// tell the socket from the waker.
#include "support/platform/net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A bound UDP socket that becomes readable when sendOne() runs.
class WakerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        waker_ = plat::WakerCreate();
        ASSERT_NE(waker_, plat::kInvalidWaker);
        rx_ = plat::SocketCreateUdp();
        tx_ = plat::SocketCreateUdp();
        ASSERT_NE(rx_, plat::kInvalidSocket);
        ASSERT_NE(tx_, plat::kInvalidSocket);
        // Port 0 lets the system choose a free port. SocketLocalName then reads the real address
        // back into local_, and SendOne needs that address as its target.
        plat::SockAddrV4 any{0, 0};
        ASSERT_TRUE(plat::ParseIPv4("127.0.0.1", &any.ip));
        ASSERT_TRUE(plat::SocketBind(rx_, any));
        ASSERT_TRUE(plat::SocketLocalName(rx_, &local_));
    }
    void TearDown() override {
        plat::WakerClose(waker_);
        plat::SocketClose(rx_);
        plat::SocketClose(tx_);
    }
    // Nothing in these tests reads the datagram back, so after one call rx_ stays readable for the
    // rest of the test.
    void SendOne() { ASSERT_EQ(plat::SocketSendTo(tx_, "x", 1, local_), 1); }

    // TearDown runs even when an assertion in SetUp fails, so a handle that was never created
    // reaches its close call with the invalid value set here.
    plat::WakerHandle waker_ = plat::kInvalidWaker;
    plat::SocketHandle rx_ = plat::kInvalidSocket;
    plat::SocketHandle tx_ = plat::kInvalidSocket;
    plat::SockAddrV4 local_{0, 0};
};

TEST_F(WakerTest, SignalFromAnotherThreadEndsAnUnlimitedWait) {
    for (const bool withSocket : {true, false}) {
        SCOPED_TRACE(withSocket ? "socket and waker" : "waker alone");
        // The async policy forces a real second thread. A deferred task would not start its wait
        // until get() and could not be seen blocking.
        auto waiting = std::async(std::launch::async, [&] {
            return plat::SocketWaitOrWake(withSocket ? rx_ : plat::kInvalidSocket, false, waker_, -1);
        });
        // A time-out is the wanted outcome here: the waiter must still be blocked after 100 ms,
        // with -1 as its unlimited wait.
        EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout) << "returned without a cause";
        ASSERT_TRUE(plat::WakerSignal(waker_));
        ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(waiting.get(), plat::kWaitWakerSignalled);
        // Without this drain the second pass would find the old signal still set and return at
        // once, failing its 100 ms check.
        plat::WakerDrain(waker_);
    }
}

TEST_F(WakerTest, SignalsCoalesceUntilDrained) {
    // A time-out of 0 only polls, and 0 as the result means that neither the socket nor the waker
    // was ready.
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, waker_, 0), 0);
    ASSERT_TRUE(plat::WakerSignal(waker_));
    ASSERT_TRUE(plat::WakerSignal(waker_));
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, waker_, 0), plat::kWaitWakerSignalled);
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, waker_, 0), plat::kWaitWakerSignalled)
        << "waits do not drain";
    plat::WakerDrain(waker_);
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, waker_, 0), 0) << "one drain takes every signal";
    plat::WakerDrain(waker_);  // harmless when not signalled
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, waker_, 20), 0);
}

TEST_F(WakerTest, ResultBitsTellSocketFromWaker) {
    SendOne();
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, waker_, 5000), plat::kWaitSocketReady);
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, plat::kInvalidWaker, 5000), plat::kWaitSocketReady);
    ASSERT_TRUE(plat::WakerSignal(waker_));
    // The datagram is still unread and the waker is now signalled, so one wait reports both bits
    // together.
    EXPECT_EQ(plat::SocketWaitOrWake(rx_, false, waker_, 5000),
              plat::kWaitSocketReady | plat::kWaitWakerSignalled);
    EXPECT_EQ(plat::SocketWaitOrWake(plat::kInvalidSocket, false, waker_, 5000), plat::kWaitWakerSignalled);
    // Passing true asks for writability instead of readability. The waker bit is still there
    // because no wait above drained it.
    EXPECT_EQ(plat::SocketWaitOrWake(tx_, true, waker_, 5000),
              plat::kWaitSocketReady | plat::kWaitWakerSignalled)
        << "an idle UDP socket is writable";
}

TEST_F(WakerTest, InvalidHandlesFail) {
    EXPECT_EQ(plat::SocketWaitOrWake(plat::kInvalidSocket, false, plat::kInvalidWaker, 0), -1);
    // Read straight after the failed wait, before another call can replace the stored error.
    EXPECT_EQ(plat::NetLastError(), plat::kWsaInvalidArgument);
    EXPECT_FALSE(plat::WakerSignal(plat::kInvalidWaker));
    plat::WakerDrain(plat::kInvalidWaker);
    plat::WakerClose(plat::kInvalidWaker);
}

}  // namespace
