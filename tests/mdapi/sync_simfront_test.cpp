// The synchronisation after a login end to end: a connection opened through
// the transport binding to the simulated front, then the queries through the
// send seam routed to the binding's gated send. Covers the front query
// settling it, the full sequence, a query failing, and the exchange clocks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "mdapi/binding/md_binding.h"
#include "mdapi/data/instr_sets.h"
#include "mdapi/data/login_sync.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/sync_text.h"
#include "mdapi/msg/msg_field.h"
#include "mdapi/protocol/line_reader.h"
#include "mdapi/protocol/line_protocol.h"
#include "mdapi/protocol/line_sender.h"
#include "mdapi/request/md_request_lines.h"
#include "support/strings/slist.h"
#include "support/util/safe_string.h"
#include "tools/simfront/sim_front.h"

namespace {

// Serves both as the connection opened by the binding and as the manager's pool id. The two must
// agree, or the queries would go out on a connection that was never opened.
constexpr int kConn = 7;

// A test sets up front_ first, then calls StartAndLogin, and passes the login answer it returns to
// MdSyncAfterLoginAnswer. The manager sends on the connection opened there, and the front's own
// records show what reached it.
class SyncSimFrontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        front_.GetMarket().LoadDefault();
        // A fixed day lets the tests compare against a literal instead of the current date.
        front_.GetMarket().SetTradingDay("20260105");
    }
    void TearDown() override {
        // The sender outlives the fixture, so the route to the binding is removed before the
        // connection behind it is closed.
        MdSetLineSender(nullptr);
        // When the front did not start or the binding failed to initialise, there is nothing to
        // close.
        if (initialised_) {
            MdClose(kConn);
            MdStopConnect(kConn);
            MdCleanUp();
        }
    }
    // Starts the front, opens the connection with a login of user u1 and returns the answer
    // of the login (empty on failure).
    std::string StartAndLogin() {
        if (!front_.Start()) return "";
        if (MdInitSystem(1, nullptr) != 0) return "";
        // Set before the connection is started, so that TearDown also cleans up when one of the
        // later steps fails.
        initialised_ = true;
        if (MdStartConnect(kConn) != 0) return "";
        CMdLoginRequestField login;
        std::memset(&login, 0, sizeof(login));
        SafeCopy(login.BrokerId, "9999", 10);
        SafeCopy(login.UserId, "u1", 15);
        SafeCopy(login.Password, "pw", 40);
        char product[33];
        // The same product text goes into the login line and into the manager's login info, so the
        // queries carry the credentials the session logged in with.
        BuildProductText(&login, product, sizeof(product));
        char line[1024];
        if (BuildLoginLine(&login, 1, product, line, sizeof(line)) < 0) return "";
        SMdLoginInfoField info;
        std::memset(&info, 0, sizeof(info));
        SafeCopy(info.BrokerId, login.BrokerId, 10);
        SafeCopy(info.ProductText, product, 32);
        SafeCopy(info.UserId, login.UserId, 15);
        SafeCopy(info.Password, login.Password, 40);
        // Has to be done before the first query, which takes its credentials from the manager.
        dm_.SetLoginInfo(&info);
        char answer[mdproto::kTransportAnswerSize];
        // Terminated in advance, so that turning it into a string is well defined even if nothing
        // is written to it.
        answer[0] = '\0';
        // The login line is handed to the open itself, and the front's answer to it comes back in
        // answer. There is no separate login call.
        const int rc =
            MdOpenDual(kConn, "127.0.0.1", front_.Port(), 0, "", 0, "", "", line, answer, sizeof(answer));
        if (rc != 0) {
            ADD_FAILURE() << "open failed: " << rc;
            return "";
        }
        // Routed only after the open has succeeded; from here on the manager's queries travel over
        // the real connection.
        MdSetLineSender(&MdSendToServer);
        return answer;
    }
    // Lines of the function sent by the user's session (the broker-name query also asks 9901).
    size_t Asked(int function) {
        // The bars around the user id make it match as a whole field: a user "u12" would not be
        // counted.
        return front_.Records().Count([function](const simfront::RecordedLine& l) {
            return l.function == function && l.text.find("|u1|") != std::string::npos;
        });
    }
    static SMdInstanceInfoField Info() {
        SMdInstanceInfoField info;
        std::memset(&info, 0, sizeof(info));
        info.Serial = 1;
        info.PoolId = kConn;
        return info;
    }
    SZVFExchangeInfoField Exchange(const char* market) {
        SZVFExchangeInfoField q, out;
        std::memset(&q, 0, sizeof(q));
        std::memset(&out, 0, sizeof(out));
        SafeCopy(q.MarketCode, market, 8);
        EXPECT_TRUE(dm_.GetExchangeTable()->FindCopy(&q, &out)) << market;
        return out;
    }

    simfront::SimFront front_;
    CMdDataMgr dm_{nullptr, Info()};
    bool initialised_ = false;
};

