// Subscription sets: reconciliation of subscribe and unsubscribe answers and
// the result notification, including partial answers, empty answers and
// failed requests (no stale or repeated result).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mdapi/data/instr_sets.h"
#include "mdapi/msg/msg_field.h"
#include "support/util/safe_string.h"

namespace {

using ZorvantaAPI::CMdSpecificInstrumentField;
using ZorvantaAPI::CZVSpecificInstrumentField;

struct SCall {
    std::string name;
    std::string id;  // "NULL" for a null record
    int code;
    std::string text;
    bool last;
};

template <class Rec>
SCall Make(const char* name, Rec* r, CMdReplyInfoField* info, bool last) {
    return SCall{name, r != nullptr ? std::string(r->InstrumentID) : "NULL", info->ErrorCode, info->ErrorText,
                 last};
}

class CRecordingSpi : public ZorvantaAPI::CMdEventSpi, public ZorvantaAPI::CMdExtEventSpi {
  public:
    std::vector<SCall> calls;
    void OnRspSubMarketData(CMdSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("sub", r, i, l));
    }
    void OnRspUnSubMarketData(CMdSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("unsub", r, i, l));
    }
    void OnRspSubForQuoteRsp(CMdSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("subQuote", r, i, l));
    }
    void OnRspUnSubForQuoteRsp(CMdSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("unsubQuote", r, i, l));
    }
    void OnRspSubMarketDataEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("subEx", r, i, l));
    }
    void OnRspUnSubMarketDataEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("unsubEx", r, i, l));
    }
    void OnRspSubForQuoteRspEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("subQuoteEx", r, i, l));
    }
    void OnRspUnSubForQuoteRspEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int, bool l) override {
        calls.push_back(Make("unsubQuoteEx", r, i, l));
    }
};

void Fill(CSpecificInstrTable* t, std::initializer_list<const char*> ids) {
    t->Clear();
    for (const char* id : ids) {
        CMdSpecificInstrumentField r;
        std::memset(&r, 0, sizeof(r));
        SafeCopy(r.InstrumentID, id, 80);
        t->Add(&r);
    }
}
void FillEx(CZVSpecificInstrTable* t, std::initializer_list<const char*> ids) {
    t->Clear();
    for (const char* id : ids) {
        CZVSpecificInstrumentField r;
        std::memset(&r, 0, sizeof(r));
        SafeCopy(r.InstrumentID, id, 80);
        SafeCopy(r.ExchangeID, "SHFE", 8);
        t->Add(&r);
    }
}
template <class Table>
std::vector<std::string> Ids(Table* t) {
    std::vector<std::string> out;
    for (const auto* r : *t) out.emplace_back(r->InstrumentID);
    return out;
}

class SetsTest : public ::testing::Test {
  protected:
    static SMdInstanceInfoField Info() {
        SMdInstanceInfoField info;
        std::memset(&info, 0, sizeof(info));
        return info;
    }
    // The request thread's step: the answer rows, then the reconciliation of the type's group.
    void Answer(int32_t type, std::initializer_list<const char*> rows) {
        EMdSetGroup g;
        int kind;
        ASSERT_TRUE(InstrSetTargetOf(type, &g, &kind));
        switch (g) {
            case kSetGroupMd:
                Fill(dm.GetMdAnswerTable(), rows);
                break;
            case kSetGroupQuote:
                Fill(dm.GetQuoteAnswerTable(), rows);
                break;
            case kSetGroupMdEx:
                FillEx(dm.GetMdExAnswerTable(), rows);
                break;
            case kSetGroupQuoteEx:
                FillEx(dm.GetQuoteExAnswerTable(), rows);
                break;
        }
        dm.ReconcileInstrSets(g, kind);
    }
    // The reply thread's step for a message of the type (with a reply code of the request).
    // answer: the head answer of a message whose answer had no rows (IsContinued 0); null: rows
    // were fetched and Text holds the last row.
    std::vector<SCall> Notify(int32_t type, int32_t code = 0, const char* text = "",
                              const char* answer = nullptr) {
        SZVFMsgField m;
        ZeroMsg(&m);
        m.MsgType = type;
        m.IsLast = 1;
        m.IsContinued = answer == nullptr ? 1 : 0;
        SafeCopy(m.Text, answer != nullptr ? answer : "A| |0|SC,a;#;|", kMsgTextSize - 1);
        m.RspInfo.ErrorCode = code;
        SafeCopy(m.RspInfo.ErrorText, text, 255);
        EMdSetGroup g;
        int kind;
        EXPECT_TRUE(InstrSetTargetOf(type, &g, &kind));
        spi.calls.clear();
        NotifyInstrSetResultTo(&dm, g, &m, &spi, &spi);
        return spi.calls;
    }

