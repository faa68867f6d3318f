// The MarketDataLine readers: every field of the depth and for-quote records from one golden
// line, the field-60 rule, blanks, and malformed lines.
#include "mdapi/threads/md_market_line.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mdapi/data/text_fields.h"
#include "support/strings/slist.h"
#include "tests/mdapi/field_line.h"

namespace {

// A line of n fields "B|||16001|..." whose field i is values[i] (empty when not given).
std::string MakeLine(const std::vector<std::pair<int, std::string>>& values, int n = 63) {
    return testlines::FieldLine("16001", values, n);
}

// Field i of the golden line holds a value that names i, so a swapped field shows.
std::string GoldenDepthLine(const std::string& millis) {
    std::vector<std::pair<int, std::string>> v = {
        {4, "7"},     {5, "99"},  {8, "SF"},  {10, "cu2609"}, {58, "20260105"}, {59, "10:15:30"},
        {60, millis}, {17, "40"}, {22, "22"}, {23, "23"},     {30, "3030"}};
    for (int i : {12, 13, 14, 15, 16, 18, 19, 20, 21, 24, 25, 26, 27, 28, 29, 56, 57, 61, 62})
        v.push_back({i, std::to_string(i) + ".5"});
    for (int level = 0; level < 4; ++level) {
        for (int side : {40, 48}) {
            const int vol = side + 2 * level;
            v.push_back({vol, std::to_string(vol)});
            v.push_back({vol + 1, std::to_string(vol + 1) + ".25"});
        }
    }
    return MakeLine(v);
}

TEST(MdMarketLine, GoldenDepthLineFillsEveryField) {
    const std::string line = GoldenDepthLine("250");
    MdLineFields f;
    f.Walk(line.c_str());
    ASSERT_FALSE(MdIsForQuoteLine(f));
    SZVFMarketDataField r;
    MdReadDepthLine(f, "SHFE", "CU2609", &r);
    EXPECT_STREQ(r.TradingDay, "20260105");
    EXPECT_STREQ(r.InstrumentID, "cu2609");
    EXPECT_STREQ(r.ExchangeID, "SHFE");
    EXPECT_STREQ(r.InstrumentCode, "CU2609");
    EXPECT_EQ(r.FeedNumber, 7);
    EXPECT_DOUBLE_EQ(r.Price3, 12.5);
    EXPECT_DOUBLE_EQ(r.Price5, 13.5);
    EXPECT_DOUBLE_EQ(r.Price6, 14.5);
    EXPECT_DOUBLE_EQ(r.Price7, 15.5);
    EXPECT_DOUBLE_EQ(r.Price1, 16.5);
    EXPECT_EQ(r.Volume, 40);
    EXPECT_DOUBLE_EQ(r.Turnover, 18.5);
    EXPECT_DOUBLE_EQ(r.BidPrice1, 20.5);
    EXPECT_DOUBLE_EQ(r.AskPrice1, 21.5);
    EXPECT_EQ(r.BidVolume1, 22);
    EXPECT_EQ(r.AskVolume1, 23);
    EXPECT_DOUBLE_EQ(r.Price10, 24.5);
    EXPECT_DOUBLE_EQ(r.Price11, 25.5);
    EXPECT_DOUBLE_EQ(r.Price2, 26.5);
    EXPECT_DOUBLE_EQ(r.Quantity, 3030.0);
    EXPECT_EQ(r.BidVolume2, 40);
    EXPECT_DOUBLE_EQ(r.BidPrice2, 41.25);
    EXPECT_EQ(r.BidVolume3, 42);
    EXPECT_DOUBLE_EQ(r.BidPrice3, 43.25);
    EXPECT_EQ(r.BidVolume4, 44);
    EXPECT_DOUBLE_EQ(r.BidPrice4, 45.25);
    EXPECT_EQ(r.BidVolume5, 46);
    EXPECT_DOUBLE_EQ(r.BidPrice5, 47.25);
    EXPECT_EQ(r.AskVolume2, 48);
    EXPECT_DOUBLE_EQ(r.AskPrice2, 49.25);
    EXPECT_EQ(r.AskVolume3, 50);
    EXPECT_DOUBLE_EQ(r.AskPrice3, 51.25);
    EXPECT_EQ(r.AskVolume4, 52);
    EXPECT_DOUBLE_EQ(r.AskPrice4, 53.25);
    EXPECT_EQ(r.AskVolume5, 54);
    EXPECT_DOUBLE_EQ(r.AskPrice5, 55.25);
    EXPECT_DOUBLE_EQ(r.Price8, 56.5);
    EXPECT_DOUBLE_EQ(r.Price4, 57.5);
    EXPECT_STREQ(r.UpdateTime, "10:15:30");
    EXPECT_EQ(r.UpdateMillisec, 250);
    EXPECT_DOUBLE_EQ(r.Price9, kNoPrice);
    EXPECT_DOUBLE_EQ(r.AveragePrice, 27.5);
    EXPECT_DOUBLE_EQ(r.Price13, 61.5);
    EXPECT_DOUBLE_EQ(r.Price12, 62.5);
}

struct SMillisCase {
    const char* millis;
    const char* volume;
    const char* turnover;
    int updateMillisec;
    double price9;
    double average;
};

TEST(MdMarketLine, Field60DecidesPrice9AndAverage) {
    const SMillisCase cases[] = {
        {"1500", "40", "800", 500, 27.5, 20.0},          // flag: average computed
        {"1500", "0", "800", 500, 27.5, kNoPrice},       // no volume: no average
        {"1500", "40", "", 500, 27.5, kNoPrice},         // blank turnover: no average
        {"250", "40", "800", 250, kNoPrice, 27.5},       // no flag: field 27 is the average
        {"", "40", "800", 0, kNoPrice, 27.5},            // blank millis read 0
        {"-5", "40", "800", 0, kNoPrice, 27.5},          // bad input: no negative remainder
        {"999999999999", "40", "800", 647, 27.5, 20.0},  // saturated to INT_MAX
    };
    for (const auto& c : cases) {
        const std::string line =
            MakeLine({{8, "SF"}, {10, "cu2609"}, {17, c.volume}, {18, c.turnover}, {27, "27.5"}, {60, c.millis}});
        MdLineFields f;
        f.Walk(line.c_str());
        SZVFMarketDataField r;
        MdReadDepthLine(f, "SHFE", nullptr, &r);
        SCOPED_TRACE(c.millis);
        EXPECT_EQ(r.UpdateMillisec, c.updateMillisec);
        EXPECT_DOUBLE_EQ(r.Price9, c.price9);
        EXPECT_DOUBLE_EQ(r.AveragePrice, c.average);
    }
}

TEST(MdMarketLine, BlankAndMissingFields) {
    MdLineFields f;
    // A short line: everything after field 10 is missing and reads as blank.
    f.Walk("B|||16001|3|0|||SF||cu2609|");
    SZVFMarketDataField r;
    MdReadDepthLine(f, nullptr, nullptr, &r);
    EXPECT_EQ(r.FeedNumber, 3);
    EXPECT_STREQ(r.ExchangeID, "");
    EXPECT_STREQ(r.InstrumentCode, "");
    EXPECT_DOUBLE_EQ(r.Price1, kNoPrice);
    EXPECT_DOUBLE_EQ(r.AskPrice5, kNoPrice);
    EXPECT_EQ(r.Volume, 0);
    EXPECT_EQ(r.AskVolume5, 0);
    EXPECT_DOUBLE_EQ(r.Quantity, 0.0);
}

TEST(MdMarketLine, OverlongTextsAreCut) {
    const std::string id(200, 'x');
    const std::string line = MakeLine({{10, id}, {58, "2026010599"}, {59, "10:15:30.123"}});
    MdLineFields f;
    f.Walk(line.c_str());
    SZVFMarketDataField r;
    MdReadDepthLine(f, "TOOLONGEXCHANGE", std::string(50, 'c').c_str(), &r);
    EXPECT_EQ(std::string(r.InstrumentID), id.substr(0, 80));
    EXPECT_STREQ(r.ExchangeID, "TOOLONGE");
    EXPECT_EQ(std::string(r.InstrumentCode), std::string(30, 'c'));
    EXPECT_STREQ(r.TradingDay, "20260105");
    EXPECT_STREQ(r.UpdateTime, "10:15:30");
}

TEST(MdMarketLine, ForQuoteLine) {
    const std::string line =
        MakeLine({{4, "2"}, {8, "SF"}, {10, "$cu2401"}, {58, "20260105"}, {59, "09:30:01"}, {63, "FQ-000123"}}, 64);
    MdLineFields f;
    f.Walk(line.c_str());
    ASSERT_TRUE(MdIsForQuoteLine(f));
    SZVFQuoteDataField q;
    MdReadForQuoteLine(f, "SHFE", &q);
    EXPECT_STREQ(q.InstrumentID, "cu2401");
    EXPECT_STREQ(q.ForQuoteNumber, "FQ-000123");
    EXPECT_STREQ(q.TradingDay, "20260105");
    EXPECT_STREQ(q.ForQuoteTime, "09:30:01");
    EXPECT_STREQ(q.ExchangeID, "SHFE");
    EXPECT_STREQ(q.SpareText, "");
    EXPECT_EQ(q.FeedNumber, 2);
}

}  // namespace

