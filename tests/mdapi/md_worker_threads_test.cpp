// The request and reply threads' own rules against the simulated front: a login while logged
// in, the error report, a refused subscription, a continuation that fails, unknown message
// types, and a login result that finds the reply queue full.
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/msg/msg_queue.h"
#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "tests/mdapi/road_fixture.h"
#include "tools/simfront/handlers.h"

namespace roadtest {
namespace {

class CErrorSpi : public CRecordingSpi {
  public:
    void OnRspError(CMdReplyInfoField* info, int requestId, bool isLast) override {
        std::lock_guard<std::mutex> hold(mutex);
        errors.push_back(std::to_string(info->ErrorCode) + "/" + std::to_string(requestId) + "/" +
                         (isLast ? "last" : "more"));
        cv.notify_all();
    }
    std::vector<std::string> errors;
};

SZVFMsgField Message(ZorvantaAPI::CMdApi* api, int type) {
    SZVFMsgField msg;
    ZeroMsg(&msg);
    msg.Serial = static_cast<CMdApiImpl*>(api)->GetSerial();
    msg.MsgType = type;
    return msg;
}

// Lines of a function the front received, from the recorded line index `from` on.
size_t FunctionLines(simfront::SimFront& front, int function, size_t from = 0) {
    size_t n = 0;
    for (const auto& line : front.Records().Lines()) n += line.index >= from && line.function == function;
    return n;
}

TEST_F(RoadTest, LoginWhileLoggedInSendsNothing) {
    simfront::SimFront front;
    CErrorSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    const size_t logins = FunctionLines(front, 6011);
    // ReqUserLogin refuses in state 4, so the message goes on the queue as if the state had
    // changed after the call; a type-0 and a type-1000 message on the same queue are dropped.
    SZVFMsgField msg = Message(api, kMsgConnect);
    ASSERT_TRUE(CMdApiMgr::GetInstance()->GetQueue(kReqTradeQueue)->Push(&msg, 1000));
    msg = Message(api, kMsgError);
    ASSERT_TRUE(CMdApiMgr::GetInstance()->GetQueue(kReqTradeQueue)->Push(&msg, 1000));
    msg = Message(api, kMsgLogin);
    msg.RequestId = 9;
    ASSERT_TRUE(CMdApiMgr::GetInstance()->GetQueue(kReqTradeQueue)->Push(&msg, 1000));
    ASSERT_TRUE(spi.Wait([&] { return spi.loginCodes.size() >= 2; }));
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.loginCodes[1], 1);
        EXPECT_EQ(spi.loginTexts[1], "当前已登录：无需再次登录");
        EXPECT_EQ(spi.loginIds[1], 9);
        EXPECT_TRUE(spi.loginNull[1]);
        EXPECT_TRUE(spi.errors.empty()) << "a type-1000 message on the request queue is dropped";
    }
    EXPECT_EQ(FunctionLines(front, 6011), logins);
    EXPECT_EQ(DataMgrOf(api)->GetState(), kMdStateLoggedIn);

    // An error report on the reply queue reaches OnRspError with request number 0.
    msg = Message(api, kMsgError);
    msg.RequestId = 5;
    msg.RspInfo.ErrorCode = -17;
    ASSERT_TRUE(CMdApiMgr::GetInstance()->GetQueue(kRspTradeQueue)->Push(&msg, 1000));
    ASSERT_TRUE(spi.Wait([&] { return spi.errors.size() >= 1; }));
    EXPECT_EQ(spi.errors[0], "-17/0/last");
}

