// The TCP receive thread's split of a push into RtnQueue messages, and the connection thread
// dropping connect messages of released instances.
#include "mdapi/threads/md_recv_tcp_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "binding_fixture.h"
#include "mdapi/threads/md_conn_thread.h"

namespace {

using namespace std::chrono_literals;

// Pops with a zero wait until the queue is empty, so it never blocks. It sees every message of a
// push only because QueueLines has already queued them by the time it returns.
std::vector<SZVFMsgField> TakeRtn() {
    std::vector<SZVFMsgField> out;
    SZVFMsgField msg;
    while (CMdApiMgr::GetInstance()->GetQueue(kRtnQueue)->Pop(&msg, 0)) out.push_back(msg);
    return out;
}

// The tests call QueueLines on the test's own thread and never start thread_. The queues belong to
// the shared manager and outlive a test, so they are drained before and after; a leftover message
// would upset the next test's counts.
class RecvTcpThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(CMdApiMgr::GetInstance()->LiveCount(), 0);  // no worker reads the queues
        bindingtest::DrainQueues();
    }
    void TearDown() override { bindingtest::DrainQueues(); }
    CMdRecvTcpThread thread_{CMdApiMgr::GetInstance()};
};

TEST_F(RecvTcpThreadTest, ThreeLinesBecomeThreeMessagesInOrder) {
    const char push[] = "B|||16001|a|\0B|||16006|b|\0B|||16001|c|\0";
    EXPECT_EQ(thread_.QueueLines(0, 42, push, sizeof(push) - 1), 3);
    const std::vector<SZVFMsgField> got = TakeRtn();
    ASSERT_EQ(got.size(), 3u);
    const int types[] = {16001, 16006, 16001};
    const char* texts[] = {"B|||16001|a|", "B|||16006|b|", "B|||16001|c|"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].Serial, 42u);
        EXPECT_EQ(got[i].MsgType, types[i]);
        EXPECT_STREQ(got[i].Text, texts[i]);
        EXPECT_EQ(got[i].RequestId, 0);
        EXPECT_EQ(got[i].IsLast, 0);
    }
}

// The closing push ends the link: it takes no queue slot, so a full queue cannot drop it; it is
// posted as the connection's link-lost event, behind the lines before it in its push.
TEST_F(RecvTcpThreadTest, TheClosingPushIsPostedAsALostLinkEvenWhenTheQueueIsFull) {
    CMdMsgQueue* rtn = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    SZVFMsgField filler;
    ZeroMsg(&filler);
    while (rtn->Push(&filler, 0)) {
    }
    const char push[] = "B|||16007|\0";
    EXPECT_EQ(thread_.QueueLines(9, 42, push, sizeof(push) - 1), 1);
    EXPECT_EQ(thread_.DroppedLines(), 0u);
    uint32_t serials[256];
    ASSERT_EQ(CMdApiMgr::GetInstance()->TakePendingLinkLost(serials, 256), 1);
    EXPECT_EQ(serials[0], 42u);
    TakeRtn();
    const char lines[] = "B|||16001|a|\0B|||16007|\0";
    EXPECT_EQ(thread_.QueueLines(9, 43, lines, sizeof(lines) - 1), 2);
    const std::vector<SZVFMsgField> got = TakeRtn();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].MsgType, 16001);
    ASSERT_EQ(CMdApiMgr::GetInstance()->TakePendingLinkLost(serials, 256), 1);
    EXPECT_EQ(serials[0], 43u);
}

// A push of more lines than are queued together: every line in its order, with its own text,
// type and zeroed fields, whatever the line before it in the same place of a group was; a closing
// push among them is posted, the lines on both sides of it queued.
TEST_F(RecvTcpThreadTest, ManyLinesAreQueuedInOrderAcrossGroupsAndAroundAClosingPush) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::string push;
        std::vector<std::string> want;
        for (int i = 0; i < 100; ++i) {
            if (i == 50) {
                push += std::string("B|||16007|", 10) + '\0';
                continue;
            }
            // The second round's lines are shorter, in the same places of the groups.
            const std::string line = "B|||" + std::string(i % 3 == 0 ? "16006" : "16001") + "|" +
                                     std::to_string(i) + "|" + std::string(round == 0 ? 40 + i % 20 : i % 5, 'p');
            want.push_back(line);
            push += line + '\0';
        }
        ASSERT_LT(push.size(), static_cast<size_t>(CMdRecvTcpThread::kBufferSize));
        EXPECT_EQ(thread_.QueueLines(3, 77, push.data(), static_cast<uint32_t>(push.size())), 100);
        const std::vector<SZVFMsgField> got = TakeRtn();
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Serial, 77u) << i;
            EXPECT_EQ(got[i].MsgType, want[i].compare(4, 5, "16006") == 0 ? 16006 : 16001) << i;
            EXPECT_EQ(std::string(got[i].Text), want[i]) << i;
            EXPECT_EQ(got[i].RequestId, 0) << i;
            EXPECT_EQ(got[i].IsLast, 0) << i;
            EXPECT_EQ(got[i].IsContinued, 0) << i;
        }
        uint32_t serials[256];
        ASSERT_EQ(CMdApiMgr::GetInstance()->TakePendingLinkLost(serials, 256), 1);
        EXPECT_EQ(serials[0], 77u);
    }
}