    CMdDataMgr dm{nullptr, Info()};
    CRecordingSpi spi;
};

TEST_F(SetsTest, SubscribeReportsRequestedRowsAndKeepsAll) {
    Fill(dm.GetMdRequestedTable(), {"a", "b"});
    Answer(kMsgSubMarket, {"a", "c"});
    EXPECT_EQ(Ids(dm.GetMdResultTable()), std::vector<std::string>({"a"}));
    EXPECT_EQ(Ids(dm.GetMdSubscribedTable()), std::vector<std::string>({"a", "c"}));
    const auto calls = Notify(kMsgSubMarket);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "sub");
    EXPECT_EQ(calls[0].id, "a");
    EXPECT_EQ(calls[0].code, 0);
    EXPECT_EQ(calls[0].text, "正确");
    EXPECT_TRUE(calls[0].last);
}

TEST_F(SetsTest, UnsubscribeReportsAndRemovesWhatIsNoLongerListed) {
    Fill(dm.GetMdSubscribedTable(), {"a", "b", "c"});
    Answer(kMsgUnSubMarket, {"b"});
    EXPECT_EQ(Ids(dm.GetMdResultTable()), std::vector<std::string>({"a", "c"}));
    EXPECT_EQ(Ids(dm.GetMdSubscribedTable()), std::vector<std::string>({"b"}));
    const auto calls = Notify(kMsgUnSubMarket);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "unsub");
    EXPECT_EQ(calls[0].id, "a");
    EXPECT_FALSE(calls[0].last);
    EXPECT_EQ(calls[1].id, "c");
    EXPECT_TRUE(calls[1].last);

    // A later unsubscribe sees the truth: a and c are gone, so nothing is reported again.
    Answer(kMsgUnSubMarket, {"b"});
    const auto again = Notify(kMsgUnSubMarket);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].name, "unsub");  // an empty unsubscribe result through the unsubscribe callback
    EXPECT_EQ(again[0].id, "NULL");
    EXPECT_EQ(again[0].code, 1);
    EXPECT_EQ(again[0].text, "操作失败");
}

TEST_F(SetsTest, UnsubscribeAnsweredWithoutRowsReportsEverySubscribed) {
    Fill(dm.GetMdSubscribedTable(), {"a", "b"});
    Answer(kMsgUnSubMarket, {});
    const auto calls = Notify(kMsgUnSubMarket, 0, "", "A| |0|Y|0|");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].id, "b");
    EXPECT_TRUE(calls[1].last);
    EXPECT_EQ(dm.GetMdSubscribedTable()->GetCount(), 0);
}

TEST_F(SetsTest, EmptyAnswerOrFailedRequestNeverReportsAStaleResult) {
    Fill(dm.GetMdRequestedTable(), {"a", "b"});
    Answer(kMsgSubMarket, {"a"});
    ASSERT_EQ(Notify(kMsgSubMarket).size(), 1u);
    // A later subscribe answered with no rows reconciles to an empty result.
    Answer(kMsgSubMarket, {});
    auto calls = Notify(kMsgSubMarket, 0, "", "A| |0|Y|0|");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, "NULL");
    EXPECT_EQ(calls[0].code, 1);
    // ... and so does one that was posted without reconciling.
    Answer(kMsgSubMarket, {"a"});
    calls = Notify(kMsgSubMarket, 0, "", "A| |0|Y|0|");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, "NULL");
    EXPECT_EQ(calls[0].text, "操作失败");
    // An answer that is neither "Y" nor "N" is a plain failure.
    Answer(kMsgSubMarket, {"a"});
    calls = Notify(kMsgSubMarket, 0, "", "A| |0|X|0| |");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, "NULL");
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(calls[0].text, "操作失败");
    // A garbled answer's fields are no error number or text.
    calls = Notify(kMsgUnSubMarket, 0, "", "A| |0|?|77|busy|");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "unsub");
    EXPECT_EQ(calls[0].code, 1);
    EXPECT_EQ(calls[0].text, "操作失败");
    EXPECT_EQ(dm.GetMdResultTable()->GetCount(), 0);
    // A failed request reaches the caller as its error, never as the earlier result.
    Answer(kMsgSubMarket, {"b"});
    calls = Notify(kMsgSubMarket, -2, "[ZVI]超时");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].id, "NULL");
    EXPECT_EQ(calls[0].code, -2);
    EXPECT_EQ(calls[0].text, "[ZVI]超时");
    EXPECT_EQ(dm.GetMdResultTable()->GetCount(), 0);
    calls = Notify(kMsgUnSubMarket, -3, "x");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "unsub");
}

