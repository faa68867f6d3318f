// A front that logs in and then stops reading: the client's sends fill the socket buffers and block.
// Close, stop and the process-wide stop still return at once and the blocked sender gets an error;
// with the heartbeat on, the stuck link is reported lost (5, 6) and logged in again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "tests/transport/qrx_fixture.h"
#include "tests/transport/stuck_sender.h"
#include "tools/simfront/sim_front.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

using simfront::SimFront;
using Clock = std::chrono::steady_clock;

enum class EEnd { kClose, kStopConnect, kStopAll };
struct EndCase {
    EEnd how;
    int result;      // of the call (-19: the test's other connections were never started)
    int lastStatus;  // the status the connection ends in
    bool heartbeat;  // heartbeat values 5, 3, 3: the receive thread's heartbeat is due while the send is stuck
};

class QrxStuckSendTest : public QrxTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(QrxStuckSendTest, EndingTheConnectionDoesNotWaitForABlockedSend) {
    SimFront front;
    front.Config().heartbeat_idle_s = 0;  // nothing arrives that could end the send
    ASSERT_TRUE(front.Start());
    const EndCase c = GetParam();
    // Without the heartbeat nothing else ends the stuck send; with it, the link would be lost only
    // after 22 s, and its heartbeat at the 6th second must not wait for the send either.
    Init(c.heartbeat ? TestParam(5, 3, 3) : TestParam());
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    const auto opened = Clock::now();
    front.Faults().SetStopReading(true);
    Sender sender;
    ASSERT_TRUE(sender.WaitBlocked());
    if (c.heartbeat) std::this_thread::sleep_until(opened + 8s);
    ClearStatuses();

    std::future<int> end = std::async(std::launch::async, [c] {
        switch (c.how) {
            case EEnd::kClose:
                return ZVI_Close_MDV3N(0);
            case EEnd::kStopConnect:
                return ZVI_StopConnect_MDV3N(0);
            default:
                return ZVI_Stop_MDV3N();
        }
    });
    // Generous for a loaded machine; without the mend it never returns.
    ASSERT_EQ(end.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(end.get(), c.result);
    EXPECT_TRUE(WaitStatus(0, 5, 2));
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), c.lastStatus);
    const int r = sender.Result();
    EXPECT_TRUE(r == -4 || r == -20) << r;
    front.Faults().SetStopReading(false);
}

INSTANTIATE_TEST_SUITE_P(Ends, QrxStuckSendTest,
                         ::testing::Values(EndCase{EEnd::kClose, 0, 2, false},
                                           EndCase{EEnd::kStopConnect, 0, 1, false},
                                           EndCase{EEnd::kStopAll, -19, 1, false},
                                           EndCase{EEnd::kClose, 0, 2, true}));

// With heartbeat values 1, 1, 1 (a lost link after 4 s without a received byte, or a send without
// progress for as long): whether the front still sends its own heartbeats (so only the stuck send
// shows the fault) or goes silent as well, the link is lost, re-login follows and the sender gets
// an error.
class QrxStuckLinkTest : public QrxTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QrxStuckLinkTest, StuckSendEndsAsALostLink) {
    const bool frontHeartbeats = GetParam();
    SimFront front;
    front.Config().heartbeat_idle_s = frontHeartbeats ? 1 : 0;
    ASSERT_TRUE(front.Start());
    Init(TestParam(1, 1, 1));
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    front.Faults().SetStopReading(true);
    if (!frontHeartbeats) front.Faults().SetSilent(true);
    Sender sender;
    ASSERT_TRUE(WaitStatus(0, 5, 6, 40s)) << "a stuck link must be reported lost";
    const int r = sender.Result();
    EXPECT_TRUE(r == -4 || r == -20) << r;
    if (frontHeartbeats) {
        EXPECT_TRUE(Logged("send failed [no progress], link closed"));
    }
    front.Faults().SetStopReading(false);
    front.Faults().SetSilent(false);
    EXPECT_TRUE(WaitStatus(0, 6, 5, 30s)) << "re-login follows";
    ZVI_Close_MDV3N(0);
}

INSTANTIATE_TEST_SUITE_P(Fronts, QrxStuckLinkTest, ::testing::Values(true, false));

}  // namespace
}  // namespace qrx_test