TEST_F(SyncSimFrontTest, FrontQuerySettlesIt) {
    // Set before the login, so that the front already has this setting when the query arrives.
    front_.Config().pa5457 = true;
    const std::string answer = StartAndLogin();
    ASSERT_FALSE(answer.empty());
    CMdReplyInfoField info{};
    // Day and time are not passed separately here: they are taken from the login answer.
    ASSERT_EQ(MdSyncAfterLoginAnswer(&dm_, answer.c_str(), &info), 0);
    EXPECT_EQ(Asked(mdproto::kFuncFrontQuery), 1u);
    // The flag checked below came with the front query, since the parameter query was never sent.
    EXPECT_EQ(Asked(mdproto::kFuncServerParams), 0u);
    EXPECT_EQ(dm_.GetPA5457Flag(), 1);
    EXPECT_EQ(dm_.GetExchangeTable()->GetCount(), 7);
    EXPECT_STREQ(Exchange("SF").ExchangeID, "SHFE");
    EXPECT_STREQ(Exchange("ZC").ExchangeID, "CZCE");

    // Clocks: the login time shifted by each exchange's offset, as the front computes it.
    CSList f;
    // The login time is not known beforehand, so the expected values are read from the same answer
    // the manager was given.
    f.Split(answer.c_str(), '|');
    SMdTradingTimesField t;
    dm_.GetTradingTimes(&t);
    EXPECT_STREQ(t.TradingDay, f.GetAt(mdproto::kLoginFieldTradingDay));
    EXPECT_STREQ(t.LoginTime, f.GetAt(mdproto::kLoginFieldLoginTime));
    EXPECT_EQ(std::string(t.DceTime), simfront::ShiftTime(t.LoginTime, 1));
    EXPECT_EQ(std::string(t.CzceTime), simfront::ShiftTime(t.LoginTime, -1));
    EXPECT_EQ(std::string(t.CffexTime), simfront::ShiftTime(t.LoginTime, 2));
    // An offset of 0 still has to fill the clock; an exchange with no offset row would leave it
    // empty.
    EXPECT_EQ(std::string(t.GfexTime), simfront::ShiftTime(t.LoginTime, 0));
}

TEST_F(SyncSimFrontTest, FullSequenceWhenTheFrontQueryIsRefused) {
    front_.Config().front_query_ok = false;
    front_.Config().pa5457 = true;
    const std::string answer = StartAndLogin();
    ASSERT_FALSE(answer.empty());
    CMdReplyInfoField info{};
    ASSERT_EQ(MdSyncAfterLoginAnswer(&dm_, answer.c_str(), &info), 0) << info.ErrorText;
    // Exactly one head for each function, the refused 6250 included: the refusal is not followed
    // by a second attempt.
    for (int fn : {6250, 9901, 6038, 6030, 6037, 6168, 6105, 6018}) EXPECT_EQ(Asked(fn), 1u) << fn;
    EXPECT_EQ(dm_.GetPA5457Flag(), 1);
    EXPECT_EQ(dm_.GetServerHash(), HashText(front_.Config().server_hash_text.c_str()));
    SMdTradingTimesField t;
    dm_.GetTradingTimes(&t);
    EXPECT_STREQ(t.TradingDay, "20260105");
    // The expected clock is computed from the manager's own login time, so the check holds at any
    // time of day, also close to midnight.
    EXPECT_EQ(std::string(t.CzceTime), simfront::ShiftTime(t.LoginTime, -1));
    EXPECT_EQ(std::string(t.GfexTime), simfront::ShiftTime(t.LoginTime, 0));
    EXPECT_STREQ(Exchange("SS").ExchangeID, "SSE");

    SZVFInstrInfoField q, r;
    std::memset(&q, 0, sizeof(q));
    // q is reused for the three lookups. Both key fields are rewritten each time, and the rest
    // stays zero from the memset.
    SafeCopy(q.ExchangeID, "CZCE", 8);
    SafeCopy(q.InstrumentID, "SR609", 80);
    ASSERT_TRUE(dm_.GetInstrumentTable()->FindCopy(&q, &r));
    EXPECT_STREQ(r.MarketCode, "ZC");
    SafeCopy(q.ExchangeID, "DCE", 8);
    SafeCopy(q.InstrumentID, "m2609-C-3000", 80);
    ASSERT_TRUE(dm_.GetInstrumentTable()->FindCopy(&q, &r));
    EXPECT_EQ(r.InstrClass, '2');
    EXPECT_EQ(r.DeliveryYear, 2026);
    // Year and month belong to the contract m2609: "26" gives 2026 and "09" gives 9. The
    // underlying code is the id up to the first '-'.
    EXPECT_EQ(r.DeliveryMonth, 9);
    EXPECT_STREQ(r.UnderlyingCode, "m2609");
    SafeCopy(q.ExchangeID, "CFFEX", 8);
    SafeCopy(q.InstrumentID, "IO2609", 80);
    ASSERT_TRUE(dm_.GetInstrumentTable()->FindCopy(&q, &r));
    EXPECT_EQ(r.InstrClass, '3');
}

