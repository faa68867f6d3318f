// Extension API: the 5459 lines of the four Ex calls with the market codes of the exchanges, the
// lines on the request queue, the requested sets, refused arguments, the e-mail login, and the
// reply thread's delivery of their answers to a CMdExtEventSpi.
#include "mdapi/ext/yor_md_api_impl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "md_api_fakes.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/threads/md_rsp_trade_thread.h"
#include "mdapi/tables/exchange_table.h"
#include "mdapi/tables/instr_set_tables.h"
#include "support/log/apilog.h"
#include "support/log/zlg_reader.h"
#include "support/strings/slist.h"

using ZorvantaAPI::CZVSpecificInstrumentField;

namespace {

CMdMsgQueue* Queue(int n) { return CMdApiMgr::GetInstance()->GetQueue(n); }

std::vector<SZVFMsgField> TakeRequests() {
    std::vector<SZVFMsgField> out;
    SZVFMsgField msg;
    while (Queue(kReqTradeQueue)->Pop(&msg, 0)) out.push_back(msg);
    return out;
}

std::string Field(const char* line, int i) {
    CSList l;
    l.Split(line, '|');
    return l.GetAt(i);
}

bool Logged(const std::string& part) {
    char path[1024];
    std::vector<std::string> texts;
    if (!g_APILog.GetFilePath(path, sizeof(path)) || zlg::ReadTexts(path, &texts) != zlg::kReadOk)
        return false;
    for (const std::string& line : texts)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// Records and the pointer array the calls take.
struct SRecords {
    std::vector<CZVSpecificInstrumentField> recs;
    std::vector<CZVSpecificInstrumentField*> ptrs;
    SRecords(int n, const char* exchange, const std::string& prefix = "cu24") : recs(static_cast<size_t>(n)) {
        for (int i = 0; i < n; ++i) {
            std::memset(&recs[i], 0, sizeof(recs[i]));
            std::snprintf(recs[i].InstrumentID, sizeof(recs[i].InstrumentID), "%s%02d", prefix.c_str(), i);
            std::snprintf(recs[i].ExchangeID, sizeof(recs[i].ExchangeID), "%s", exchange);
        }
        for (auto& r : recs) ptrs.push_back(&r);
    }
    CZVSpecificInstrumentField** data() { return ptrs.empty() ? emptyArray : ptrs.data(); }
    CZVSpecificInstrumentField* emptyArray[1] = {nullptr};
};

class ExtApiTest : public mdfake::CMdInstanceTest {
  protected:
    void SetUp() override {
        CMdInstanceTest::SetUp();
        if (impl_ == nullptr) return;
        ext_ = new CYorMdApiImpl(impl_);
        SMdLoginInfoField li;
        std::memset(&li, 0, sizeof(li));
        std::strcpy(li.BrokerId, "9999");
        std::strcpy(li.ProductText, "other#ZVF");
        std::strcpy(li.UserId, "u1");
        std::strcpy(li.Password, "pw");
        dm_->SetLoginInfo(&li);
        AddExchange("SHFE", "sfe");
    }
    void TearDown() override {
        delete ext_;
        CMdInstanceTest::TearDown();
    }
    void AddExchange(const char* id, const char* code) {
        SZVFExchangeInfoField row;
        std::memset(&row, 0, sizeof(row));
        std::strcpy(row.ExchangeID, id);
        std::strcpy(row.MarketCode, code);
        ASSERT_TRUE(dm_->GetExchangeTable()->Add(&row));
    }
    using Call = int (CYorMdApiImpl::*)(CZVSpecificInstrumentField**, int);
    CYorMdApiImpl* ext_ = nullptr;
};

TEST_F(ExtApiTest, BeforeLoginEveryCallRefusesAndQueuesNothing) {
    SRecords r(3, "SHFE");
    for (Call c : {&CYorMdApiImpl::SubscribeMarketDataEx, &CYorMdApiImpl::UnSubscribeMarketDataEx,
                   &CYorMdApiImpl::SubscribeForQuoteRspEx, &CYorMdApiImpl::UnSubscribeForQuoteRspEx})
        EXPECT_EQ((ext_->*c)(r.data(), 3), -1);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(dm_->GetMdExRequestedTable()->GetCount(), 0);
}

struct SLineCase {
    int count;
    std::vector<int> itemsPerLine;
};

class ExtLineCounts : public ExtApiTest, public ::testing::WithParamInterface<SLineCase> {};

TEST_P(ExtLineCounts, LinesOfTwentyTheLastMarked) {
    LogIn();
    const SLineCase& c = GetParam();
    SRecords r(c.count, "SHFE");
    ASSERT_EQ(ext_->SubscribeMarketDataEx(r.data(), c.count), 0);
    const std::vector<SZVFMsgField> msgs = TakeRequests();
    ASSERT_EQ(msgs.size(), c.itemsPerLine.size());
    int next = 0;
    for (size_t i = 0; i < msgs.size(); ++i) {
        const bool last = i + 1 == msgs.size();
        EXPECT_EQ(msgs[i].MsgType, kMsgSubMarketEx);
        EXPECT_EQ(msgs[i].Serial, impl_->GetSerial());
        EXPECT_EQ(msgs[i].RequestId, 0);
        EXPECT_EQ(msgs[i].IsLast, last ? 1 : 0);
        std::string want = "R||" + std::to_string(c.count) + "|5459|9999|other#ZVF|u1|pw|";
        for (int k = 0; k < c.itemsPerLine[i]; ++k, ++next)
            want += "sfe," + std::string(r.recs[next].InstrumentID) + ";#;";
        want += last ? "|-2|0|0|1|1|0|" : "|-2|0|0|1|0|0|";
        EXPECT_EQ(msgs[i].Text, want);
    }
    EXPECT_EQ(dm_->GetMdExRequestedTable()->GetCount(), c.count);
}

INSTANTIATE_TEST_SUITE_P(Counts, ExtLineCounts,
                         ::testing::Values(SLineCase{0, {0}}, SLineCase{7, {7}}, SLineCase{20, {20}},
                                           SLineCase{40, {20, 20}}, SLineCase{45, {20, 20, 5}}));

TEST_F(ExtApiTest, EachCallHasItsTypeSeparatorTailAndSet) {
    LogIn();
    AddExchange("CZCE", "czc");
    SRecords r(2, "SHFE");
    std::strcpy(r.recs[1].ExchangeID, "XXXX");  // unknown: the item begins with the separator
    struct {
        Call call;
        int type;
        const char* items;
        const char* tail;
    } cases[] = {
        {&CYorMdApiImpl::SubscribeMarketDataEx, kMsgSubMarketEx, "sfe,cu2400;#;,cu2401;#;", "|-2|0|0|1|1|0|"},
        {&CYorMdApiImpl::UnSubscribeMarketDataEx, kMsgUnSubMarketEx, "sfe,cu2400;#;,cu2401;#;",
         "|-3|0|0|1|1|0|"},
        {&CYorMdApiImpl::SubscribeForQuoteRspEx, kMsgSubQuoteEx, "sfe,$cu2400;#;,$cu2401;#;",
         "|-2|0|0|1|1|0|"},
        {&CYorMdApiImpl::UnSubscribeForQuoteRspEx, kMsgUnSubQuoteEx, "sfe,$cu2400;#;,$cu2401;#;",
         "|-3|0|0|1|1|0|"}};
    for (const auto& c : cases) {
        ASSERT_EQ((ext_->*c.call)(r.data(), 2), 0);
        const std::vector<SZVFMsgField> msgs = TakeRequests();
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].MsgType, c.type);
        EXPECT_EQ(std::string(msgs[0].Text),
                  "R||2|5459|9999|other#ZVF|u1|pw|" + std::string(c.items) + c.tail);
    }
    // Only the two subscribe calls recorded the instruments, each in its own set.
    CZVSpecificInstrumentField key = r.recs[1];
    EXPECT_NE(dm_->GetMdExRequestedTable()->Find(&key), nullptr);
    EXPECT_NE(dm_->GetQuoteExRequestedTable()->Find(&key), nullptr);
    EXPECT_EQ(dm_->GetMdExRequestedTable()->GetCount(), 2);
    EXPECT_EQ(dm_->GetMdExSubscribedTable()->GetCount(), 0);
}