// A queue with room for 5 lines of a push of 7: the first 5 are queued, the 6th waits its 3 s and
// is dropped alone, counted, and the 7th waits and is dropped too; nothing else is lost.
TEST_F(RecvTcpThreadTest, LinesThatFindNoRoomAreDroppedOneByOneAfterTheirWait) {
    CMdMsgQueue* rtn = CMdApiMgr::GetInstance()->GetQueue(kRtnQueue);
    SZVFMsgField filler;
    ZeroMsg(&filler);
    filler.MsgType = 1;
    int filled = 0;
    while (rtn->Push(&filler, 0)) ++filled;
    SZVFMsgField out;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(rtn->Pop(&out, 0));
    std::string push;
    for (int i = 0; i < 7; ++i) push += "B|||16001|" + std::to_string(i) + "|" + '\0';
    const uint64_t dropped0 = thread_.DroppedLines();
    EXPECT_EQ(thread_.QueueLines(0, 5, push.data(), static_cast<uint32_t>(push.size())), 5);
    EXPECT_EQ(thread_.DroppedLines() - dropped0, 2u);
    std::vector<SZVFMsgField> got = TakeRtn();
    ASSERT_EQ(got.size(), static_cast<size_t>(filled));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(std::string(got[filled - 5 + i].Text), "B|||16001|" + std::to_string(i) + "|");
}

TEST_F(RecvTcpThreadTest, LongLinesAreCutAndOddFunctionNumbersGiveZero) {
    std::string longLine = "B|||16001|" + std::string(3000, 'x');
    std::string push = longLine + std::string(1, '\0') + "B|||abc|" + std::string(1, '\0');
    EXPECT_EQ(thread_.QueueLines(0, 7, push.data(), static_cast<uint32_t>(push.size())), 2);
    const std::vector<SZVFMsgField> got = TakeRtn();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::strlen(got[0].Text), 2048u);
    EXPECT_EQ(std::string(got[0].Text), longLine.substr(0, 2048));
    EXPECT_EQ(got[1].MsgType, 0);
}

TEST_F(RecvTcpThreadTest, AFunctionNumberBeyondIntSaturatesInsteadOfWrapping) {
    // 4294983297 is 2^32 + 16001: cut to 32 bits it would read as a market-data push.
    const char push[] = "B|||4294983297|x|\0B|||-4294967297|y|\0";
    EXPECT_EQ(thread_.QueueLines(0, 3, push, sizeof(push) - 1), 2);
    const std::vector<SZVFMsgField> got = TakeRtn();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].MsgType, INT_MAX);
    EXPECT_EQ(got[1].MsgType, INT_MIN);
}

TEST_F(RecvTcpThreadTest, TheWalkStopsAtTheReportedLengthAndAtAnEmptyLine) {
    const char push[] = "B|||16001|a|\0B|||16001|b|\0";
    EXPECT_EQ(thread_.QueueLines(0, 1, push, 5), 1);  // only "B|||1" lies inside the length
    std::vector<SZVFMsgField> got = TakeRtn();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_STREQ(got[0].Text, "B|||1");
    const char gap[] = "B|||16001|a|\0\0B|||16001|b|\0";
    EXPECT_EQ(thread_.QueueLines(0, 1, gap, sizeof(gap) - 1), 1);
    TakeRtn();
    // A reported length beyond the receive buffer reads no further than the buffer.
    std::vector<char> full(CMdRecvTcpThread::kBufferSize + 64, 'y');
    EXPECT_EQ(thread_.QueueLines(0, 1, full.data(), 0xFFFFFFFFu), 1);
    got = TakeRtn();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::strlen(got[0].Text), 2048u);
}

TEST_F(RecvTcpThreadTest, StoppingWithEmptyQueuesEndsTheThreadsPromptly) {
    CMdReqConnThread conn(CMdApiMgr::GetInstance());
    ASSERT_TRUE(conn.Start());
    // A connect message of no instance is dropped without a selection.
    SZVFMsgField msg;
    ZeroMsg(&msg);
    msg.Serial = 0xFFFFFFF0u;
    ASSERT_TRUE(CMdApiMgr::GetInstance()->GetQueue(kReqConnQueue)->Push(&msg, 1000));
    // Gives the running thread time to take the message; the zero-wait Pop below then finds the
    // queue empty.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(CMdApiMgr::GetInstance()->GetQueue(kReqConnQueue)->Pop(&msg, 0));
    // Timed from here, with nothing left queued, so the limit covers Stop alone and not the sleep.
    const auto start = std::chrono::steady_clock::now();
    conn.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

}  // namespace
