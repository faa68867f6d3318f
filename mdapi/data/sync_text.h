// Text functions of the synchronisation queries: the server hash of a text and
// the shift of an "hh:mm:ss" clock by a number of seconds.
//
// Thread-safety: pure functions over the caller's buffers; no allocation.
#pragma once

#include <cstdint>

// h = h * 131 + b over the bytes of text, each read as a signed 8-bit number, in
// 32-bit arithmetic that wraps (computed unsigned); the result has its top bit
// cleared, so it is never negative. Null or empty text: 0. "abc": 1677554.
int32_t HashText(const char* text);

// Writes time shifted by offsetSeconds as "%02d:%02d:%02d" into out. Does nothing
// when time or out is null, length is not 8 or outSize is below 9. Hours, minutes
// and seconds are the numbers of the two characters at positions 0, 3 and 6 (a
// part beyond the end of a shorter text reads as 0); the offset is reduced modulo
// a day in 64-bit arithmetic, and the result wraps at midnight in both
// directions. Parts out of their range (a minute of 75) are carried as numbers,
// so the written clock is always a valid time of day.
void ShiftClock(const char* time, int length, int offsetSeconds, char* out, int outSize);
