// API instance: the login-state gates and results of every call, the messages it queues, the
// refused arguments, Init, LoadExtMdApi and the login-state rule.
#include "mdapi/md_api_impl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "md_api_fakes.h"
#include "mdapi/data/md_data_mgr.h"
#include "support/log/apilog.h"
#include "support/log/zlg_reader.h"
#include "support/strings/slist.h"

using mdfake::CMdApiTest;
using mdfake::Fake;

namespace {

// The manager is one object for the whole process, so its queues outlive the instances and the
// tests. That is why the base fixture drains them before and after each test.
CMdMsgQueue* Queue(int n) { return CMdApiMgr::GetInstance()->GetQueue(n); }

// Pops without waiting until nothing is left, so the result holds the messages in the order they
// came out and the queue is empty afterwards. Tests use it both to read messages and to reset the
// queue between two calls.
std::vector<SZVFMsgField> Take(int n) {
    std::vector<SZVFMsgField> out;
    SZVFMsgField msg;
    while (Queue(n)->Pop(&msg, 0)) out.push_back(msg);
    return out;
}

// Moves the login state to `state` along moves the state rule allows.
void ReachState(CMdApiImpl* impl, int state) {
    CRefPtr<CMdDataMgr> dm;
    impl->GetDataMgr(dm);
    std::vector<int> path;
    // The walks start at state 0 of a fresh instance and obey MdIsStateMoveAllowed: 4 is reached
    // from 3 or 5, and 3 from 1, 3 or 6. So state 5 is reached here as 0, 1, 3, 4, 5. State 0
    // falls to the default and needs no move.
    switch (state) {
        case kMdStateStarted:
            path = {1};
            break;
        case kMdStateFrontSelected:
            path = {1, 3};
            break;
        case kMdStateLoggedIn:
            path = {1, 3, 4};
            break;
        case kMdStateLoggedOut:
            path = {1, 3, 4, 5};
            break;
        case kMdStateLinkLost:
            path = {1, 6};
            break;
        default:
            break;
    }
    for (int s : path) dm->SetState(s);
    // A failed assertion returns from this helper and not from the calling test, which then goes
    // on in the wrong state.
    ASSERT_EQ(dm->GetState(), state);
}

// The record is zeroed first because a later test compares all its bytes with the queued copy. The
// broker, user and password set here come back in the expected message texts.
CMdLoginRequestField Login() {
    CMdLoginRequestField rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.BrokerId, "9999");
    std::strcpy(rec.UserId, "u1");
    std::strcpy(rec.Password, "pw");
    std::strcpy(rec.LoginText, "t");
    return rec;
}

// Same broker and user as in Login(). No password is set here, so the one in the expected logout
// line must come from the login before it.
CMdLogoutField Logout() {
    CMdLogoutField rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.BrokerId, "9999");
    std::strcpy(rec.UserId, "u1");
    return rec;
}

// The index counts from 0 and empty fields count too: in "R||43|6061|" field 0 is R, field 1 is
// empty, field 2 is 43 and field 3 is 6061.
std::string Field(const char* line, int i) {
    CSList l;
    l.Split(line, '|');
    return l.GetAt(i);
}

// The lines of the current API log file, as raw GBK (the literals of this file are GBK too).
std::vector<std::string> LogLines() {
    char path[1024];
    std::vector<std::string> texts;
    // A log that is closed or can't be read gives an empty list, and any lines read before the
    // failure are dropped, so Logged() then returns false.
    if (!g_APILog.GetFilePath(path, sizeof(path)) || zlg::ReadTexts(path, &texts) != zlg::kReadOk)
        texts.clear();
    return texts;
}

// Looks for the text anywhere in a line and reads the file again on each call, so lines written
// since the last check count too.
bool Logged(const std::string& part) {
    for (const std::string& line : LogLines())
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Gives each test one new instance in the created state, made after the base set-up so that it
// runs on the fake transport and workers. It is released before the base tear-down, which expects
// no live instance. A test that releases it itself must set impl_ to null.
class CMdApiImplTest : public CMdApiTest {
  protected:
    void SetUp() override {
        CMdApiTest::SetUp();
        impl_ = Create();
        ASSERT_NE(impl_, nullptr);
    }
    void TearDown() override {
        if (impl_ != nullptr) impl_->Release();
        CMdApiTest::TearDown();
    }
    CMdApiImpl* impl_ = nullptr;
};

}  // namespace

