// The synchronisation queries after a login against a scripted front behind
// the send seam: the front query settling it, the full sequence, each query
// failing in turn, unknown alternate codes, clock shifts over midnight, the
// instrument rules and bounded row counts.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "mdapi/data/login_sync.h"
#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/sync_text.h"
#include "support/util/safe_string.h"
#include "tests/mdapi/sync_fake_front.h"

namespace {

using synctest::CFakeFront;
using synctest::SScript;

// A row answer with its data fields from field 3 on: "A| |0|<f3>|<f4>|...".
std::string Row(const std::vector<std::string>& data) {
    // The literal fills fields 0 to 2 of a line split at '|', so data[0] lands in field 3. {"SHF",
    // "sfe", "15"} becomes "A| |0|SHF|sfe|15|", with the offset in field 5.
    std::string s = "A| |0|";
    for (const auto& d : data) s += d + "|";
    return s;
}
// A row answer with the numbered fields given (others empty).
std::string RowAt(const std::map<int, std::string>& fields) {
    // The map is ordered, so its last key is the highest field number. It must not be empty,
    // because rbegin() of an empty map may not be dereferenced.
    const int last = fields.rbegin()->first;
    std::string s = "A| |0|";
    // Gaps are written as empty fields so that later values keep their position: {3: "SC", 5:
    // "rb2405"} gives "A| |0|SC||rb2405|". A key below 3 would be dropped without notice.
    for (int i = 3; i <= last; ++i) {
        auto it = fields.find(i);
        s += (it != fields.end() ? it->second : std::string()) + "|";
    }
    return s;
}

// Each test runs on a new fixture, so the scripts, the recorded lines and the manager's tables
// start empty. A test scripts the front first and then runs the queries on dm, which reach the
// front through the send seam rather than by a direct reference.
class SyncTest : public ::testing::Test {
  protected:
    SyncTest() {
        SMdLoginInfoField li;
        std::memset(&li, 0, sizeof(li));
        SafeCopy(li.BrokerId, "9999", 10);
        SafeCopy(li.ProductText, "other#ZVF", 32);
        SafeCopy(li.UserId, "u1", 15);
        SafeCopy(li.Password, "pw", 40);
        // These values are repeated in the lines sent, which the tests compare literally as
        // "9999|other#ZVF|u1|pw|".
        dm.SetLoginInfo(&li);
    }
    static SMdInstanceInfoField Info() {
        SMdInstanceInfoField info;
        std::memset(&info, 0, sizeof(info));
        info.Serial = 1;
        // The pool id is the connection number handed to the sender; the tests find it again in
        // front.lastConn.
        info.PoolId = 5;
        return info;
    }
    // A front that refuses 6250 and answers the rest of the sequence.
    void ScriptFullSequence() {
        // This refusal has code 0 and still does not end the synchronisation: it is what makes it
        // go on to the separate queries below.
        front.Set(6250, CFakeFront::Line("A| |0|N|0| |"));
        // Split at '|', the hash text is field 8 and the parameter list field 9. The key stands
        // twice with opposite values, to show which one wins.
        front.Set(9901, CFakeFront::Line("A| |0|Y|0| | | |hashtext|PA5457=NO,PA5457=YES|"));
        front.Set(
            6038,
            CFakeFront::Yes(
                {Row({"SC", "SHFE name", "sfe", "SHF", "1"}), Row({"DC", "DCE name", "dce", "DCX", "1"}),
                 Row({"ZC", "CZCE name", "czce", "CZC", "1"}), Row({"CF", "CFFEX name", "cffex", "CFX", "1"}),
                 Row({"GF", "GFEX name", "gfex", "GFX", "1"}), Row({"SS", "SSE name", "sse", "SSX", "0"}),
                 Row({"SZ", "SZSE name", "szse", "SZX", "1"}), Row({"XX", "other", "nyse", "NYX", "1"})}));
        // Field 4, the row count in other heads, holds the trading day here, and field 9 the time.
        // No rows are fetched for this answer.
        front.Set(6030, CFakeFront::Line("A| |0|Y|20260105| | | | |23:59:50|"));
        // The offsets are seconds added to the 6030 time: 23:59:50 plus 15 is 00:00:05, minus 3600
        // is 22:59:50. The unknown code stands second, so a loop that stopped there would lose the
        // GFEX and CZCE clocks.
        front.Set(6037, CFakeFront::Yes({Row({"SHF", "sfe", "15"}), Row({"NOPE", "x", "0"}),
                                         Row({"GFX", "gfex", "-3600"}), Row({"CZC", "czce", "0"})}));
        // Rows name a market, not an exchange, so the exchange table from 6038 has to be filled
        // before this list is read: "SC" becomes "SHFE", while "QQ" has no entry and its row is
        // dropped.
        front.Set(6168,
                  CFakeFront::Yes({RowAt({{3, "SC"}, {5, "rb2405"}, {6, "rebar"}, {7, "10"}, {20, "1.5"}}),
                                   RowAt({{3, "QQ"}, {5, "lost"}, {6, "no exchange"}})}));
        front.Set(6105, CFakeFront::Yes({RowAt({{3, "SZ"}, {6, "159915"}, {7, "etf"}, {14, "0.001"}})}));
        // Four rows for four instrument classes. They also cover both forms of the delivery month,
        // "202406" and "2409", and an underlying code that is given in field 13 or has to come
        // from the id.
        front.Set(6018, CFakeFront::Yes(
                            {RowAt({{3, "ZC"}, {5, "SR2405"}, {6, "sugar"}, {22, "0"}}),
                             RowAt({{3, "SZ"}, {5, "90000001"}, {10, "202406"}, {13, "159915"}, {22, "1"}}),
                             RowAt({{3, "DC"},
                                    {5, "m2409-C-3000"},
                                    {7, "10"},
                                    {10, "2409"},
                                    {11, "4"},
                                    {15, "0.5"},
                                    {21, "Y"},
                                    {22, "1"},
                                    {25, "2.5"},
                                    {26, "3.5"},
                                    {27, "20240101"},
                                    {28, "20240102"},
                                    {29, "t29"},
                                    {32, "32"},
                                    {33, "33"},
                                    {34, "34"},
                                    {35, "20240103"},
                                    {36, "20240104"},
                                    {46, "4.5"}}),
                             RowAt({{3, "CF"}, {5, "IO2406-C-3500"}, {10, "2406"}, {22, "1"}})}));
    }
    SZVFExchangeInfoField Exchange(const char* market) {
        SZVFExchangeInfoField q, out;
        std::memset(&q, 0, sizeof(q));
        std::memset(&out, 0, sizeof(out));
        SafeCopy(q.MarketCode, market, 8);
        // A miss is reported but does not stop the test. The record was zeroed above so that the
        // caller's comparisons never read uninitialised memory.
        EXPECT_TRUE(dm.GetExchangeTable()->FindCopy(&q, &out)) << market;
        return out;
    }
    bool HasExchange(const char* market) {
        SZVFExchangeInfoField q, out;
        std::memset(&q, 0, sizeof(q));
        SafeCopy(q.MarketCode, market, 8);
        return dm.GetExchangeTable()->FindCopy(&q, &out);
    }
    bool Instrument(const char* exchange, const char* id, SZVFInstrInfoField* out) {
        // Exchange and instrument id together form the key. The caller has to check the result
        // before reading out, which is why the tests use ASSERT_TRUE when they go on to its
        // fields.
        SZVFInstrInfoField q;
        std::memset(&q, 0, sizeof(q));
        SafeCopy(q.ExchangeID, exchange, 8);
        SafeCopy(q.InstrumentID, id, 80);
        return dm.GetInstrumentTable()->FindCopy(&q, out);
    }

