// Cutting GBK texts at a character boundary.
//
// A GBK character is one byte, or a lead byte 0x81..0xFE followed by a trail
// byte 0x40..0x7E or 0x80..0xFE. A text cut to a byte count (a field width,
// 255 bytes of an error text, a log line) must not end in the first half of
// such a pair; the bounded copies (SafeCopy, SafeSnprintf, StrCopy) and the
// string list's join use this when they cut.
//
// Thread-safety: pure functions over the caller's bytes.
#pragma once

#include <cstddef>

// True for a GBK lead byte (0x81..0xFE).
inline bool IsGbkLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
// True for a GBK trail byte (0x40..0x7E, 0x80..0xFE).
inline bool IsGbkTrail(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// The length of the kept part text[0..len) of a cut text, cut back to a
// character boundary: len, or len - 1 when the last kept byte is a lead byte
// that starts a character instead of ending one (its trail was cut off).
// Reads only text[0..len).
size_t GbkCutLength(const char* text, size_t len);
