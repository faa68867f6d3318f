// Readers of protocol fields: the blank check and the locale-independent
// number parsers that the address parsers, the market-data lines and the
// synchronisation queries use.
//
// The string list gives a single blank for an empty field, so IsBlank is the
// check for an empty protocol field. The number parsers read what the C
// library's atoi and atof would read (leading white space, an optional sign,
// then the longest number; anything else gives 0), but never depend on the
// process locale (std::from_chars) and an integer beyond the range of int
// saturates at INT_MAX or INT_MIN instead of overflowing.
//
// Thread-safety: pure functions; no allocation.
#pragma once

// Largest finite double: the value of a price field without a value.
constexpr double kNoPrice = 1.7976931348623157e308;

// True when text is null, empty or a single blank.
bool IsBlank(const char* text);

// kNoPrice when IsBlank(text); else the text's value as atof reads it in the
// "C" locale (0 for a text that does not begin with a number; a hexadecimal
// number after "0x"; "inf", "infinity" and "nan"; +-infinity for a number
// beyond the double range and 0 for one too small for it, whatever the
// count of its digits or the sign of its exponent).
double ParsePrice(const char* text);

// The text's value as atoi reads it (0 for null or a text without leading
// digits), saturated to the int range.
int ParseInt(const char* text);

// ParsePrice and ParseInt over the characters [begin, end) of a longer text (a field read in
// place in its line): the same values as over a NUL-terminated copy of those characters.
double ParsePrice(const char* begin, const char* end);
int ParseInt(const char* begin, const char* end);