    // Declared before dm, so the fake sender is installed before the manager is built and stays
    // until after the manager is destroyed.
    CFakeFront front;
    CMdDataMgr dm{nullptr, Info()};
};

TEST_F(SyncTest, FrontQuerySettlesTheSynchronisation) {
    // These rows carry exchange, market, alternate code and offset at once, which 6038 and 6037
    // deliver separately. The parameter list is field 7 of this head, against field 9 in the
    // answer to 9901.
    front.Set(6250, CFakeFront::Yes({Row({"sfe", "SC", "SHF", "15"}), Row({"shfe2", "S2", "S2X", "60"}),
                                     Row({"gfex", "GF", "GFX", "-60"})},
                                    " | |PA5457=YES|"));
    CMdReplyInfoField info{};
    EXPECT_EQ(MdRunLoginSync(&dm, "20260105", "23:59:50", &info), 0);
    EXPECT_EQ(front.Heads(), std::vector<int>({6250}));
    EXPECT_EQ(front.lastConn, 5);
    EXPECT_EQ(front.Sent()[0], "R||0|6250|9999|other#ZVF|u1|pw|");
    // A row is asked for with the same line but 0 as its function number. It names no row, so the
    // front has to keep count, and no other head may come between a head and its rows.
    EXPECT_EQ(front.Sent()[1], "R||0|0|9999|other#ZVF|u1|pw|");
    EXPECT_EQ(front.RowLinesSent(), 3u);
    EXPECT_EQ(dm.GetPA5457Flag(), 1);

    SMdTradingTimesField t;
    dm.GetTradingTimes(&t);
    EXPECT_STREQ(t.TradingDay, "20260105");
    EXPECT_STREQ(t.LoginTime, "23:59:50");
    EXPECT_STREQ(t.ShfeTime, "00:00:05");  // over midnight
    EXPECT_STREQ(t.GfexTime, "23:58:50");
    // An exchange without a row keeps an empty clock; it does not fall back to the login time.
    EXPECT_STREQ(t.DceTime, "");
    EXPECT_STREQ(Exchange("SC").ExchangeID, "SHFE");
    EXPECT_STREQ(Exchange("S2").ExchangeID, "@");  // stored although the dictionary lacks it
    EXPECT_STREQ(Exchange("S2").AltCode, "S2X");
    EXPECT_EQ(dm.GetInstrumentTable()->GetCount(), 0);
}

TEST_F(SyncTest, FrontQueryWithNoRowsCompletes) {
    // Acceptance alone settles the synchronisation, even with no rows. Falling through to the
    // other queries would show up as more heads. The null reply info is accepted too.
    front.Set(6250, CFakeFront::Line("A| |0|Y|0|"));
    EXPECT_EQ(MdRunLoginSync(&dm, "20260105", "09:00:00", nullptr), 0);
    EXPECT_EQ(front.Heads(), std::vector<int>({6250}));
    EXPECT_EQ(front.RowLinesSent(), 0u);
    EXPECT_EQ(dm.GetExchangeTable()->GetCount(), 0);
}

TEST_F(SyncTest, FullSequenceFillsTablesAndClocks) {
    ScriptFullSequence();
    CMdReplyInfoField info{};
    // Day and time differ from those in the 6030 answer, so the checks below can tell whether that
    // answer replaced them.
    EXPECT_EQ(MdRunLoginSync(&dm, "20260101", "08:00:00", &info), 0);
    EXPECT_EQ(info.ErrorCode, 0);
    EXPECT_EQ(front.Heads(), std::vector<int>({6250, 9901, 6038, 6030, 6037, 6168, 6105, 6018}));
    // The 6018 head is followed by its four row lines, which puts it fifth from the end.
    EXPECT_EQ(front.Sent()[front.Sent().size() - 5], "R||0|6018|9999|other#ZVF|u1|pw||||a||||");

    EXPECT_EQ(dm.GetPA5457Flag(), 0);  // the first value of a key counts
    EXPECT_EQ(dm.GetServerHash(), HashText("hashtext"));
    // Exchanges: only the eight known codes with flag 1.
    EXPECT_FALSE(HasExchange("SS"));
    EXPECT_FALSE(HasExchange("XX"));
    EXPECT_STREQ(Exchange("SZ").ExchangeID, "SZSE");
    EXPECT_STREQ(Exchange("SC").ExchangeName, "SHFE name");
    // Times: 6030 sets day and login time; an unknown alternate code is skipped and the
    // following rows still count, GFEX included.
    SMdTradingTimesField t;
    dm.GetTradingTimes(&t);
    EXPECT_STREQ(t.TradingDay, "20260105");
    EXPECT_STREQ(t.LoginTime, "23:59:50");
    EXPECT_STREQ(t.ShfeTime, "00:00:05");
    EXPECT_STREQ(t.GfexTime, "22:59:50");
    EXPECT_STREQ(t.CzceTime, "23:59:50");
    // Rows that are later dropped count as well: the front hands them out in turn, so they must be
    // fetched to reach the ones behind them.
    EXPECT_EQ(front.RowLinesSent(), 8u + 4u + 2u + 1u + 4u);

    SZVFInstrInfoField r;
    ASSERT_TRUE(Instrument("SHFE", "rb2405", &r));
    EXPECT_STREQ(r.InstrumentName, "rebar");
    EXPECT_STREQ(r.ExchInstrCode, "rb2405");
    EXPECT_STREQ(r.MarketCode, "SC");
    EXPECT_EQ(r.Number7, 10);
    EXPECT_DOUBLE_EQ(r.PriceValue, 1.5);
    EXPECT_FALSE(Instrument("", "lost", &r));  // no exchange of market QQ
    ASSERT_TRUE(Instrument("SZSE", "159915", &r));
    EXPECT_EQ(r.InstrClass, '3');
    // Field 7 of a 6105 row is the name ("etf"), so this number cannot be read from there as it is
    // for 6168 rows; 1 is expected instead.
    EXPECT_EQ(r.Number7, 1);
    EXPECT_STREQ(r.ExchInstrCode, "");

    ASSERT_TRUE(Instrument("CZCE", "SR2405", &r));
    EXPECT_EQ(r.InstrClass, '1');
    // The CZCE code loses the first digit of the year: SR2405 becomes SR405. For the SHFE and DCE
    // rows the code equals the id.
    EXPECT_STREQ(r.ExchInstrCode, "SR405");
    EXPECT_STREQ(r.UnderlyingCode, "");
    // Compared as three bytes, without relying on a terminator behind them.
    EXPECT_EQ(std::memcmp(r.Flags, "121", 3), 0);
    ASSERT_TRUE(Instrument("SZSE", "90000001", &r));
    EXPECT_EQ(r.InstrClass, '9');
    EXPECT_EQ(r.DeliveryYear, 2024);
    EXPECT_EQ(r.DeliveryMonth, 6);
    EXPECT_STREQ(r.UnderlyingCode, "159915");
    ASSERT_TRUE(Instrument("DCE", "m2409-C-3000", &r));
    EXPECT_EQ(r.InstrClass, '2');
    // A four-digit month is taken as belonging to the 2000s: "2409" gives 2024 and 9, just as
    // "202406" gives 2024 and 6.
    EXPECT_EQ(r.DeliveryYear, 2024);
    EXPECT_EQ(r.DeliveryMonth, 9);
    // Field 13 is empty in this row, so the code is the part of the id before the first '-'.
    EXPECT_STREQ(r.UnderlyingCode, "m2409");
    EXPECT_STREQ(r.ExchInstrCode, "m2409-C-3000");
    EXPECT_STREQ(r.Text29, "t29");
    // The array does not follow field order: it takes fields 33, 34, 11 and 32. The distinct
    // values in the row reveal a swapped pair.
    EXPECT_EQ(r.Numbers[0], 33);
    EXPECT_EQ(r.Numbers[1], 34);
    EXPECT_EQ(r.Numbers[2], 4);
    EXPECT_EQ(r.Numbers[3], 32);
    EXPECT_EQ(r.Number7, 10);
    EXPECT_DOUBLE_EQ(r.PriceValue, 0.5);
    EXPECT_EQ(r.Flag21, 'Y');
    EXPECT_DOUBLE_EQ(r.Values[0], 2.5);
    EXPECT_DOUBLE_EQ(r.Values[1], 4.5);
    EXPECT_DOUBLE_EQ(r.Value26, 3.5);
    EXPECT_STREQ(r.Dates[0], "20240101");
    EXPECT_STREQ(r.MoreDates[1], "20240104");
    ASSERT_TRUE(Instrument("CFFEX", "IO2406-C-3500", &r));
    // All three rows with "1" in field 22 get different classes: '9' at SZSE, '2' at DCE and '6'
    // at CFFEX.
    EXPECT_EQ(r.InstrClass, '6');
}

// Each query of the sequence failing in turn, by a refusal (with a code, with a blank code,
// with a flag that is neither "Y" nor "N") or by a transport failure.
TEST_F(SyncTest, EachQueryFailingInTurn) {
    struct SCase {
        int function;
        const char* text;
    };
    // 6250 and 6168 are left out because their refusal lets the synchronisation continue. 6030 and
    // 6037 share one failure text.
    const SCase cases[] = {{9901, kSyncFailParams},      {6038, kSyncFailExchanges},
                           {6030, kSyncFailTimes},       {6037, kSyncFailTimes},
                           {6105, kSyncFailInstruments}, {6018, kSyncFailInstruments}};
    struct SFailure {
        const char* head;  // nullptr: transport failure -2
        int expected;
    };
    // A blank or zero code is turned into 1, since returning 0 for a refused query would read as
    // success. A transport code is passed on unchanged.
    const SFailure failures[] = {{"A| |0|N|1042|refused|", 1042},
                                 {"A| |0|N| |blank code|", 1},
                                 {"A| |0|N|0|zero code|", 1},
                                 {"A| |0|?|0|", 1},
                                 {nullptr, -2}};
    for (const SCase& c : cases) {
        for (const SFailure& f : failures) {
            SCOPED_TRACE(testing::Message() << c.function << " " << (f.head ? f.head : "transport"));
            // A new manager for each round keeps tables and flags filled by an earlier round from
            // hiding a failure.
            CMdDataMgr fresh(nullptr, Info());
            SMdLoginInfoField li;
            dm.GetLoginInfo(&li);
            fresh.SetLoginInfo(&li);
            // Restores the script that the previous round replaced. It has to run before the
            // failing one is set, or it would overwrite it.
            ScriptFullSequence();
            SScript s = f.head != nullptr ? CFakeFront::Line(f.head) : SScript{};
            if (f.head == nullptr) s.headFailure = -2;
            front.Set(c.function, s);
            CMdReplyInfoField info{};
            EXPECT_EQ(MdRunLoginSync(&fresh, "20260101", "08:00:00", &info), f.expected);
            // The reply info holds 1 whatever the cause; the specific code is found only in the
            // return value.
            EXPECT_EQ(info.ErrorCode, 1);
            EXPECT_STREQ(info.ErrorText, c.text);
            // The front is shared by the rounds and its record keeps growing, so only the last
            // head says anything about this round.
            const std::vector<int> heads = front.Heads();
            EXPECT_EQ(heads.back(), c.function);  // nothing asked after the failure
        }
    }
}

TEST_F(SyncTest, RefusedFuturesListGoesOn) {
    ScriptFullSequence();
    front.Set(6168, CFakeFront::Line("A| |0|N|7|no futures|"));
    EXPECT_EQ(MdRunLoginSync(&dm, "20260101", "08:00:00", nullptr), 0);
    SZVFInstrInfoField r;
    // This id occurs in the 6168 rows alone, while 159915 comes from 6105 and shows that the later
    // lists were still asked.
    EXPECT_FALSE(Instrument("SHFE", "rb2405", &r));
    EXPECT_TRUE(Instrument("SZSE", "159915", &r));
}

TEST_F(SyncTest, RowFailureStopsAndKeepsEarlierRows) {
    ScriptFullSequence();
    SScript s = CFakeFront::Yes({Row({"SC", "n", "sfe", "SHF", "1"}), Row({"DC", "n", "dce", "DCX", "1"}),
                                 Row({"ZC", "n", "czce", "CZC", "1"})});
    // The index counts from 0, so the row of "DC" fails. The code -3 differs from the script's
    // default of -2, which proves that the row's own code is returned.
    s.rowFailureAt = 1;
    s.rowFailureCode = -3;
    front.Set(6038, s);
    CMdReplyInfoField info{};
    EXPECT_EQ(MdRunLoginSync(&dm, "20260101", "08:00:00", &info), -3);
    EXPECT_STREQ(info.ErrorText, kSyncFailExchanges);
    // Rows are stored as they arrive and are not taken back when a later one fails.
    EXPECT_TRUE(HasExchange("SC"));
    EXPECT_FALSE(HasExchange("DC"));
    EXPECT_FALSE(HasExchange("ZC"));
}

// A second synchronisation after a first full one, with SHFE now under SH and CZCE gone: when it
// succeeds its lists replace the old ones (on the front-query path the exchanges only); when it
// fails nothing is removed.
TEST_F(SyncTest, ASecondSynchronisationReplacesWhatItLists) {
    struct SCase {
        const char* name;
        bool frontQuery;      // the second one settles with the front query
        bool failOptions;     // the second one fails at the option list
        bool cutFrontQuery;   // its front query fails after a row naming CZCE as ZC
        bool oldExchanges;    // SC and ZC still there afterwards
        bool oldInstruments;  // SR2405 and 159915 of the first one still there
    };
    const SCase cases[] = {{"full", false, false, false, false, false},
                           {"front query", true, false, false, false, true},
                           {"failed", false, true, false, true, true},
                           {"front query cut, then full", false, false, true, false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMdDataMgr fresh(nullptr, Info());
        SMdLoginInfoField li;
        dm.GetLoginInfo(&li);
        fresh.SetLoginInfo(&li);
        ScriptFullSequence();
        ASSERT_EQ(MdRunLoginSync(&fresh, "20260101", "08:00:00", nullptr), 0);

        front.Set(6250, c.frontQuery ? CFakeFront::Yes(
                                           {Row({"sfe", "SH", "SHF", "0"}), Row({"dce", "DC", "DCX", "0"})})
                                     : CFakeFront::Line("A| |0|N|0| |"));
        if (c.cutFrontQuery) {
            SScript cut = CFakeFront::Yes({Row({"czce", "ZC", "CZC", "0"}), Row({"sfe", "SH", "SHF", "0"})});
            cut.rowFailureAt = 1;
            cut.rowFailureCode = -3;
            front.Set(6250, cut);
        }
        front.Set(6038, CFakeFront::Yes({Row({"SH", "SHFE name", "sfe", "SHF", "1"}),
                                         Row({"DC", "DCE name", "dce", "DCX", "1"})}));
        front.Set(6037, CFakeFront::Yes({Row({"SHF", "sfe", "15"})}));
        // rb2405 under the new code; cu2405 under the code SHFE had before, which this front no
        // longer lists.
        front.Set(6168, CFakeFront::Yes({RowAt({{3, "SH"}, {5, "rb2405"}, {6, "rebar"}}),
                                         RowAt({{3, "SC"}, {5, "cu2405"}, {6, "copper"}})}));
        front.Set(6105, CFakeFront::Yes({}));
        front.Set(6018, c.failOptions ? CFakeFront::Line("A| |0|N|9|no options|")
                                      : CFakeFront::Yes({RowAt({{3, "ZC"}, {5, "SR2405"}, {22, "0"}})}));
        CMdReplyInfoField info{};
        EXPECT_EQ(MdRunLoginSync(&fresh, "20260102", "08:00:00", &info), c.failOptions ? 9 : 0);

        auto has = [&](const char* market) {
            SZVFExchangeInfoField q{}, out;
            SafeCopy(q.MarketCode, market, 8);
            return fresh.GetExchangeTable()->FindCopy(&q, &out);
        };
        auto instrument = [&](const char* exchange, const char* id, SZVFInstrInfoField* out) {
            SZVFInstrInfoField q{};
            SafeCopy(q.ExchangeID, exchange, 8);
            SafeCopy(q.InstrumentID, id, 80);
            return fresh.GetInstrumentTable()->FindCopy(&q, out);
        };
        EXPECT_TRUE(has("SH"));
        EXPECT_TRUE(has("DC"));
        EXPECT_EQ(has("SC"), c.oldExchanges);
        EXPECT_EQ(has("ZC"), c.oldExchanges);
        EXPECT_EQ(has("SZ"), c.oldExchanges);
        SZVFExchangeInfoField key{}, shfe{};
        SafeCopy(key.ExchangeID, "SHFE", 8);
        ASSERT_TRUE(fresh.GetExchangeTable()->FindByExchangeIdCopy(&key, &shfe));
        EXPECT_STREQ(shfe.MarketCode, c.oldExchanges ? "SC" : "SH");  // SC sorts first while it is there

        SZVFInstrInfoField r;
        ASSERT_TRUE(instrument("SHFE", "rb2405", &r));
        EXPECT_STREQ(r.MarketCode, c.frontQuery ? "SC" : "SH");  // the front query lists no instruments
        EXPECT_FALSE(instrument("SHFE", "cu2405", &r));          // a market the new list lacks
        EXPECT_EQ(instrument("CZCE", "SR2405", &r), c.oldInstruments);
        EXPECT_EQ(instrument("SZSE", "159915", &r), c.oldInstruments);
    }
}

TEST_F(SyncTest, RowCountsAreBounded) {
    // A negative count fetches nothing; a count beyond the cap fetches the cap.
    front.Set(6250, CFakeFront::Line("A| |0|Y|-4|"));
    EXPECT_EQ(dm.QueryFront("20260101", "08:00:00"), 0);
    EXPECT_EQ(front.RowLinesSent(), 0u);
    // One row is enough, because the fake front repeats its last row for as long as it is asked.
    SScript huge = CFakeFront::Line("A| |0|Y|2000000000|");
    huge.rows = {Row({"sfe", "SC", "SHF", "0"})};
    front.Set(6250, huge);
    EXPECT_EQ(dm.QueryFront("20260101", "08:00:00"), 0);
    // The negative count before sent no row lines, so this total belongs to the second query
    // alone.
    EXPECT_EQ(front.RowLinesSent(), static_cast<size_t>(mdproto::kMaxExchangeRows));
}

TEST_F(SyncTest, ServerParamsFlag) {
    struct SCase {
        const char* list;
        int32_t before;
        int32_t flag;
    };
    // The start value is the opposite of the expected one, so a flag left untouched is noticed.
    // The blank list is the exception: it must leave the 1 as it is. The key has to match whole
    // and the value in upper case, and text after a second '=' is ignored. A list without a usable
    // entry clears the flag.
    const SCase cases[] = {
        {"PA5457=YES", 0, 1},   {"A=1,PA5457=YES,B=2", 0, 1}, {"PA5457=NO,PA5457=YES", 1, 0},
        {"PA5457=YES=X", 0, 1}, {"XPA5457=YES", 1, 0},        {" ", 1, 1},
        {"PA5457", 1, 0},       {"PA5457=yes", 1, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.list);
        dm.SetPA5457Flag(c.before);
        front.Set(9901, CFakeFront::Line(std::string("A| |0|Y|0| | | |abc|") + c.list + "|"));
        EXPECT_EQ(dm.QueryParams(), 0);
        EXPECT_EQ(dm.GetPA5457Flag(), c.flag);
        // The hash text is "abc" in each case, so the result must not vary with the list.
        EXPECT_EQ(dm.GetServerHash(), 1677554);
    }
}

}  // namespace
