// Bounded copies and formatting into fixed-size character fields.
//
// SafeCopy fills the fixed-size fields of records and SafeSnprintf formats
// request lines, log lines and messages; every fixed-size field of the library
// relies on their termination and truncation rules. Texts are NUL-terminated
// byte strings (GBK passes through); sizes are byte counts. A text that
// SafeCopy or SafeSnprintf cuts is cut at a GBK character boundary
// (support/strings/gbk_cut.h): a double-byte character that does not fit
// whole is left out, so the text may be one byte shorter than the limit.
//
// Thread-safety: the functions touch only the caller's buffers and may run on
// any number of threads at once. None of them allocates.
#pragma once

#include <cstdarg>
#include <cstddef>

// StrCopy, Trim, TrimLeft, TrimRight and NotEmpty, the other bounded helpers
// every subsystem uses, come with this header.
#include "support/strings/str_helpers.h"

// Copies characters of src until its terminator or until maxChars characters
// were copied, then terminates right after the last copied one; never pads.
// dst must hold maxChars + 1 bytes: callers pass the field's size minus one.
// A null or empty src, or maxChars 0, leaves dst empty. Returns dst; a null
// dst writes nothing and returns null.
char* SafeCopy(char* dst, const char* src, size_t maxChars);

// Formats with printf rules into at most `size` bytes of buf and always stores
// NUL in buf[size - 1]; the text is the formatted text cut to size - 1
// characters. Returns the formatted length when below size; size when the
// formatted text has exactly size characters (its last one is lost to the
// terminator); -1 when it is longer, or when buf is null, size is below 1
// (nothing is written then) or the format fails (buf is left empty).
// Floating-point conversions follow the process locale's decimal point: on the
// market-data path format numbers with std::to_chars instead.
int SafeSnprintf(char* buf, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// SafeSnprintf over a va_list, for wrappers that take their own arguments.
int SafeVsnprintf(char* buf, int size, const char* fmt, va_list args) __attribute__((format(printf, 3, 0)));

// strncpy of size bytes (the rest of dst filled with NUL), then
// dst[size - 1] = NUL. A size below 1 or a null dst writes nothing; a null src
// copies as empty. Returns dst.
char* CopyField(char* dst, const char* src, int size);

// size 0 or a null dst: nothing. Else strncpy of size - 1 bytes and
// dst[size - 1] = NUL (a cut text at a GBK character boundary); a null src
// copies as empty. Returns dst.
char* CopyBounded(char* dst, const char* src, size_t size);

// CopyField, then TrimWhite (CopyFieldTrim) or TrimWhiteRight
// (CopyFieldTrimRight) on dst. Returns dst.
char* CopyFieldTrim(char* dst, const char* src, int size);
char* CopyFieldTrimRight(char* dst, const char* src, int size);

// Copies count bytes from src + offset into dst and terminates it; dst holds
// count + 1 bytes. Reads never pass src's terminator: an offset beyond the
// text gives an empty dst, and a text that ends early gives what it holds. A
// negative offset or count, or a null src, gives an empty dst; a null dst
// writes nothing.
void SubString(const char* src, char* dst, int offset, int count);

// SubString, then TrimWhite on dst.
void SubStringTrim(const char* src, char* dst, int offset, int count);