TEST_F(SyncSimFrontTest, RefusedQueryFailsTheSynchronisation) {
    front_.Config().front_query_ok = false;
    // Replaces the answer to this one query. Code 0 with a blank text is the weakest form of
    // refusal, and it must still end the synchronisation with a non-zero result.
    front_.SetHandler(mdproto::kFuncExchangeClocks,
                      [](const simfront::Request&) { return simfront::No(0, " "); });
    const std::string answer = StartAndLogin();
    ASSERT_FALSE(answer.empty());
    CMdReplyInfoField info{};
    EXPECT_NE(MdSyncAfterLoginAnswer(&dm_, answer.c_str(), &info), 0);
    EXPECT_EQ(info.ErrorCode, 1);
    EXPECT_STREQ(info.ErrorText, kSyncFailTimes);
    // The futures list comes after the clocks in the sequence, so it must not have been asked.
    EXPECT_EQ(Asked(mdproto::kFuncFuturesList), 0u);
}

// Records the market-data subscription callbacks as "sub:<id>" / "unsub:<id>".
class CSubSpi : public ZorvantaAPI::CMdEventSpi {
  public:
    // Entries are kept in the order of the calls and end with the error code, as in
    // "sub:cu2609:0".
    std::vector<std::string> calls;
    void OnRspSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* r, CMdReplyInfoField* i, int,
                            bool) override {
        // A callback may come without an instrument, which is recorded as "NULL". The reply info
        // is read without a check, so it has to be present.
        calls.push_back("sub:" + std::string(r != nullptr ? r->InstrumentID : "NULL") + ":" +
                        std::to_string(i->ErrorCode));
    }
    void OnRspUnSubMarketData(ZorvantaAPI::CMdSpecificInstrumentField* r, CMdReplyInfoField* i, int,
                              bool) override {
        calls.push_back("unsub:" + std::string(r != nullptr ? r->InstrumentID : "NULL") + ":" +
                        std::to_string(i->ErrorCode));
    }
};

