// Searching and parsing of NUL-terminated text: character and substring
// search, tokens, delimited fields, numbers and flags. Numbers are read
// independently of the locale.
//
// Thread-safety: the functions touch only the caller's buffers and may run on
// any number of threads at once. None of them allocates.
#pragma once

#include <cstdint>

// Position of the first occurrence of c in text, or null; serves as the check
// whether c is one of the characters in text. The terminator is never found:
// c NUL, or a null text, give null.
const char* FindCharInSet(const char* text, int c);

// First occurrence of sub in text, or null (strstr); null for null arguments.
const char* FindString(const char* text, const char* sub);

// Cuts the next token from *cursor: it runs to the first character found in
// delims (FindCharInSet); that delimiter becomes NUL and *cursor moves past
// it, or, when the text ends first, *cursor is left at the terminator.
// Returns the token (empty when the text begins with a delimiter), or null for
// a null cursor, a null *cursor or an empty remaining text.
char* NextToken(char** cursor, const char* delims);

// atoi rules independent of the locale: leading white space, an optional sign,
// then decimal digits up to the first other character; no digit gives 0, a
// value beyond int saturates at INT_MIN / INT_MAX. Null gives 0.
int TextToInt(const char* text);

// Skips up to the first decimal digit, then accumulates value * 10 + digit and
// stops at the first non-digit once the value is not 0 (so "a0b12" gives 12).
// No digit: 0. Wraps in 32-bit unsigned arithmetic.
uint32_t ParseFirstNumber(const char* text);

// TextToInt of the count bytes at src + offset (never past src's terminator);
// count is cut to 15. A null src or a negative offset or count gives 0.
int SubStringToInt(const char* src, int offset, int count);

// 'Y' when s[index] is 'Y', else 'N' (also for null s, a negative index or an
// index at or beyond the end of s).
char YesNoFlag(const char* s, int index);

// Copies field `index` (from 0) of text, whose fields are separated by sep,
// into out and terminates it. Returns the offset in text of the character
// that ended the field (the separator or the terminator).
// Returns 0 when the text has fewer fields, writing
// "在字符串<%s>中，没有第(%d)个参数" (text, index) into err when err is given, or
// when the field has outSize characters or more (out is then no valid field),
// writing "在字符串<%s>中，参数[%d]定义超过了允许长度%d" (text, index, outSize).
// err must hold strlen(text) + kDelimitedFieldErrExtra bytes; no more is written.
// Null text or out, or an outSize below 1, give 0 with nothing written.
constexpr int kDelimitedFieldErrExtra = 96;
int GetDelimitedField(const char* text, char sep, int index, char* out, int outSize, char* err);