namespace {

// Field 3 of an unsplit pushed line, read in place: the same value the split line gives.
TEST(MdMarketLine, FieldReadInPlace) {
    struct Case {
        const char* line;
        int expected;
    };
    const Case cases[] = {
        {"B|||16001|7|0|||SF|", 16001},
        {"B|||16007", 16007},               // the last field, without a closing '|'
        {"B||| 16006|", 16006},             // a leading blank, as atoi skips it
        {"B||||", 0},                       // empty
        {"B||| |", 0},                      // blank
        {"B||", 0},                         // the line ends before field 3
        {"B|||abc|16001|", 0},              // not a number: type 0
        {"B|||-5|", -5},
        {"B|||99999999999|", 2147483647},   // saturating, never wrapping onto a real number
        {"B|||160x01|", 160},               // atoi stops at the first non-digit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MdLineFieldInt(c.line, 3), c.expected) << c.line;
        CSList f;
        f.Split(c.line, '|');
        EXPECT_EQ(MdLineFieldInt(c.line, 3), ParseInt(f.GetAt(3))) << c.line;
        MdLineFields walked;
        walked.Walk(c.line);
        EXPECT_EQ(ParseInt(walked.Begin(3), walked.End(3)), c.expected) << c.line;
    }
    EXPECT_EQ(MdLineFieldInt("12|x|", 0), 12);
    EXPECT_EQ(MdLineFieldInt(nullptr, 3), 0);
}

}  // namespace

