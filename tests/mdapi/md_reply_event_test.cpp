// The reply thread's login result and the event thread's server notices, each message handed
// to the thread's own handling (thread objects that are not started; the test is the thread):
// a login sets state 4 before OnRspUserLogin, so a subscription made inside the callback is
// accepted; a notice disconnects exactly in the cases its fields 8, 13, 15 and 17 name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "md_api_fakes.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/threads/md_rsp_trade_thread.h"
#include "mdapi/threads/md_rtn_thread.h"

namespace {

constexpr int kMsgTypeLogin = 6011;   // login result on the reply queue
constexpr int kMsgTypeNotice = 16006; // server notice on the event queue
constexpr int kNoticeReason = 0x2004; // OnFrontDisconnected of a disconnecting notice
constexpr int kStateLoggedIn = 4;
constexpr int kStateLinkLost = 6;

// A line of '|'-ended fields; fields not given are empty.
std::string Line(const std::vector<std::pair<int, std::string>>& fields) {
    std::vector<std::string> f(24);
    for (const auto& [i, text] : fields) f[static_cast<size_t>(i)] = text;
    std::string line;
    for (const std::string& x : f) line += x + "|";
    return line;
}

class CLoginSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    void OnRspUserLogin(CMdLoginReplyField* reply, CMdReplyInfoField* info, int, bool) override {
        ++logins;
        code = info != nullptr ? info->ErrorCode : -99;
        systemName = reply != nullptr ? reply->SystemName : "";
        stateInside = dm->GetState();
        char cu[] = "cu2609";
        char* ids[] = {cu};
        subscribeResult = api->SubscribeMarketData(ids, 1);
    }
    void OnFrontDisconnected(int reason) override { disconnects.push_back(reason); }

    CMdApiImpl* api = nullptr;
    CMdDataMgr* dm = nullptr;
    int logins = 0, code = -99, stateInside = -1, subscribeResult = -99;
    std::string systemName;
    std::vector<int> disconnects;
};

class ReplyEventTest : public mdfake::CMdInstanceTest {
  protected:
    void SetUp() override {
        CMdInstanceTest::SetUp();
        if (impl_ == nullptr) return;
        spi_.api = impl_;
        spi_.dm = dm_.Get();
        impl_->RegisterSpi(&spi_);
    }
    SZVFMsgField Msg(int type, const std::string& text) {
        SZVFMsgField m;
        ZeroMsg(&m);
        m.MsgType = type;
        m.Serial = impl_->GetSerial();
        m.IsLast = 1;
        std::snprintf(m.Text, sizeof(m.Text), "%s", text.c_str());
        return m;
    }

    CLoginSpi spi_;
};

TEST_F(ReplyEventTest, ASubscriptionInsideOnRspUserLoginIsAccepted) {
    for (int s : {kMdStateStarted, kMdStateFrontSelected}) ASSERT_TRUE(dm_->SetState(s));
    CMdRspTradeThread reply(CMdApiMgr::GetInstance());
    reply.HandleMessage(Msg(kMsgTypeLogin, Line({{0, "A"}, {3, "Y"}, {23, "front-x"}})));
    ASSERT_EQ(spi_.logins, 1);
    EXPECT_EQ(spi_.code, 0);
    EXPECT_EQ(spi_.systemName, "front-x");
    EXPECT_EQ(spi_.stateInside, kStateLoggedIn);
    EXPECT_EQ(spi_.subscribeResult, 0);
    EXPECT_EQ(dm_->GetState(), kStateLoggedIn);
}

TEST_F(ReplyEventTest, NoticeDisconnectsOnlyInTheCasesItsFieldsName) {
    struct Case {
        const char* what;
        std::string field8, field13, field15, field17;
        int pa5457;
        bool disconnects;
    };
    const std::string answer = "ANSWER-1";
    const Case cases[] = {
        {"8=1 without PA5457", "1", "0", "", "", 0, true},
        {"8=1, PA5457, same answer text", "1", "0", "", answer, 1, false},
        {"8=1, PA5457, other answer text", "1", "0", "", "ANSWER-2", 1, true},
        {"8=0, 13=3, QHJYZX", "0", "3", "QHJYZX", "", 0, true},
        {"8=0, 13=3, other source", "0", "3", "OTHER", "", 0, false},
        {"8=0, 13=2, QHJYZX", "0", "2", "QHJYZX", "", 0, false},
        {"8=0, 13=0, QHJYZX", "0", "0", "QHJYZX", "", 0, false},
        {"8=2, 13=3, QHJYZX", "2", "3", "QHJYZX", "", 0, false},
        {"8=-1, 13=3, QHJYZX", "-1", "3", "QHJYZX", "", 0, false},
        {"8=2 without PA5457", "2", "0", "", "", 0, false},
    };
    dm_->SetLoginAnswerText(answer.c_str());
    CMdRtnThread events(CMdApiMgr::GetInstance());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogIn();
        dm_->SetPA5457Flag(c.pa5457);
        spi_.disconnects.clear();
        events.HandleMessage(Msg(kMsgTypeNotice, Line({{0, "B"},
                                                       {3, "16006"},
                                                       {8, c.field8},
                                                       {13, c.field13},
                                                       {15, c.field15},
                                                       {17, c.field17}})));
        if (c.disconnects) {
            EXPECT_EQ(spi_.disconnects, std::vector<int>{kNoticeReason});
            EXPECT_EQ(dm_->GetState(), kStateLinkLost);
        } else {
            EXPECT_TRUE(spi_.disconnects.empty());
            EXPECT_EQ(dm_->GetState(), kStateLoggedIn);
        }
    }
    // A second disconnecting notice, for an instance whose link is lost already, does nothing.
    dm_->SetPA5457Flag(0);
    const SZVFMsgField disconnecting = Msg(kMsgTypeNotice, Line({{0, "B"}, {3, "16006"}, {8, "1"}}));
    events.HandleMessage(disconnecting);
    ASSERT_EQ(dm_->GetState(), kStateLinkLost);
    spi_.disconnects.clear();
    events.HandleMessage(disconnecting);
    EXPECT_EQ(dm_->GetState(), kStateLinkLost);
    EXPECT_TRUE(spi_.disconnects.empty());
}

}  // namespace