// The request thread keeps each request's result with its message: requests reconciled before
// any is reported each report their own rows; a disconnect forgets what was kept; a message
// whose result is gone reports the failure, and a taken result is gone for good.
TEST_F(SetsTest, KeptResultsBelongToTheirOwnMessages) {
    const auto keep = [&](int32_t type, std::initializer_list<const char*> rows) {
        EMdSetGroup g;
        int kind;
        EXPECT_TRUE(InstrSetTargetOf(type, &g, &kind));
        Fill(g == kSetGroupMd ? dm.GetMdAnswerTable() : dm.GetQuoteAnswerTable(), rows);
        return dm.KeepInstrSetResult(g, kind);
    };
    const auto report = [&](int32_t type, uint32_t tag) {
        SZVFMsgField m;
        ZeroMsg(&m);
        m.MsgType = type;
        m.IsLast = 1;
        m.IsContinued = 1;
        SetInstrResultTag(&m, tag);
        EMdSetGroup g;
        int kind;
        EXPECT_TRUE(InstrSetTargetOf(type, &g, &kind));
        spi.calls.clear();
        NotifyInstrSetResultTo(&dm, g, &m, &spi, &spi);
        std::vector<std::string> out;
        for (const SCall& c : spi.calls) out.push_back(c.name + ":" + c.id + ":" + std::to_string(c.code));
        return out;
    };
    using V = std::vector<std::string>;
    Fill(dm.GetMdRequestedTable(), {"a", "b", "c"});
    Fill(dm.GetQuoteRequestedTable(), {"q"});
    const uint32_t first = keep(kMsgSubMarket, {"a", "b"});
    const uint32_t none = keep(kMsgSubMarket, {"x"});
    const uint32_t quote = keep(kMsgSubQuote, {"q"});
    const uint32_t unsub = keep(kMsgUnSubMarket, {"a", "x"});
    EXPECT_NE(first, 0u);
    EXPECT_EQ(report(kMsgSubMarket, first), V({"sub:a:0", "sub:b:0"}));
    EXPECT_EQ(report(kMsgSubMarket, none), V({"sub:NULL:1"}));
    EXPECT_EQ(report(kMsgSubQuote, quote), V({"subQuote:q:0"}));
    EXPECT_EQ(report(kMsgUnSubMarket, unsub), V({"unsub:b:0"}));
    EXPECT_EQ(report(kMsgUnSubMarket, unsub), V({"unsub:NULL:1"}));  // reported once only
    // The group's result set still holds the last reconciliation: reporting changed nothing.
    EXPECT_EQ(Ids(dm.GetMdResultTable()), V({"b"}));

    const uint32_t lost = keep(kMsgSubMarket, {"c"});
    dm.ClearMarketTables();
    EXPECT_EQ(report(kMsgSubMarket, lost), V({"sub:NULL:1"}));
    // Taking a result drops the older ones, whose messages never came.
    Fill(dm.GetMdRequestedTable(), {"a", "c"});
    const uint32_t dropped = keep(kMsgSubMarket, {"a"});
    const uint32_t taken = keep(kMsgSubMarket, {"c"});
    EXPECT_EQ(report(kMsgSubMarket, taken), V({"sub:c:0"}));
    EXPECT_EQ(report(kMsgSubMarket, dropped), V({"sub:NULL:1"}));
}

TEST_F(SetsTest, PartialSubscribeAcrossAnswers) {
    Fill(dm.GetMdRequestedTable(), {"a", "b", "c"});
    Answer(kMsgSubMarket, {"a"});
    EXPECT_EQ(Notify(kMsgSubMarket).size(), 1u);
    Answer(kMsgSubMarket, {"b", "c", "x"});
    const auto calls = Notify(kMsgSubMarket);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].id, "c");
    EXPECT_EQ(Ids(dm.GetMdSubscribedTable()), std::vector<std::string>({"a", "b", "c", "x"}));
}

