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

std::vector<SZVFMsgField> TakeRtn() {
    std::vector<SZVFMsgField> out;
    SZVFMsgField msg;
    while (CMdApiMgr::GetInstance()->GetQueue(kRtnQueue)->Pop(&msg, 0)) out.push_back(msg);
    return out;
}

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
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(CMdApiMgr::GetInstance()->GetQueue(kReqConnQueue)->Pop(&msg, 0));
    const auto start = std::chrono::steady_clock::now();
    conn.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

}  // namespace
