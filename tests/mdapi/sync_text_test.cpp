// Server hash, clock shift and the first-digit drop of the synchronisation queries.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "mdapi/data/md_data_mgr.h"
#include "mdapi/data/sync_text.h"

namespace {

TEST(HashText, KnownValuesAndNeverNegative) {
    EXPECT_EQ(HashText(""), 0);
    EXPECT_EQ(HashText(nullptr), 0);
    EXPECT_EQ(HashText("abc"), 1677554);
    // Bytes of 0x80 and above count as negative numbers; the result stays non-negative.
    EXPECT_EQ(HashText("\xff"), 0x7fffffff);  // -1 with the top bit cleared
    const char* longText = "a text long enough to wrap the 32-bit hash many times over \xb2\xe2";
    EXPECT_GE(HashText(longText), 0);
}

TEST(ShiftClock, Table) {
    struct SCase {
        const char* time;
        int offset;
        const char* out;
    };
    const SCase cases[] = {
        {"23:59:50", 15, "00:00:05"},
        {"00:00:05", -10, "23:59:55"},
        {"09:05:07", 0, "09:05:07"},
        {"10:00:00", 3600 * 5 + 61, "15:01:01"},
        {"01:00:00", -7200, "23:00:00"},
        {"12:00:00", 86400 + 5, "12:00:05"},  // a day and more
        {"12:00:00", -86400 * 3, "12:00:00"},
        {"00:00:00", INT_MIN, "20:45:52"},  // no overflow at the edge of int
        {"00:00:00", INT_MAX, "03:14:07"},
        {"12", 0, "12:00:00"},  // parts beyond a shorter text read as 0
        {"", 30, "00:00:30"},
        {"1:2:3   ", 0, "01:00:00"},  // only positions 0, 3 and 6 count
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.time << " " << c.offset);
        char out[9] = "unset";
        ShiftClock(c.time, 8, c.offset, out, sizeof(out));
        EXPECT_STREQ(out, c.out);
    }
}

TEST(ShiftClock, RefusedArgumentsLeaveOutUnchanged) {
    char out[16] = "unset";
    ShiftClock("10:00:00", 7, 5, out, sizeof(out));
    EXPECT_STREQ(out, "unset");
    ShiftClock(nullptr, 8, 5, out, sizeof(out));
    EXPECT_STREQ(out, "unset");
    ShiftClock("10:00:00", 8, 5, out, 8);
    EXPECT_STREQ(out, "unset");
    ShiftClock("10:00:00", 8, 5, nullptr, 9);  // no crash
}

TEST(DropFirstDigit, Table) {
    EXPECT_EQ(CMdDataMgr::DropFirstDigit("SR2405"), "SR405");
    EXPECT_EQ(CMdDataMgr::DropFirstDigit("ABC"), "ABC");
    EXPECT_EQ(CMdDataMgr::DropFirstDigit("9"), "");
    EXPECT_EQ(CMdDataMgr::DropFirstDigit(""), "");
    EXPECT_EQ(CMdDataMgr::DropFirstDigit(nullptr), "");
    EXPECT_EQ(CMdDataMgr::DropFirstDigit("a1b2"), "ab2");
}

}  // namespace