TEST_F(CMdApiImplTest, CallsByLoginState) {
    // Expected result per state 0, 1, 3, 4, 5, 6.
    struct Call {
        const char* name;
        int (*run)(CMdApiImpl*);
        // Indexed by the position in states and not by the state number: expect[2] belongs to
        // state 3 and expect[4] to state 5. So the login row accepts states 3 and 5.
        int expect[6];
    };
    // Static, because the lambdas below must capture nothing to convert to plain function
    // pointers.
    static char id1[] = "cu2401";
    static char* ids[] = {id1};
    const Call calls[] = {
        {"Sub", [](CMdApiImpl* i) { return i->SubscribeMarketData(ids, 1); }, {-1, -1, -1, 0, -1, -1}},
        {"UnSub", [](CMdApiImpl* i) { return i->UnSubscribeMarketData(ids, 1); }, {-1, -1, -1, 0, -1, -1}},
        {"SubQuote", [](CMdApiImpl* i) { return i->SubscribeForQuoteRsp(ids, 1); }, {-1, -1, -1, 0, -1, -1}},
        {"UnSubQuote",
         [](CMdApiImpl* i) { return i->UnSubscribeForQuoteRsp(ids, 1); },
         {-1, -1, -1, 0, -1, -1}},
        {"Login",
         [](CMdApiImpl* i) {
             CMdLoginRequestField r = Login();
             return i->ReqUserLogin(&r, 1);
         },
         {-1, -1, 0, -1, 0, -1}},
        {"Logout",
         [](CMdApiImpl* i) {
             CMdLogoutField r = Logout();
             return i->ReqUserLogout(&r, 1);
         },
         {-1, -1, -1, 0, -1, -1}},
        {"Join", [](CMdApiImpl* i) { return i->Join(); }, {0, 0, 0, 0, 0, 0}},
    };
    const int states[6] = {0, 1, 3, 4, 5, 6};
    for (int s = 0; s < 6; ++s) {
        // A new instance for each state, since ReachState walks from state 0. The calls then share
        // that instance: an accepted login or logout is just queued, no fake worker handles it,
        // and the state stays the same for the next call.
        CMdApiImpl* impl = Create();
        ASSERT_NE(impl, nullptr);
        ReachState(impl, states[s]);
        for (const Call& c : calls) {
            SCOPED_TRACE(std::string(c.name) + " in state " + std::to_string(states[s]));
            EXPECT_EQ(c.run(impl), c.expect[s]);
            // Emptying the queue after each call keeps its message out of the next count. An
            // accepted call with one id queues one message, while Join returns 0 and queues
            // nothing.
            EXPECT_EQ(Take(kReqTradeQueue).size(),
                      c.expect[s] == 0 && std::strcmp(c.name, "Join") != 0 ? 1u : 0u);
        }
        // In state 4 the day is empty because no login answer has filled it in this test. In the
        // other states the text says that the client has not logged in.
        EXPECT_STREQ(impl->GetTradingDay(), states[s] == 4 ? "" : "客户端还没有登录");
        impl->Release();
    }
}

TEST_F(CMdApiImplTest, NullAndMalformedArgumentsAreRefusedAndQueueNothing) {
    // Logged in, so that the state gate lets these calls through and the -1 comes from the
    // argument check.
    ReachState(impl_, kMdStateLoggedIn);
    char good[] = "cu2401";
    // These three characters separate parts of the message text, as in "|sfe,cu2401;#;|", so an id
    // that holds one of them would change how the line splits.
    char pipe[] = "cu|2401";
    char comma[] = "cu,2401";
    char semi[] = "cu;2401";
    // The first id is good on purpose: one bad id refuses the whole call, and the good one must
    // not be queued either.
    char* withNull[] = {good, nullptr};
    char* withPipe[] = {good, pipe};
    char* withComma[] = {comma};
    char* withSemi[] = {semi};
    EXPECT_EQ(impl_->SubscribeMarketData(nullptr, 1), -1);
    EXPECT_EQ(impl_->SubscribeMarketData(withNull, 2), -1);
    EXPECT_EQ(impl_->UnSubscribeMarketData(withPipe, 2), -1);
    EXPECT_EQ(impl_->SubscribeForQuoteRsp(withComma, 1), -1);
    EXPECT_EQ(impl_->UnSubscribeForQuoteRsp(withSemi, 1), -1);
    EXPECT_EQ(impl_->SubscribeMarketData(withNull, -3), -1);
    EXPECT_EQ(impl_->ReqUserLogout(nullptr, 1), -1);
    CMdLogoutField out = Logout();
    std::strcpy(out.UserId, "u|1");
    EXPECT_EQ(impl_->ReqUserLogout(&out, 1), -1);
    // These calls return nothing, so the test can check just that null does no harm and that the
    // request queue stays empty.
    impl_->RegisterFront(nullptr);
    impl_->RegisterNameServer(nullptr);
    impl_->RegisterUserInfo(nullptr);
    EXPECT_TRUE(Take(kReqTradeQueue).empty());

    // A login passes the state gate in states 3 and 5, so its argument checks need a second
    // instance that is not logged in.
    CMdApiImpl* other = Create();
    ReachState(other, kMdStateFrontSelected);
    EXPECT_EQ(other->ReqUserLogin(nullptr, 1), -1);
    CMdLoginRequestField in = Login();
    std::strcpy(in.Password, "p|w");
    EXPECT_EQ(other->ReqUserLogin(&in, 1), -1);
    in = Login();
    std::strcpy(in.LoginText, "a|b");
    EXPECT_EQ(other->ReqUserLogin(&in, 1), -1);
    in = Login();
    std::memset(in.BrokerId, '9', sizeof(in.BrokerId));  // no terminator
    EXPECT_EQ(other->ReqUserLogin(&in, 1), -1);
    EXPECT_TRUE(Take(kReqTradeQueue).empty());
    other->Release();
}