TEST_F(RoadTest, RefusedSubscriptionReportsTheServersCodeOnce) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    front.SetHandler(5459, [](const simfront::Request&) { return simfront::No(1042, "合约不存在"); });
    std::vector<std::string> ids;
    std::vector<char*> ptrs;
    for (int i = 0; i < 25; ++i) ids.push_back("xx" + std::to_string(i));
    for (auto& id : ids) ptrs.push_back(id.data());
    ASSERT_EQ(api->SubscribeMarketData(ptrs.data(), 25), 0);  // two lines, both refused
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));
    std::this_thread::sleep_for(300ms);  // a second report would come right after the first
    std::lock_guard<std::mutex> hold(spi.mutex);
    ASSERT_EQ(spi.subs.size(), 1u);
    EXPECT_EQ(spi.subs[0].id, "");
    EXPECT_EQ(spi.subs[0].code, 1042);
    EXPECT_EQ(spi.subs[0].text, "合约不存在");
    EXPECT_TRUE(spi.subs[0].isLast);
}

TEST_F(RoadTest, FailedContinuationIsReportedOnceAsAnError) {
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    // Five rows announced, two there: the third continuation is answered "N".
    front.SetHandler(5459, [](const simfront::Request&) {
        simfront::Answer a;
        a.head = "Y|5|";
        a.rows = {"SF,a1;#;", "SF,a2;#;"};
        return a;
    });
    std::vector<std::string> ids = {"a1", "a2", "a3", "a4", "a5"};
    std::vector<char*> ptrs;
    for (auto& id : ids) ptrs.push_back(id.data());
    const size_t from = front.Records().Lines().size();
    ASSERT_EQ(api->SubscribeMarketData(ptrs.data(), 5), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard<std::mutex> hold(spi.mutex);
        EXPECT_EQ(spi.subs.size(), 1u);
        EXPECT_EQ(spi.subs[0].id, "");
        EXPECT_EQ(spi.subs[0].code, -1);  // the server's code of the refused continuation
        EXPECT_TRUE(spi.subs[0].isLast);
    }
    EXPECT_EQ(FunctionLines(front, 0, from), 3u);
}

// A subscription answer that is neither "Y" nor "N", or "Y" without a row count, is garbled:
// the request fails with {1, "操作失败"} whatever its other fields hold, and an unsubscribe
// answered so reports nothing as unsubscribed.
TEST_F(RoadTest, GarbledSubscriptionAnswerIsAPlainFailure) {
    const char* const kGarbled[] = {"X|2|garbled|", "2|", "y|0|", "Y|abc|", "Y|-1|", "Y|2x|"};
    simfront::SimFront front;
    CRecordingSpi spi;
    CRoadApi api = StartLoggedIn(front, spi);
    ASSERT_NE(api, nullptr);
    char* cu = const_cast<char*>("cu2609");
    char* au = const_cast<char*>("au2612");
    ASSERT_EQ(api->SubscribeMarketData(&cu, 1), 0);
    ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 1; }));
    const simfront::Handler original = front.Handlers().Get(5459);
    for (size_t k = 0; k < sizeof(kGarbled) / sizeof(kGarbled[0]); ++k) {
        SCOPED_TRACE(kGarbled[k]);
        front.SetHandler(5459, [head = std::string(kGarbled[k])](const simfront::Request&) {
            simfront::Answer a;
            a.head = head;
            return a;
        });
        ASSERT_EQ(api->SubscribeMarketData(&au, 1), 0);
        ASSERT_EQ(api->UnSubscribeMarketData(&cu, 1), 0);
        ASSERT_TRUE(spi.Wait([&] { return spi.subs.size() >= 2 + k && spi.unsubs.size() >= 1 + k; }));
        std::lock_guard<std::mutex> hold(spi.mutex);
        for (const SReply& r : {spi.subs[1 + k], spi.unsubs[k]}) {
            EXPECT_EQ(r.id, "");
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.text, "操作失败");
            EXPECT_TRUE(r.isLast);
        }
    }
    // cu2609 is still subscribed: a good unsubscribe reports it.
    front.SetHandler(5459, original);
    ASSERT_EQ(api->UnSubscribeMarketData(&cu, 1), 0);
    const size_t n = sizeof(kGarbled) / sizeof(kGarbled[0]);
    ASSERT_TRUE(spi.Wait([&] { return spi.unsubs.size() >= n + 1; }));
    EXPECT_EQ(spi.unsubs[n].id, "cu2609");
    EXPECT_EQ(spi.unsubs[n].code, 0);
}

