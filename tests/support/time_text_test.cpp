// Local-time texts, the compact date-time parser and the timers.
#include "support/util/time_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/util/timing.h"

namespace {

TEST(TimeTextTest, StylesRoundTripThroughTheParser) {
    // Parser and formatter both work in local time, so the expected texts do not depend on the
    // zone of the machine.
    const time_t when = ParseDateTime14("20261227153045");
    ASSERT_NE(when, 0);
    char out[kTimeTextSize];
    EXPECT_STREQ(GetTimeString(&when, kTimeHms, out), "15:30:45");
    EXPECT_STREQ(GetTimeString(&when, kTimeMonthDayHms, out), "12/27 15:30:45");
    EXPECT_STREQ(GetTimeString(&when, kTimeFull, out), "2026/12/27 15:30:45");
    EXPECT_STREQ(GetTimeString(&when, kTimeDate, out), "20261227");
    EXPECT_STREQ(GetTimeString(&when, kTimeHmsCompact, out), "153045");
    // Style 7 gives back the same 14 digits the parser took, which closes the round trip.
    EXPECT_STREQ(GetTimeString(&when, 7, out), "20261227153045");
}

TEST(TimeTextTest, NullBufferUsesTheSharedOne) {
    const char* a = GetTimeString(nullptr, kTimeDate, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::strlen(a), 8u);
    // Both calls return the same pointer, so a later call with a null buffer replaces the earlier
    // text; copy it first if it is still needed.
    EXPECT_EQ(GetTimeString(nullptr, kTimeHms, nullptr), a);
}

TEST(TimeTextTest, ParserRefusesOtherLengths) {
    EXPECT_EQ(ParseDateTime14("2026122715304"), 0);
    EXPECT_EQ(ParseDateTime14("202612271530450"), 0);
    EXPECT_EQ(ParseDateTime14(nullptr), 0);
}

TEST(TimingTest, TickDiffAcrossAWrap) {
    // The unsigned difference survives the wrap: 2 ticks from 4294967294 to 0, then 5 more, make
    // 7.
    EXPECT_EQ(TickDiff(5, 4294967294u), 7u);
    EXPECT_EQ(TickDiff(10, 3), 7u);
}

TEST(TimingTest, CounterMovesForward) {
    PerfTimeval tv{};
    const int32_t us = GetPerfTimeval(&tv);
    EXPECT_EQ(us, tv.tv_usec);
    EXPECT_GE(tv.tv_usec, 0);
    EXPECT_LT(tv.tv_usec, 1000000);
    const uint64_t a = GetPerfMicroseconds();
    EXPECT_GE(mysleep(2000), -1.0);  // slept at least about the 2 ms asked
    // The bound is half of the 2000 microseconds asked for, which leaves room for a sleep that
    // ends early.
    EXPECT_GE(GetPerfMicroseconds() - a, 1000u);
}

}  // namespace
