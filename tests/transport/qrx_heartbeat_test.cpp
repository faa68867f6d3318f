// Heartbeat timeline with small heartbeat values (idle 1 s, answer wait 1 s, 1 miss allowed): heartbeats go
// out, misses are counted and the link is lost when a front goes silent; answered heartbeats (any
// received byte) keep it.
#include <gtest/gtest.h>

#include <thread>

#include "tests/transport/qrx_fixture.h"
#include "tools/simfront/sim_front.h"
#include "transport/connection/qrx_socket.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

using simfront::SimFront;

// Idle 2 s, answer wait 1 s, 2 misses allowed: heartbeats at the 3rd and 6th second of silence,
// misses counted at the 2nd, 5th and 8th, so the link is lost 8 s after the last received byte.
struct SilentCase {
    int idle, wait, misses;
    int lossSeconds;  // (idle + 1) x misses + wait + 1
};

class QrxSilentFrontTest : public QrxTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(QrxSilentFrontTest, SilentFrontIsDeclaredLostAtTheLossTime) {
    const SilentCase c = GetParam();
    EXPECT_EQ(HeartbeatLossSeconds(c.idle, c.wait, c.misses), c.lossSeconds);
    SimFront front;
    front.Config().heartbeat_idle_s = 0;  // the front sends none of its own
    ASSERT_TRUE(front.Start());
    Init(TestParam(c.idle, c.wait, c.misses));
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    front.Faults().SetSilent(true);  // the login answer was the last byte the front sends
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitStatus(0, 5, 6, 40s));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Seconds of tolerance: the accounting runs on whole seconds of the receive thread.
    EXPECT_GE(took.count(), (c.lossSeconds - 2) * 1000);
    EXPECT_LE(took.count(), (c.lossSeconds + 3) * 1000);
    EXPECT_TRUE(front.Records().WaitForEvents("heartbeat", 1, 1s));
    ZVI_Close_MDV3N(0);
}

INSTANTIATE_TEST_SUITE_P(Settings, QrxSilentFrontTest,
                         ::testing::Values(SilentCase{1, 1, 1, 4}, SilentCase{2, 1, 2, 8}));

TEST(HeartbeatLossTest, NoLossTimeWithoutCountedMisses) {
    EXPECT_EQ(HeartbeatLossSeconds(5, 3, 3), 22);  // the API core's values
    EXPECT_EQ(HeartbeatLossSeconds(0, 0, 0), 0);   // heartbeat off
    EXPECT_EQ(HeartbeatLossSeconds(1, 2, 1), 0);   // the wait never runs out before the next heartbeat
}

TEST_F(QrxTest, AnsweredHeartbeatsKeepTheLink) {
    SimFront front;
    front.Config().heartbeat_idle_s = 0;
    ASSERT_TRUE(front.Start());
    Init(TestParam(1, 1, 1));
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    ClearStatuses();
    // Without the answers' resetting the link would be lost at the 4th second.
    ASSERT_TRUE(front.Records().WaitForEvents("heartbeat", 3, 30s));
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 5);
    EXPECT_TRUE(ChangesOf(0).empty());
}

TEST_F(QrxTest, NoHeartbeatWhenTheSettingsAreOff) {
    SimFront front;
    front.Config().heartbeat_idle_s = 0;
    ASSERT_TRUE(front.Start());
    Init(TestParam(5, 0, 3));  // stored as 0, 0, 0
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    front.Faults().SetSilent(true);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_FALSE(front.Records().WaitForEvents("heartbeat", 1, std::chrono::milliseconds(10)));
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 5);
}

}  // namespace
}  // namespace qrx_test