TEST_F(ExtApiTest, TwoRowsOfOneExchangeGiveTheFirstMarketCode) {
    LogIn();
    AddExchange("SHFE", "abc");
    SRecords r(1, "SHFE");
    ASSERT_EQ(ext_->SubscribeMarketDataEx(r.data(), 1), 0);
    EXPECT_NE(std::string(TakeRequests().at(0).Text).find("|abc,cu2400;#;|"), std::string::npos);
}

TEST_F(ExtApiTest, LongIdsStartANewLineInsteadOfBeingCut) {
    LogIn();
    SRecords r(45, "LONGEXCH");
    for (auto& rec : r.recs)
        std::memset(rec.InstrumentID, 'A' + static_cast<int>(&rec - r.recs.data()) % 26, 81);
    for (auto& rec : r.recs) std::memset(rec.ExchangeID, 'L', 9);  // unterminated: read as 8 characters
    AddExchange("LLLLLLLL", "87654321");
    ASSERT_EQ(ext_->UnSubscribeForQuoteRspEx(r.data(), 45), 0);
    const std::vector<SZVFMsgField> msgs = TakeRequests();
    ASSERT_GT(msgs.size(), 3u);
    std::string items;
    for (size_t i = 0; i < msgs.size(); ++i) {
        const std::string text = msgs[i].Text;
        EXPECT_LE(text.size(), 1023u) << i;
        EXPECT_EQ(Field(msgs[i].Text, 2), "45");
        EXPECT_EQ(msgs[i].IsLast, i + 1 == msgs.size() ? 1 : 0);
        EXPECT_EQ(Field(msgs[i].Text, 13), i + 1 == msgs.size() ? "1" : "0");
        items += Field(msgs[i].Text, 8);
    }
    std::string want;
    for (int i = 0; i < 45; ++i)
        want += "87654321,$" + std::string(80, static_cast<char>('A' + i % 26)) + ";#;";
    EXPECT_EQ(items, want);  // every record, in order, none cut
}

