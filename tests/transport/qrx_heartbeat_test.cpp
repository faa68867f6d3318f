// Heartbeat timeline with small settings (idle 1 s, answer wait 1 s, 1 miss allowed): heartbeats go
// out, misses are counted and the link is lost when a front goes silent; answered heartbeats (any
// received byte) keep it.
#include <gtest/gtest.h>

#include <thread>

#include "tests/transport/qrx_fixture.h"
#include "tools/simfront/sim_front.h"
#include "transport/zvi_api.h"

namespace qrx_test {
namespace {

using simfront::SimFront;

TEST_F(QrxTest, SilentFrontIsDeclaredLostAfterMissedHeartbeats) {
    SimFront front;
    front.Config().heartbeat_idle_s = 0;  // the front sends none of its own
    ASSERT_TRUE(front.Start());
    Init(TestParam(1, 1, 1));
    ASSERT_EQ(Open(0, Servers(front.Port())), 0);
    front.Faults().SetSilent(true);
    ClearStatuses();
    // Heartbeat at the 2nd second, misses at the 2nd and 4th: lost after about 4 s of silence.
    ASSERT_TRUE(WaitStatus(0, 5, 6, 30s));
    EXPECT_TRUE(front.Records().WaitForEvents("heartbeat", 1, 1s));
    ZVI_Close_MDV3N(0);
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