TEST_F(CMdApiImplTest, RefusalsWriteTheirLogLines) {
    // Without an open log each Logged() check below would fail for a reason that has nothing to do
    // with the refusals.
    ASSERT_TRUE(g_APILog.IsOpen());
    ReachState(impl_, kMdStateStarted);
    CMdLoginRequestField in = Login();
    EXPECT_EQ(impl_->ReqUserLogin(&in, 1), -1);
    EXPECT_TRUE(Logged("API未连接网关"));
    CRefPtr<CMdDataMgr> dm;
    impl_->GetDataMgr(dm);
    dm->SetState(kMdStateFrontSelected);
    dm->SetState(kMdStateLoggedIn);
    EXPECT_EQ(impl_->ReqUserLogin(&in, 1), -1);
    EXPECT_TRUE(Logged("现状态为已登录，无需再次登录"));
    // The count decides which line a null array gives: with 2 it is the CMdLog line, with 0 the
    // "$NULL" line below.
    EXPECT_EQ(impl_->SubscribeMarketData(nullptr, 2), -1);
    EXPECT_TRUE(Logged("CMdLog::SubscribeMarketData_Log:NULL"));
    EXPECT_EQ(impl_->SubscribeMarketData(nullptr, 0), -1);
    EXPECT_TRUE(Logged("SubscribeMarketData:$NULL|"));
    EXPECT_EQ(impl_->ReqUserLogout(nullptr, 2), -1);
    EXPECT_TRUE(Logged("CMdLog::ReqUserLogout_Log:NULL"));
    EXPECT_TRUE(Take(kReqTradeQueue).empty());
}

TEST_F(CMdApiImplTest, LoginMessageAndTheCredentialOfLaterLines) {
    ReachState(impl_, kMdStateFrontSelected);
    CMdLoginRequestField in = Login();
    ASSERT_EQ(impl_->ReqUserLogin(&in, 42), 0);
    std::vector<SZVFMsgField> msgs = Take(kReqTradeQueue);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].Serial, impl_->GetSerial());
    EXPECT_EQ(msgs[0].MsgType, kMsgLogin);
    EXPECT_EQ(msgs[0].RequestId, 42);
    // The message carries the login record unchanged besides the text line built from it.
    EXPECT_EQ(std::memcmp(msgs[0].Record, &in, sizeof(in)), 0);
    EXPECT_EQ(Field(msgs[0].Text, 3), "6011");
    EXPECT_EQ(Field(msgs[0].Text, 5), "other#ZVF");
    EXPECT_EQ(Field(msgs[0].Text, 13), "2.4.60627.0");

    CRefPtr<CMdDataMgr> dm;
    impl_->GetDataMgr(dm);
    // No fake worker answers the login, so the test makes the move from 3 to 4 itself.
    dm->SetState(kMdStateLoggedIn);
    char a[] = "cu2401";
    char* ids[] = {a};
    ASSERT_EQ(impl_->SubscribeMarketData(ids, 1), 0);
    msgs = Take(kReqTradeQueue);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].MsgType, kMsgSubMarket);
    EXPECT_EQ(msgs[0].IsLast, 1);
    // Field 2 is the number of ids, here 1. Fields 4, 6 and 7 repeat the broker, user and password
    // of the login. In field 8 the market code before the comma is empty because the instrument
    // table has no row for cu2401.
    EXPECT_EQ(std::string(msgs[0].Text), "R||1|5459|9999|other#ZVF|u1|pw|,cu2401;#;|-2|0|0|1|1|0|");

    CMdLogoutField out = Logout();
    ASSERT_EQ(impl_->ReqUserLogout(&out, 43), 0);
    msgs = Take(kReqTradeQueue);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].MsgType, kMsgLogout);
    EXPECT_EQ(msgs[0].RequestId, 43);
    // In a logout line field 2 is the request id. The password again comes from the stored login.
    EXPECT_STREQ(msgs[0].Text, "R||43|6061|9999|other#ZVF|u1|pw|");
}