TEST_F(ExtApiTest, NullArraysEntriesAndBadIdsAreRefusedWithALogLine) {
    LogIn();
    ASSERT_TRUE(g_APILog.IsOpen());
    SRecords r(3, "SHFE");
    EXPECT_EQ(ext_->SubscribeMarketDataEx(nullptr, 3), -1);
    EXPECT_TRUE(Logged("SubscribeMarketDataEx:$NULL|"));
    r.ptrs[1] = nullptr;
    EXPECT_EQ(ext_->SubscribeForQuoteRspEx(r.data(), 3), -1);
    EXPECT_TRUE(Logged("SubscribeForQuoteRspEx:$NULL|"));
    r.ptrs[1] = &r.recs[1];
    EXPECT_EQ(ext_->UnSubscribeMarketDataEx(r.data(), -1), -1);
    EXPECT_TRUE(Logged("UnSubscribeMarketDataEx:$negative count|"));
    std::strcpy(r.recs[2].InstrumentID, "cu|2401");
    EXPECT_EQ(ext_->SubscribeMarketDataEx(r.data(), 3), -1);
    EXPECT_TRUE(Logged("SubscribeMarketDataEx:$cu|2401|refused"));
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(dm_->GetMdExRequestedTable()->GetCount(), 0);
    EXPECT_EQ(dm_->GetQuoteExRequestedTable()->GetCount(), 0);
}

TEST_F(ExtApiTest, AFullQueueGivesOne) {
    LogIn();
    SZVFMsgField filler;
    ZeroMsg(&filler);
    while (Queue(kReqTradeQueue)->Push(&filler, 0)) {
    }
    SRecords r(1, "SHFE");
    EXPECT_EQ(ext_->SubscribeMarketDataEx(r.data(), 1), 1);  // waits 3 s for room
}

