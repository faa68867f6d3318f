// Local-time texts and the parsing of compact date-time texts.
//
// Thread-safety: GetTimeString with a caller's buffer and ParseDateTime14 may
// run on any number of threads at once. With a null buffer GetTimeString uses
// a buffer of the calling thread, valid until that thread's next such call.
#pragma once

#include <ctime>

// Styles of GetTimeString.
enum TimeStyle {
    kTimeHms = 0,           // "%H:%M:%S"
    kTimeMonthDayHms = 1,   // "%m/%d %H:%M:%S"
    kTimeFull = 2,          // "%Y/%m/%d %H:%M:%S"
    kTimeDate = 3,          // "%Y%m%d"
    kTimeHmsCompact = 4,    // "%H%M%S"
    kTimeCompact = 5,       // "%Y%m%d%H%M%S" (as is any other value)
};

// The output size GetTimeString needs.
constexpr int kTimeTextSize = 80;

// Formats the local time of *t (of now when t is null) in `style` into out,
// writing at most 79 bytes including the terminator; a null out uses the
// calling thread's 80-byte buffer. Returns out (or that buffer). A time that
// has no local representation gives an empty text.
char* GetTimeString(const time_t* t, int style, char* out);

// A text of exactly 14 characters "YYYYMMDDhhmmss" as local time (mktime on a
// zeroed broken-down time, so no daylight saving is assumed). Any other
// length, a null text, or a time mktime cannot represent give 0.
time_t ParseDateTime14(const char* text);