TEST_F(SetsTest, OtherGroupsUseTheirCallbacksAndKinds) {
    FillEx(dm.GetMdExRequestedTable(), {"rb"});
    Answer(kMsgSubMarketEx, {"rb"});
    auto calls = Notify(kMsgSubMarketEx);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "subEx");

    FillEx(dm.GetQuoteExSubscribedTable(), {"m1", "m2"});
    Answer(kMsgUnSubQuoteEx, {"m2"});
    calls = Notify(kMsgUnSubQuoteEx);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "unsubQuoteEx");
    EXPECT_EQ(calls[0].id, "m1");

    Fill(dm.GetQuoteRequestedTable(), {"q"});
    Answer(kMsgSubQuote, {"q"});
    EXPECT_EQ(Ids(dm.GetQuoteResultTable()), std::vector<std::string>({"q"}));
    // A market-data kind on the for-quote group only empties its result set.
    dm.ReconcileInstrSets(kSetGroupQuote, kInstrSetSubMd);
    EXPECT_EQ(dm.GetQuoteResultTable()->GetCount(), 0);
    calls = Notify(kMsgUnSubQuote);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "unsubQuote");
    EXPECT_EQ(calls[0].code, 1);

    // A message of another group's type makes no callback.
    SZVFMsgField m;
    ZeroMsg(&m);
    m.MsgType = kMsgSubMarket;
    spi.calls.clear();
    NotifyInstrSetResultTo(&dm, kSetGroupQuote, &m, &spi, &spi);
    EXPECT_TRUE(spi.calls.empty());
    // No callback objects: nothing is called (and nothing crashes).
    m.MsgType = kMsgSubQuote;
    NotifyInstrSetResultTo(&dm, kSetGroupQuote, &m, nullptr, nullptr);
    dm.NotifyInstrSetResult(kSetGroupMd, &m);
}

// The request thread reconciles while the reply thread reports and the event thread empties
// the sets at a disconnect, and a callback subscribes on the reply thread: no deadlock, every
// report is either the failure callback or a walk that ends with is-last.
TEST_F(SetsTest, ReconcileNotifyAndClearOnThreeThreads) {
    constexpr int kRounds = 2000;
    std::thread request([&] {
        for (int i = 0; i < kRounds; ++i) {
            Fill(dm.GetMdRequestedTable(), {"a", "b"});
            Answer(kMsgSubMarket, {"a", "b", "c"});
            Answer(kMsgUnSubMarket, {"b"});
        }
    });
    std::thread event([&] {
        for (int i = 0; i < kRounds; ++i) dm.ClearMarketTables();
    });
    class CResubscribingSpi : public CRecordingSpi {
      public:
        explicit CResubscribingSpi(CMdDataMgr& d) : dm_(d) {}
        void OnRspSubMarketData(CMdSpecificInstrumentField* r, CMdReplyInfoField* i, int id,
                                bool l) override {
            CRecordingSpi::OnRspSubMarketData(r, i, id, l);
            Fill(dm_.GetMdRequestedTable(), {"a"});  // same thread, group lock held: recursive
        }

      private:
        CMdDataMgr& dm_;
    } spi2(dm);
    for (int i = 0; i < kRounds; ++i) {
        SZVFMsgField m;
        ZeroMsg(&m);
        m.MsgType = i % 2 == 0 ? kMsgSubMarket : kMsgUnSubMarket;
        m.IsContinued = 1;
        spi2.calls.clear();
        NotifyInstrSetResultTo(&dm, kSetGroupMd, &m, &spi2, nullptr);
        ASSERT_FALSE(spi2.calls.empty());
        EXPECT_TRUE(spi2.calls.back().last);
    }
    request.join();
    event.join();
}

TEST(InstrSetTarget, TypesMapToGroupsAndKinds) {
    struct SCase {
        int32_t type;
        EMdSetGroup group;
        int kind;
    };
    const SCase cases[] = {{kMsgSubMarket, kSetGroupMd, 0},       {kMsgUnSubMarket, kSetGroupMd, 1},
                           {kMsgSubQuote, kSetGroupQuote, 2},     {kMsgUnSubQuote, kSetGroupQuote, 3},
                           {kMsgSubMarketEx, kSetGroupMdEx, 0},   {kMsgUnSubMarketEx, kSetGroupMdEx, 1},
                           {kMsgSubQuoteEx, kSetGroupQuoteEx, 2}, {kMsgUnSubQuoteEx, kSetGroupQuoteEx, 3}};
    for (const SCase& c : cases) {
        EMdSetGroup g;
        int kind;
        ASSERT_TRUE(InstrSetTargetOf(c.type, &g, &kind));
        EXPECT_EQ(g, c.group);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(c.kind % 2 == 0 ? SubscribeTypeOf(g) : UnsubscribeTypeOf(g), c.type);
    }
    EMdSetGroup g;
    int kind;
    EXPECT_FALSE(InstrSetTargetOf(kMsgLogin, &g, &kind));
}

}  // namespace