TEST_F(ExtApiTest, EMailLoginAlwaysRefusesAndQueuesNothing) {
    LogIn();
    CMdEMailLoginField rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.EMailAddress, "a@b.c");
    EXPECT_EQ(ext_->ReqZVEMailLogin(&rec, 5), -1);
    EXPECT_EQ(ext_->ReqZVEMailLogin(nullptr, 5), -1);
    for (int q : {kReqConnQueue, kReqTradeQueue, kRspTradeQueue, kRtnQueue}) {
        SZVFMsgField msg;
        EXPECT_FALSE(Queue(q)->Pop(&msg, 0));
    }
    SZVFMsgField msg;
    ext_->BuildEMailLoginMsg(&rec, 5, &msg);
    EXPECT_EQ(msg.MsgType, kMsgEMailLogin);
    EXPECT_EQ(msg.Serial, impl_->GetSerial());
    EXPECT_EQ(msg.RequestId, 5);
    EXPECT_EQ(msg.IsLast, 1);
    EXPECT_EQ(std::memcmp(msg.Record, &rec, sizeof(rec)), 0);
    EXPECT_STREQ(msg.RspInfo.ErrorText, "正确");
}

// ---- reply dispatch --------------------------------------------------------------------------

struct SExtCall {
    int slot;
    std::string instrument;  // "" for a null record
    int code;
    std::string text;
    int requestId;
    bool isLast;
};

struct CRecordingExtSpi : ZorvantaAPI::CMdExtEventSpi {
    std::vector<SExtCall> calls;
    void Record(int slot, CZVSpecificInstrumentField* r, CMdReplyInfoField* info, int id, bool last) {
        calls.push_back(
            {slot, r != nullptr ? r->InstrumentID : "", info->ErrorCode, info->ErrorText, id, last});
    }
    void OnRspSubMarketDataEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int id, bool l) override {
        Record(0, r, i, id, l);
    }
    void OnRspUnSubMarketDataEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int id,
                                bool l) override {
        Record(1, r, i, id, l);
    }
    void OnRspSubForQuoteRspEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int id, bool l) override {
        Record(2, r, i, id, l);
    }
    void OnRspUnSubForQuoteRspEx(CZVSpecificInstrumentField* r, CMdReplyInfoField* i, int id,
                                 bool l) override {
        Record(3, r, i, id, l);
    }
};

SZVFMsgField Reply(int type, const char* text, int continued = 0) {
    SZVFMsgField m;
    ZeroMsg(&m);
    m.MsgType = type;
    m.IsLast = 1;
    m.IsContinued = static_cast<uint8_t>(continued);
    std::snprintf(m.Text, sizeof(m.Text), "%s", text);
    return m;
}

// The replies go through the reply thread's own handling of a message of the instance, on a
// thread object that is not started (the test is the thread).
class ExtReplyTest : public ExtApiTest {
  protected:
    void Deliver(SZVFMsgField m) {
        m.Serial = impl_->GetSerial();
        replyThread_.HandleMessage(m);
    }
    void RegisterExtSpi() { ASSERT_NE(impl_->LoadExtMdApi(&spi_, 3), nullptr); }
    CMdRspTradeThread replyThread_{CMdApiMgr::GetInstance()};
    CRecordingExtSpi spi_;
};

TEST_F(ExtReplyTest, ARefusalReachesTheCallbackOfItsTypeWithTheServersCodeAndText) {
    RegisterExtSpi();
    const int types[] = {kMsgSubMarketEx, kMsgUnSubMarketEx, kMsgSubQuoteEx, kMsgUnSubQuoteEx};
    for (int slot = 0; slot < 4; ++slot) {
        SCOPED_TRACE(types[slot]);
        spi_.calls.clear();
        SZVFMsgField m = Reply(types[slot], "A| |0|N|1042|合约不存在|");
        m.RequestId = 40 + slot;
        Deliver(m);
        ASSERT_EQ(spi_.calls.size(), 1u);
        EXPECT_EQ(spi_.calls[0].slot, slot);
        EXPECT_EQ(spi_.calls[0].instrument, "");
        EXPECT_EQ(spi_.calls[0].code, 1042);
        EXPECT_EQ(spi_.calls[0].text, "合约不存在");
        EXPECT_EQ(spi_.calls[0].requestId, 40 + slot);
        EXPECT_TRUE(spi_.calls[0].isLast);
    }
    spi_.calls.clear();
    Deliver(Reply(kMsgSubMarketEx, ("A| |0|N|-7|" + std::string(600, 'x') + "|").c_str()));
    ASSERT_EQ(spi_.calls.size(), 1u);
    EXPECT_EQ(spi_.calls[0].code, -7);
    EXPECT_EQ(spi_.calls[0].text.size(), 255u);
}