namespace {

// The fields found in place read as the split line's items: a blank for an empty or missing
// field, at most 4,096 characters of a field, nothing past field 63.
TEST(MdMarketLine, WalkedFieldsReadAsTheSplitLine) {
    const std::string longField(5000, '7');
    std::string wide;
    for (int i = 0; i < 70; ++i) wide += std::to_string(i) + "|";
    const std::string lines[] = {
        "",
        "|",
        "B|||16001|",
        "|lead|",
        "a||b",
        " | |x ",
        "B|" + longField + "|9",
        wide,
    };
    for (const std::string& line : lines) {
        CSList split;
        split.Split(line.c_str(), '|');
        MdLineFields f;
        f.Walk(line.c_str());
        for (int i = -1; i <= MdLineFields::kMaxFields; ++i) {
            const std::string walked(f.Begin(i), f.End(i));
            ASSERT_EQ(walked.size(), f.Length(i));
            const std::string expected = i < MdLineFields::kMaxFields ? split.GetAt(i) : " ";
            EXPECT_EQ(walked, expected) << "line \"" << line.substr(0, 40) << "\" field " << i;
        }
    }
    MdLineFields none;
    none.Walk(nullptr);
    EXPECT_EQ(std::string(none.Begin(0), none.End(0)), " ");
    EXPECT_EQ(std::string(none.Begin(1), none.End(1)), " ");
}

// A field copied into a fixed room: cut to the room, never inside a double-byte character.
TEST(MdMarketLine, WalkedFieldCopyCutsAtCharacterBoundary) {
    struct Case {
        const char* line;
        size_t room;
        const char* expected;
    };
    const Case cases[] = {
        {"abc|SHFEXXXXX|", 8, "SHFEXXXX"},
        {"abc|SHFE|", 8, "SHFE"},
        {"abc||", 8, " "},                     // empty: one blank
        {"abc|ABCDEFG\xB0\xA1|", 8, "ABCDEFG"},  // the character would straddle the cut
        {"abc|ABCDEF\xB0\xA1|", 8, "ABCDEF\xB0\xA1"},
    };
    for (const Case& c : cases) {
        MdLineFields f;
        f.Walk(c.line);
        char out[16];
        std::memset(out, 'Z', sizeof(out));
        f.CopyTo(1, out, c.room);
        EXPECT_STREQ(out, c.expected) << c.line;
    }
}

}  // namespace