TEST_F(CMdApiImplTest, AKnownInstrumentCarriesItsMarketCode) {
    ReachState(impl_, kMdStateLoggedIn);
    CRefPtr<CMdDataMgr> dm;
    impl_->GetDataMgr(dm);
    SZVFInstrInfoField row;
    std::memset(&row, 0, sizeof(row));
    std::strcpy(row.InstrumentID, "cu2401");
    std::strcpy(row.ExchangeID, "SHFE");
    std::strcpy(row.MarketCode, "sfe");
    ASSERT_TRUE(dm->GetInstrumentTable()->Add(&row));
    char a[] = "cu2401";
    char b[] = "zz9";
    char* ids[] = {a, b};
    ASSERT_EQ(impl_->SubscribeMarketData(ids, 2), 0);
    std::vector<SZVFMsgField> msgs = Take(kReqTradeQueue);
    ASSERT_EQ(msgs.size(), 1u);
    // The known id gets the MarketCode of its row, "sfe", and not the ExchangeID "SHFE". The
    // unknown zz9 gets an empty code before its comma, and both ids share one field.
    EXPECT_NE(std::string(msgs[0].Text).find("|sfe,cu2401;#;,zz9;#;|"), std::string::npos) << msgs[0].Text;
}

TEST_F(CMdApiImplTest, SubscriptionOf45GivesThreeMessagesTheLastMarked) {
    ReachState(impl_, kMdStateLoggedIn);
    std::vector<std::string> texts;
    std::vector<char*> ids;
    for (int i = 0; i < 45; ++i) texts.push_back("IF24" + std::to_string(i));
    // The pointers are taken after the last push_back, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (auto& t : texts) ids.push_back(&t[0]);
    ASSERT_EQ(impl_->SubscribeForQuoteRsp(ids.data(), 45), 0);
    std::vector<SZVFMsgField> msgs = Take(kReqTradeQueue);
    ASSERT_EQ(msgs.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(msgs[i].MsgType, kMsgSubQuote);
        EXPECT_EQ(msgs[i].IsLast, i == 2 ? 1 : 0);
        // Each of the three messages carries the total of 45 and not the number of ids in its own
        // line.
        EXPECT_EQ(Field(msgs[i].Text, 2), "45");
    }
    // A for-quote line puts a $ before the id, which the market data line for cu2401 does not
    // have.
    EXPECT_NE(std::string(msgs[0].Text).find(",$IF240;#;"), std::string::npos);
    // The ids were recorded in the for-quote requested set.
    CRefPtr<CMdDataMgr> dm;
    impl_->GetDataMgr(dm);
    ZorvantaAPI::CMdSpecificInstrumentField key;
    std::memset(&key, 0, sizeof(key));
    // IF2444 is the last of the 45 ids (index 44), so finding it shows that the ids of the last
    // message are recorded as well. The market data set is separate and must not have it.
    std::strcpy(key.InstrumentID, "IF2444");
    EXPECT_NE(dm->GetQuoteRequestedTable()->Find(&key), nullptr);
    EXPECT_EQ(dm->GetMdRequestedTable()->Find(&key), nullptr);
}