TEST_F(ExtReplyTest, OtherAnswersGoToTheResultNotification) {
    // No extension callback object yet: a refusal and a result pass without a callback.
    Deliver(Reply(kMsgSubMarketEx, "A| |0|N|1|x|"));
    Deliver(Reply(kMsgSubQuoteEx, "A| |0|N|1|x|", 1));
    RegisterExtSpi();
    EXPECT_TRUE(spi_.calls.empty());

    // A refusal after rows were fetched, with nothing in the result set: one failure callback.
    Deliver(Reply(kMsgSubQuoteEx, "A| |0|N|1|x|", 1));
    ASSERT_EQ(spi_.calls.size(), 1u);
    EXPECT_EQ(spi_.calls[0].slot, 2);
    EXPECT_EQ(spi_.calls[0].code, 1);
    EXPECT_EQ(spi_.calls[0].text, "操作失败");

    // Two result rows: one callback each, the last marked.
    SRecords r(2, "SHFE");
    for (auto& rec : r.recs) dm_->GetMdExResultTable()->Add(&rec);
    spi_.calls.clear();
    Deliver(Reply(kMsgSubMarketEx, "A| |0|Y|2|", 1));
    ASSERT_EQ(spi_.calls.size(), 2u);
    EXPECT_EQ(spi_.calls[0].instrument, "cu2400");
    EXPECT_EQ(spi_.calls[0].text, "正确");
    EXPECT_FALSE(spi_.calls[0].isLast);
    EXPECT_EQ(spi_.calls[1].instrument, "cu2401");
    EXPECT_TRUE(spi_.calls[1].isLast);

    // A transport failure of the request thread: its code and text, a null record.
    spi_.calls.clear();
    SZVFMsgField m = Reply(kMsgUnSubMarketEx, "");
    m.RspInfo.ErrorCode = -3004;
    std::strcpy(m.RspInfo.ErrorText, "[ZVF]send failed");
    Deliver(m);
    ASSERT_EQ(spi_.calls.size(), 1u);
    EXPECT_EQ(spi_.calls[0].slot, 1);
    EXPECT_EQ(spi_.calls[0].code, -3004);

    // A refusal of a plain subscription is none of the extension callbacks' business.
    spi_.calls.clear();
    Deliver(Reply(kMsgSubMarket, "A| |0|N|1|x|"));
    EXPECT_TRUE(spi_.calls.empty());
}

}  // namespace

namespace {

TEST_F(ExtApiTest, LoadExtMdApiHandsOutAWorkingExtensionObject) {
    struct SNoCallbacks : ZorvantaAPI::CMdExtEventSpi {
    } spi;
    ZorvantaAPI::CZVYorMdApi* api = impl_->LoadExtMdApi(&spi, 3);
    ASSERT_NE(api, nullptr);
    SRecords r(1, "SHFE");
    EXPECT_EQ(api->SubscribeMarketDataEx(r.data(), 1), -1);  // not logged in yet
    LogIn();
    EXPECT_EQ(api->SubscribeForQuoteRspEx(r.data(), 1), 0);
    const std::vector<SZVFMsgField> msgs = TakeRequests();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].MsgType, kMsgSubQuoteEx);
    EXPECT_EQ(std::string(msgs[0].Text), "R||1|5459|9999|other#ZVF|u1|pw|sfe,$cu2400;#;|-2|0|0|1|1|0|");
    EXPECT_EQ(api->ReqZVEMailLogin(nullptr, 1), -1);
    // The object belongs to the instance and ends with it.
}

}  // namespace
