// Local-time texts and compact date-time parsing.
#include "support/util/time_text.h"

#include <cstring>

#include "support/platform/platform.h"
#include "support/util/text_parse.h"

namespace {

const char* StyleFormat(int style) {
    switch (style) {
        case kTimeHms: return "%H:%M:%S";
        case kTimeMonthDayHms: return "%m/%d %H:%M:%S";
        case kTimeFull: return "%Y/%m/%d %H:%M:%S";
        case kTimeDate: return "%Y%m%d";
        case kTimeHmsCompact: return "%H%M%S";
        default: return "%Y%m%d%H%M%S";
    }
}

}  // namespace

char* GetTimeString(const time_t* t, int style, char* out) {
    // Per thread, so that callers without a buffer never see each other's text.
    thread_local char shared[kTimeTextSize];
    if (out == nullptr) out = shared;
    // Emptied first, so that a failed LocalTime returns an empty text and not the previous one.
    out[0] = '\0';
    const int64_t seconds = t ? static_cast<int64_t>(*t) : plat::WallSeconds();
    plat::LocalTimeParts parts;
    if (!plat::LocalTime(seconds, &parts)) return out;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
    tm.tm_year = parts.year - 1900;
    tm.tm_mon = parts.month - 1;
    tm.tm_mday = parts.day;
    tm.tm_hour = parts.hour;
    tm.tm_min = parts.minute;
    tm.tm_sec = parts.second;
    tm.tm_wday = parts.weekday;
    tm.tm_yday = parts.yearday;
    tm.tm_isdst = -1;
    // When strftime returns 0 the buffer's contents are unspecified, so the text is emptied again.
    if (std::strftime(out, kTimeTextSize - 1, StyleFormat(style), &tm) == 0) out[0] = '\0';
    return out;
}

time_t ParseDateTime14(const char* text) {
    // The exact length keeps every fixed offset below inside the text.
    if (text == nullptr || std::strlen(text) != 14) return 0;
    std::tm tm{};
    tm.tm_year = SubStringToInt(text, 0, 4) - 1900;
    tm.tm_mon = SubStringToInt(text, 4, 2) - 1;
    tm.tm_mday = SubStringToInt(text, 6, 2);
    tm.tm_hour = SubStringToInt(text, 8, 2);
    tm.tm_min = SubStringToInt(text, 10, 2);
    // The seconds are the last two characters, so they end at the terminator and need no copy.
    tm.tm_sec = TextToInt(text + 12);
    // mktime normalises fields outside their range: month 13 becomes January of the next year.
    const time_t when = std::mktime(&tm);
    return when == static_cast<time_t>(-1) ? 0 : when;
}
