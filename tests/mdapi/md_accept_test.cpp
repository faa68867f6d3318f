// Freshness of market-data and for-quote records: trading day, feed number,
// later and earlier times with the 21-hour wrap, milliseconds, volume and book.
#include <gtest/gtest.h>

#include <cstring>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/text_fields.h"
#include "support/util/safe_string.h"

namespace {

SMdInstanceInfoField Info() {
    SMdInstanceInfoField info;
    std::memset(&info, 0, sizeof(info));
    info.Serial = 1;
    return info;
}

// Builds a record with both sides of book level 1 filled and the level 5 prices set to the
// no-value price. The whole record is zeroed first, so bytes the test does not set, such as those
// after a short text, are equal when records are compared with memcmp.
SZVFMarketDataField Md(const char* day, int feed, const char* time, int ms, int volume) {
    SZVFMarketDataField r;
    std::memset(&r, 0, sizeof(r));
    SafeCopy(r.TradingDay, day, 8);
    SafeCopy(r.InstrumentID, "rb2405", 80);
    SafeCopy(r.ExchangeID, "SHFE", 8);
    SafeCopy(r.UpdateTime, time, 8);
    r.UpdateMillisec = ms;
    r.Volume = volume;
    r.FeedNumber = feed;
    r.BidPrice1 = 100.0;
    r.AskPrice1 = 101.0;
    r.BidVolume1 = 5;
    r.AskVolume1 = 6;
    r.BidPrice5 = r.AskPrice5 = kNoPrice;
    return r;
}

class AcceptTest : public ::testing::Test {
  protected:
    // Records are checked against this trading day, so it has to be set before the first one is
    // offered.
    AcceptTest() { dm.SetTradingDayAndLoginTime("20260105", "09:00:00"); }
    CMdDataMgr dm{nullptr, Info()};
};

TEST_F(AcceptTest, DepthFreshnessTable) {
    // Stored record (feed 1), then the incoming one; the result of the incoming one.
    struct SCase {
        const char* name;
        const char* storedTime;
        int storedMs, storedVolume;
        const char* day;
        int feed;
        const char* time;
        int ms, volume;
        double bidChange;  // added to BidPrice1 of the incoming record
        bool accepted;
    };
    // The rows follow the order in which the rules decide: trading day, same feed, time,
    // milliseconds, volume, book. A time gap of 21 hours or more is read as a crossing of
    // midnight: from 23:59:58 to 00:00:01 is 23:59:57 backwards, hence newer, while from 01:00:00
    // to 22:00:00 is exactly 21 hours forwards, hence older. At equal times, milliseconds that
    // differ settle it, so 0 against 300 is refused even with volume 99 against 10. With equal
    // milliseconds of 0 more volume wins, less volume loses whatever the book says, and equal
    // volume leaves the decision to the book.
    const SCase cases[] = {
        {"other trading day", "10:00:00", 0, 10, "20260104", 1, "10:00:01", 0, 11, 0, false},
        {"same feed, earlier time", "10:00:05", 0, 10, "20260105", 1, "10:00:01", 0, 9, 0, true},
        {"later", "10:00:00", 0, 10, "20260105", 2, "10:00:01", 0, 10, 0, true},
        {"earlier", "10:00:01", 0, 10, "20260105", 2, "10:00:00", 0, 10, 0, false},
        {"first after midnight", "23:59:58", 0, 10, "20260105", 2, "00:00:01", 0, 10, 0, true},
        {"late from before midnight", "00:00:01", 0, 10, "20260105", 2, "23:59:58", 0, 10, 0, false},
        {"20 hours later", "01:00:00", 0, 10, "20260105", 2, "21:00:00", 0, 10, 0, true},
        {"20 hours earlier", "21:00:00", 0, 10, "20260105", 2, "01:00:00", 0, 10, 0, false},
        {"21 hours later", "01:00:00", 0, 10, "20260105", 2, "22:00:00", 0, 10, 0, false},
        {"21 hours earlier", "22:00:00", 0, 10, "20260105", 2, "01:00:00", 0, 10, 0, true},
        {"equal, more ms", "10:00:00", 400, 10, "20260105", 2, "10:00:00", 500, 10, 0, true},
        {"equal, fewer ms", "10:00:00", 500, 10, "20260105", 2, "10:00:00", 400, 10, 0, false},
        {"equal, ms 0 against 300", "10:00:00", 300, 10, "20260105", 2, "10:00:00", 0, 99, 0, false},
        {"equal, ms 0, more volume", "10:00:00", 0, 10, "20260105", 2, "10:00:00", 0, 11, 0, true},
        {"equal, ms 0, less volume", "10:00:00", 0, 10, "20260105", 2, "10:00:00", 0, 9, 1.0, false},
        {"equal, book price moved", "10:00:00", 0, 10, "20260105", 2, "10:00:00", 0, 10, 0.00002, true},
        {"equal, book within 1e-5", "10:00:00", 0, 10, "20260105", 2, "10:00:00", 0, 10, 0.000005, false},
        {"equal, same book", "10:00:00", 0, 10, "20260105", 2, "10:00:00", 0, 10, 0, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the clearing, the record left by the previous row would decide whether this
        // row's stored record is accepted. The trading day set in the constructor outlasts it.
        dm.ClearMarketTables();
        SZVFMarketDataField s = Md("20260105", 1, c.storedTime, c.storedMs, c.storedVolume);
        ASSERT_TRUE(dm.AcceptDepthMarketData(&s));
        SZVFMarketDataField r = Md(c.day, c.feed, c.time, c.ms, c.volume);
        // BidPrice1 starts at 100.0 in both records, so the change is the whole difference:
        // 0.00002 lies above the 1e-5 tolerance and 0.000005 below it.
        r.BidPrice1 += c.bidChange;
        EXPECT_EQ(dm.AcceptDepthMarketData(&r), c.accepted);
        // An accepted record becomes the stored one; a refused one changes nothing.
        SZVFMarketDataField stored;
        // The lookup goes by the key fields of the incoming record. It finds the stored one in the
        // row with the other trading day too, so the day is not part of the key.
        ASSERT_TRUE(dm.GetDepthTable()->FindCopy(&r, &stored));
        EXPECT_EQ(std::memcmp(&stored, c.accepted ? &r : &s, sizeof(stored)), 0);
    }
}

// The day is checked even when there is no stored record to compare with, and a refused record
// must not create an entry. A null record is refused as well.
TEST_F(AcceptTest, OtherTradingDayRefusedWithoutStoredRecord) {
    SZVFMarketDataField r = Md("20260104", 1, "10:00:00", 0, 1);
    EXPECT_FALSE(dm.AcceptDepthMarketData(&r));
    EXPECT_EQ(dm.GetDepthTable()->GetCount(), 0);
    SZVFMarketDataField ok = Md("20260105", 1, "10:00:00", 0, 1);
    EXPECT_TRUE(dm.AcceptDepthMarketData(&ok));
    EXPECT_FALSE(dm.AcceptDepthMarketData(nullptr));
}

TEST(BookChanged, Rules) {
    SZVFMarketDataField s = Md("20260105", 1, "10:00:00", 0, 10);
    SZVFMarketDataField r = s;
    EXPECT_FALSE(CMdDataMgr::BookChanged(&s, &r));  // equal, no-value prices included
    // A change in the deepest level alone is enough, here the ask volume of level 5 from 0 to 1.
    r.AskVolume5 = 1;
    EXPECT_TRUE(CMdDataMgr::BookChanged(&s, &r));
    // AskVolume5 still differs at this point, so the false result shows that the volumes are
    // compared before the book.
    r.Volume = 11;  // another volume: not a book change
    EXPECT_FALSE(CMdDataMgr::BookChanged(&s, &r));
    r = s;
    r.AskPrice5 = 10.0;  // a value where none was
    EXPECT_TRUE(CMdDataMgr::BookChanged(&s, &r));
}

// Day, instrument and exchange are fixed, so records differ just in for-quote number, feed and
// time, and the number alone tells their keys apart.
SZVFQuoteDataField Quote(const char* number, int feed, const char* time) {
    SZVFQuoteDataField q;
    std::memset(&q, 0, sizeof(q));
    SafeCopy(q.TradingDay, "20260105", 8);
    SafeCopy(q.InstrumentID, "m2409-C-3000", 80);
    SafeCopy(q.ExchangeID, "DCE", 8);
    SafeCopy(q.ForQuoteNumber, number, 20);
    SafeCopy(q.ForQuoteTime, time, 8);
    q.FeedNumber = feed;
    return q;
}

TEST_F(AcceptTest, QuoteFreshness) {
    SZVFQuoteDataField a = Quote("Q1", 1, "10:00:00");
    SZVFQuoteDataField b = Quote("Q2", 2, "09:00:00");
    EXPECT_TRUE(dm.AcceptQuote(&a));
    EXPECT_TRUE(dm.AcceptQuote(&b));  // another for-quote number: another key
    SZVFQuoteDataField again = Quote("Q1", 2, "10:00:00");
    EXPECT_FALSE(dm.AcceptQuote(&again));  // equal time from another feed
    SZVFQuoteDataField sameFeed = Quote("Q1", 1, "09:59:00");
    EXPECT_TRUE(dm.AcceptQuote(&sameFeed));  // same feed: time not compared
    SZVFQuoteDataField later = Quote("Q1", 2, "10:00:01");
    EXPECT_TRUE(dm.AcceptQuote(&later));
    // Each midnight case uses a for-quote number of its own, so its first record meets no stored
    // one. 23:59:50 after 00:00:10 is 23:59:40 forwards and counts as the evening before, so it is
    // refused; the reverse order for Q6 is accepted.
    SZVFQuoteDataField night = Quote("Q5", 1, "00:00:10");
    EXPECT_TRUE(dm.AcceptQuote(&night));
    SZVFQuoteDataField beforeMidnight = Quote("Q5", 2, "23:59:50");
    EXPECT_FALSE(dm.AcceptQuote(&beforeMidnight));
    SZVFQuoteDataField evening = Quote("Q6", 1, "23:59:50");
    EXPECT_TRUE(dm.AcceptQuote(&evening));
    SZVFQuoteDataField afterMidnight = Quote("Q6", 2, "00:00:10");
    EXPECT_TRUE(dm.AcceptQuote(&afterMidnight));
    SZVFQuoteDataField otherDay = Quote("Q9", 1, "10:00:00");
    // Q9 has no stored record, so the trading day is the one thing that can cause the refusal.
    SafeCopy(otherDay.TradingDay, "20260106", 8);
    EXPECT_FALSE(dm.AcceptQuote(&otherDay));
}

}  // namespace