// The request thread's part of one subscription request, as a test helper: the lines of the
// request, the rows of the last answer into the answer set, the reconciliation; then the reply
// thread's notification.
std::vector<std::string> SubscribeRoundTrip(CMdDataMgr& dm, const SMdSubscribeKind& kind,
                                            const std::vector<const char*>& ids) {
    char cred[129];
    dm.GetCredentialText(cred, sizeof(cred));
    SZVFMsgField m;
    ZeroMsg(&m);
    m.MsgType = kind.MsgType;
    char text[kMdMaxSendLine + 1];
    // The ids may be spread over several lines. Each line sent overwrites m, so afterwards it
    // holds the answer and error code of the last line, and only those are examined below.
    const int built = BuildSubscribeLines(
        kind, static_cast<int>(ids.size()), cred,
        [&](int i) {
            return SMdLineItem{"SF", ids[static_cast<size_t>(i)]};
        },
        [&](const char* line, bool last) {
            // Emptied before the send, so that a failed send cannot leave the answer to the
            // previous line in place.
            m.Text[0] = '\0';
            m.RspInfo.ErrorCode = MdSendLine(kConn, line, m.Text, kMsgTextSize);
            m.IsLast = last ? 1 : 0;
            return true;
        },
        text);
    EXPECT_EQ(built, 0);
    EMdSetGroup group;
    int setKind;
    // Derives from the message type which sets are concerned and whether this is a subscription or
    // not. Both outputs are uninitialised until this call fills them.
    EXPECT_TRUE(InstrSetTargetOf(kind.MsgType, &group, &setKind));
    EXPECT_EQ(m.RspInfo.ErrorCode, 0);
    CSList f;
    f.Split(m.Text, '|');
    EXPECT_TRUE(mdproto::IsAccepted(f));
    // The count comes from the front's answer and is limited before it drives the loop.
    const int rows =
        mdproto::BoundedRowCount(f, mdproto::kMaxSubscriptionRows, kConn, mdproto::kFuncSubscribe);
    // The table must hold the rows of this answer alone. Rows left from an earlier round would
    // look like instruments the front still lists.
    dm.GetMdAnswerTable()->Clear();
    for (int i = 0; i < rows; ++i) {
        char line[mdproto::kContinuationLineSize];
        mdproto::FormatContinuationLine(line, sizeof(line), 0, cred);
        m.IsContinued = 1;
        // The row replaces the head in m.Text, which is why the row count was taken before the
        // loop.
        EXPECT_EQ(MdSendLine(kConn, line, m.Text, kMsgTextSize), 0);
        CSList row, item, id;
        // Three separators are nested: '|' for the fields, ',' within the row data and ';' within
        // its second item. Row data "x,cu2609;y" would yield cu2609.
        row.Split(m.Text, '|');
        item.Split(row.GetAt(mdproto::kFieldRowData), ',');
        id.Split(item.GetAt(1), ';');
        ZorvantaAPI::CMdSpecificInstrumentField rec;
        std::memset(&rec, 0, sizeof(rec));
        SafeCopy(rec.InstrumentID, id.GetAt(0), 80);
        dm.GetMdAnswerTable()->Add(&rec);
    }
    // Runs once all rows are in, because an id missing from the answer has a meaning of its own:
    // when unsubscribing, it is the one that was removed. The notification below reports what this
    // step found.
    dm.ReconcileInstrSets(group, setKind);
    // New for each round, so the returned calls belong to this request alone.
    CSubSpi spi;
    NotifyInstrSetResultTo(&dm, group, &m, &spi, nullptr);
    return spi.calls;
}

TEST_F(SyncSimFrontTest, SubscribeThenUnsubscribe) {
    const std::string answer = StartAndLogin();
    ASSERT_FALSE(answer.empty());
    ASSERT_EQ(MdSyncAfterLoginAnswer(&dm_, answer.c_str(), nullptr), 0);
    for (const char* id : {"cu2609", "zz9999", "au2612"}) {
        ZorvantaAPI::CMdSpecificInstrumentField rec;
        std::memset(&rec, 0, sizeof(rec));
        SafeCopy(rec.InstrumentID, id, 80);
        // The helper does not record what was requested, so this has to be done before the first
        // round. The unknown zz9999 is entered too, to show that a request alone does not make a
        // subscription.
        dm_.GetMdRequestedTable()->Add(&rec);
    }
    const SMdSubscribeKind sub{kMsgSubMarket, ",", -2};
    const SMdSubscribeKind unsub{kMsgUnSubMarket, ",", -3};
    // The front knows cu2609 and au2612 but not zz9999.
    EXPECT_EQ(SubscribeRoundTrip(dm_, sub, {"cu2609", "zz9999", "au2612"}),
              std::vector<std::string>({"sub:cu2609:0", "sub:au2612:0"}));
    // zz9999 was requested but not listed by the front, so it is neither stored as subscribed nor
    // reported.
    EXPECT_EQ(dm_.GetMdSubscribedTable()->GetCount(), 2);
    // Unsubscribing cu2609: the front lists au2612 as still subscribed.
    EXPECT_EQ(SubscribeRoundTrip(dm_, unsub, {"cu2609"}), std::vector<std::string>({"unsub:cu2609:0"}));
    // Subscribed were cu2609 and au2612 and the answer lists au2612, so the difference, cu2609, is
    // reported and removed.
    EXPECT_EQ(dm_.GetMdSubscribedTable()->GetCount(), 1);
    EXPECT_EQ(front_.SubscribedIds(), std::vector<std::string>({"au2612"}));
    // Unsubscribing the last one: an answer without rows reports it.
    EXPECT_EQ(SubscribeRoundTrip(dm_, unsub, {"au2612"}), std::vector<std::string>({"unsub:au2612:0"}));
    // The set {au2612} against an empty answer leaves au2612 as the difference. The round after
    // this one finds no difference and therefore reports no instrument, with error code 1.
    EXPECT_EQ(dm_.GetMdSubscribedTable()->GetCount(), 0);
    // Unsubscribing again: nothing left to report, through the unsubscribe callback.
    EXPECT_EQ(SubscribeRoundTrip(dm_, unsub, {"au2612"}), std::vector<std::string>({"unsub:NULL:1"}));
}

}  // namespace