// Every worker but the reply thread, so that RspTradeQueue can be filled.
CThreadBase* NoReplyThread(int index, CMdApiMgr* mgr) {
    return index == kMdWorkerReply ? nullptr : MdNewWorkerThread(index, mgr);
}

TEST_F(RoadTest, LoginResultFindingTheReplyQueueFullIsLogged) {
    CMdApiMgr* mgr = CMdApiMgr::GetInstance();
    ASSERT_TRUE(mgr->SetWorkerFactory(NoReplyThread));
    simfront::SimFront front;
    ASSERT_TRUE(front.Start());
    CRecordingSpi spi;
    CRoadApi api = Start(front, spi);
    ASSERT_NE(api, nullptr);
    if (!g_APILog.IsOpen()) {
        // The log slots are shared by every process of the user; on a crowded machine all may
        // be taken, and then there is no line to look for.
        api.Release();
        mgr->SetWorkerFactory(MdNewWorkerThread);
        GTEST_SKIP() << "the API log could not be opened";
    }
    CMdMsgQueue* replies = mgr->GetQueue(kRspTradeQueue);
    SZVFMsgField filler;
    ZeroMsg(&filler);
    while (replies->Push(&filler, 0)) {
    }
    CMdLoginRequestField login = LoginRecord("u1", "p1");
    ASSERT_EQ(api->ReqUserLogin(&login, 3), 0);
    ASSERT_TRUE(front.WaitForLogins(1, kWait));
    bool logged = false;
    std::vector<std::string> texts;
    int read = 0;
    const auto end = std::chrono::steady_clock::now() + kWait;
    while (!logged && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(100ms);  // the log file has no signal of its own
        read = ReadCurrentApiLogTexts(&texts);
        for (const auto& t : texts)
            logged |= t.find("reply queue full, result of request 3 (type 6011)") != std::string::npos;
    }
    char path[512] = {};
    const bool havePath = g_APILog.GetFilePath(path, sizeof(path));
    EXPECT_TRUE(logged) << "read result " << read << ", " << texts.size() << " texts, open "
                        << g_APILog.IsOpen() << ", path " << havePath << " " << path << " exists "
                        << (havePath && std::filesystem::exists(path)) << " live " << mgr->LiveCount();
    while (replies->Pop(&filler, 0)) {
    }
    api.Release();
    mgr->SetWorkerFactory(MdNewWorkerThread);
}

}  // namespace
}  // namespace roadtest

namespace {

// A line message reaches the event queue's consumer with its serial, type and whole text; the
// bytes past the text are not copied (the slot keeps what an older message left there).
TEST(MdPushLineTest, CopiesTheFieldsBeforeTheTextAndTheText) {
    CMdMsgQueue q(0);
    SZVFMsgField old;
    std::memset(&old, 'x', sizeof(old));
    SZVFMsgField got;
    for (int i = 0; i < q.Capacity(); ++i) {  // every slot once: the next push lands on the first
        ASSERT_TRUE(q.Push(&old, 0));
        ASSERT_TRUE(q.Pop(&got, 0));
    }
    SZVFMsgField line;
    ZeroMsg(&line);
    line.Serial = 77;
    line.MsgType = 16001;
    std::strcpy(line.Text, "B|||16001|3|");
    ASSERT_TRUE(MdPushLine(&q, line, 0));
    const SZVFMsgField* taken = q.PopInPlace(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->Serial, 77u);
    EXPECT_EQ(taken->MsgType, 16001);
    EXPECT_EQ(taken->RequestId, 0);
    EXPECT_STREQ(taken->Text, "B|||16001|3|");
    EXPECT_EQ(taken->Text[13], 'x');  // one past the terminator: not copied
    EXPECT_FALSE(MdPushLine(nullptr, line, 0));
}

}  // namespace