TEST_F(CMdApiImplTest, AFullRequestQueueGivesOneAndKeepsTheLinesBefore) {
    ReachState(impl_, kMdStateLoggedIn);
    SZVFMsgField filler;
    ZeroMsg(&filler);
    // Pushing with no wait until it fails counts how many messages fit, since the fixture left the
    // queue empty. The fake workers read just the connect queue, so no room appears by itself.
    int pushed = 0;
    while (Queue(kReqTradeQueue)->Push(&filler, 0)) ++pushed;
    SZVFMsgField one;
    ASSERT_TRUE(Queue(kReqTradeQueue)->Pop(&one, 0));  // room for exactly one line
    std::vector<std::string> texts(45, "cu2401");
    std::vector<char*> ids;
    for (auto& t : texts) ids.push_back(&t[0]);
    EXPECT_EQ(impl_->SubscribeMarketData(ids.data(), 45), 1);  // the second line waits 3 s, then gives up
    // One filler was popped and the first line took its place. If 1000 fitted, 999 fillers and one
    // line make 1000 again, so the lines that found no room left nothing behind.
    EXPECT_EQ(static_cast<int>(Take(kReqTradeQueue).size()), pushed);
}

TEST_F(CMdApiImplTest, InitStartsTheConnectionAndQueuesOneConnectMessage) {
    Fake().startResult = -7;
    EXPECT_EQ(impl_->Init(), -7);
    // Init passes on the error of the transport start and leaves the state at created. The same
    // instance can then be started by the second call.
    EXPECT_EQ(impl_->GetInstanceInfo()->State, kMdStateCreated);
    Fake().startResult = 0;
    EXPECT_EQ(impl_->Init(), 0);  // no "udp" front: 0
    CRefPtr<CMdDataMgr> dm;
    impl_->GetDataMgr(dm);
    EXPECT_EQ(dm->GetState(), kMdStateStarted);
}

TEST_F(CMdApiImplTest, LoadExtMdApiMakesObjectsOwnedByTheInstance) {
    struct SExtSpi : ZorvantaAPI::CMdExtEventSpi {
    } spi;
    // A null callback object and a version other than 3 are refused in turn, and neither call may
    // store the callback object.
    EXPECT_EQ(impl_->LoadExtMdApi(nullptr, 3), nullptr);
    EXPECT_EQ(impl_->LoadExtMdApi(&spi, 2), nullptr);
    EXPECT_EQ(impl_->GetExtSpi(), nullptr);
    ZorvantaAPI::CZVYorMdApi* a = impl_->LoadExtMdApi(&spi, 3);
    ZorvantaAPI::CZVYorMdApi* b = impl_->LoadExtMdApi(&spi, 3);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each accepted call makes a new object, even for the same callback object.
    EXPECT_NE(a, b);
    EXPECT_EQ(impl_->GetExtSpi(), &spi);
    // Both are deleted with the instance (the leak checker of the sanitizer run watches).
}

TEST_F(CMdApiImplTest, RegisterSpiIsSeenByWorkers) {
    struct SSpi final : ZorvantaAPI::CMdEventSpi {
        // Atomic, because the worker thread counts while the test thread polls.
        std::atomic<int> connected{0};
        void OnFrontConnected() override { connected++; }
    } spi;
    // Registered before Init, so the worker finds it when it takes the connect message.
    impl_->RegisterSpi(&spi);
    EXPECT_EQ(impl_->GetSpi(), &spi);
    ASSERT_EQ(impl_->Init(), 0);
    // The fake connection worker takes the connect message and calls back under a hold.
    for (int i = 0; i < 100 && spi.connected == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop above waits up to 100 times 50 ms, about 5 s. Exactly 1 is expected because one
    // Init queues one connect message.
    EXPECT_EQ(spi.connected.load(), 1);
    impl_->Release();  // waits for the hold; spi outlives the instance
    // Keeps TearDown from releasing the instance a second time.
    impl_ = nullptr;
}

// The rule depends on its two arguments, so this test needs no fixture and no instance.
TEST(MdLoginState, MovesToLoggedInAndFrontSelectedOnlyFromAllowedStates) {
    const int states[] = {0, 1, 3, 4, 5, 6};
    for (int from : states) {
        // The same two states in which ReqUserLogin is accepted. Moving from 5 to 4 lets a client
        // log in again after a logout, while 4 to 4 is refused.
        EXPECT_EQ(MdIsStateMoveAllowed(from, kMdStateLoggedIn), from == 3 || from == 5) << from;
        EXPECT_EQ(MdIsStateMoveAllowed(from, kMdStateFrontSelected), from == 1 || from == 3 || from == 6)
            << from;
        // Link lost and started can be entered from each of the six states, even from themselves.
        EXPECT_TRUE(MdIsStateMoveAllowed(from, kMdStateLinkLost));
        EXPECT_TRUE(MdIsStateMoveAllowed(from, kMdStateStarted));
    }
}
