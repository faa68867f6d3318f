// The receive thread: pushes with renamed function numbers, reassembly of packets glued together or
// split across reads, the over-long packet (a lost link) and the closing push (closed for good), server
// heartbeats, and a packet of an unknown kind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/transport/qrx_fixture.h"
#include "tests/transport/raw_front.h"
#include "tools/simfront/sim_front.h"
#include "transport/codec/packet_codec.h"
#include "transport/queue/push_ahead.h"
#include "transport/zvi/zvi_api.h"

namespace qrx_test {
namespace {

using simfront::SimFront;

// One pushed element: its text and connection number.
struct Pushed {
    int result = -99;
    int conn = -1;
    std::string text;
};
Pushed TakePush(int timeoutMs = 10000) {
    Pushed p;
    char buf[8192];
    std::uint32_t len = 0;
    p.result = ZVI_ReceivePushData_MDV3N(&p.conn, buf, &len, nullptr, timeoutMs);
    if (p.result == 0) p.text.assign(buf, len);
    return p;
}

class QrxReceiveTest : public QrxTest {
  protected:
    // Opens on the front and makes its session ready for pushes (the client's next packet).
    void OpenReady(const ZVIInitParam& p = TestParam()) {
        ASSERT_TRUE(front_.Start());
        Init(p);
        ASSERT_EQ(Open(0, Servers(front_.Port())), 0);
        char reply[8192];
        ASSERT_EQ(ZVI_SendToServer_MDV3N(0, 9901, "R||0|9901|b|p|u1001|pw|", reply, nullptr, 5000), 0);
        ASSERT_TRUE(front_.WaitForLogins(1, 10s));
    }
    SimFront front_;
};

TEST_F(QrxReceiveTest, PushedLinesAreRenamedAndQueued) {
    OpenReady();
    ASSERT_EQ(front_.PushLines({"B|||15001|IF2601|1|", "B|||15006|notice|", "B|||16001|x|15001|"}), 1);
    const Pushed p = TakePush();
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.conn, 0);
    const std::string nul(1, '\0');
    EXPECT_EQ(p.text, "B|||16001|IF2601|1|" + nul + "B|||16006|notice|" + nul + "B|||16001|x|15001|");
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 5);
}

std::atomic<int> g_aheadCalls{0};
void CountAhead() { ++g_aheadCalls; }

// Every pushed packet that is queued is announced ahead once; answers are not.
TEST_F(QrxReceiveTest, EveryQueuedPushIsAnnouncedAhead) {
    g_aheadCalls = 0;
    ZviSetPushAhead(&CountAhead);
    OpenReady();  // its login answer is no push
    EXPECT_EQ(g_aheadCalls.load(), 0);
    ASSERT_EQ(front_.PushLines({"B|||15001|IF2601|1|", "B|||15001|IF2602|1|"}), 1);
    ASSERT_EQ(front_.PushText("B|||15006|notice|"), 1);
    EXPECT_EQ(TakePush().result, 0);
    EXPECT_EQ(TakePush().result, 0);
    // The word follows the queueing: wait for it rather than race the receive thread.
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (g_aheadCalls.load() < 2 && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(g_aheadCalls.load(), 2);
    ZviSetPushAhead(nullptr);
}

TEST_F(QrxReceiveTest, ClosingPushEndsTheLinkForGood) {
    OpenReady();
    ClearStatuses();
    ASSERT_EQ(front_.PushCloseLink(), 1);
    const Pushed p = TakePush();
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.text, "B|||16007|");
    ASSERT_TRUE(WaitStatus(0, 5, 2));
    std::this_thread::sleep_for(1500ms);  // a re-login would have begun by now
    EXPECT_EQ(ChangesOf(0), (std::vector<std::pair<int, int>>{{5, 2}}));
    EXPECT_EQ(front_.Records().Count(simfront::FunctionIs(6011)), 1u);
}

TEST_F(QrxReceiveTest, OverlongPacketIsALostLink) {
    OpenReady();
    ClearStatuses();
    // A text of 8192 bytes does not fit the 8192-byte packet buffer with its NUL.
    ASSERT_EQ(front_.SendOverlongPacket(8192), 1);
    ASSERT_TRUE(WaitStatus(0, 5, 6));
    EXPECT_TRUE(Logged("[0]packet text of 8192 bytes or more, link lost."));
    ASSERT_TRUE(WaitStatus(0, 6, 5)) << "re-login follows, as after any bad packet";
    EXPECT_EQ(ZVI_GetPushCount_MDV3N(), 0);
}

TEST_F(QrxReceiveTest, ServerHeartbeatIsAnsweredAndUnknownPacketEndsTheLink) {
    front_.Config().heartbeat_idle_s = 1;
    OpenReady();
    EXPECT_TRUE(front_.Records().WaitForEvents("heartbeat-answer", 1, 10s));
    EXPECT_EQ(ZVI_GetPushCount_MDV3N(), 0) << "heartbeats never reach the queues";
    ClearStatuses();
    ASSERT_EQ(front_.PushText("C|bad|"), 1);
    ASSERT_TRUE(WaitStatus(0, 5, 6));
    EXPECT_TRUE(WaitLog("[ZVI][0]127.0.0.1 FD_READ read error package[C|bad|], close socket"));
    ASSERT_TRUE(WaitStatus(0, 6, 5)) << "re-login follows a lost link";
}

TEST_F(QrxTest, PacketsGluedOrSplitAreReassembled) {
    Init(TestParam());
    RawFront raw;
    int opened = -99;
    std::thread opener([&] { opened = Open(0, Servers(raw.Port())); });
    ASSERT_TRUE(raw.Serve());
    opener.join();
    ASSERT_EQ(opened, 0);

    // Two packets in one write.
    ASSERT_TRUE(
        raw.Send(RawFront::Packet(131, 0, "B|||15001|one|") + RawFront::Packet(131, 0, "B|||15001|two|")));
    EXPECT_EQ(TakePush().text, "B|||16001|one|");
    EXPECT_EQ(TakePush().text, "B|||16001|two|");
    // One packet over two writes, the cut inside the header and then inside the body.
    for (std::size_t cut : {std::size_t{7}, std::size_t{20}}) {
        const std::string p = RawFront::Packet(131, 0, "B|||15001|split|");
        ASSERT_TRUE(raw.Send(p.substr(0, cut)));
        std::this_thread::sleep_for(150ms);
        EXPECT_EQ(ZVI_GetPushCount_MDV3N(), 0);
        ASSERT_TRUE(raw.Send(p.substr(cut)));
        EXPECT_EQ(TakePush().text, "B|||16001|split|");
    }
    // An answer and a push in one write go their separate ways.
    ASSERT_TRUE(raw.Send(RawFront::Packet(131, 0, "A|x|y|Y|") + RawFront::Packet(131, 0, "B|||15006|n|")));
    EXPECT_EQ(TakePush().text, "B|||16006|n|");
    EXPECT_EQ(ZVI_GetAnswerCount_MDV3N(0), 1);
    EXPECT_EQ(ZVI_GetConnectStatus_MDV3N(0), 5);
}

}  // namespace
}  // namespace qrx_test
