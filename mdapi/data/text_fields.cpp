// Locale-independent field readers (see text_fields.h).
#include "mdapi/data/text_fields.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <system_error>

namespace {

// The characters that isspace accepts in the "C" locale.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Skips white space and one sign before end; returns the rest, *negative tells the sign.
const char* SkipSpaceAndSign(const char* p, const char* end, bool* negative) {
    while (p < end && IsSpace(*p)) ++p;
    *negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        *negative = (*p == '-');
        ++p;
    }
    return p;
}

// 10^0 .. 10^22: each a double exactly.
constexpr double kExactPowersOf10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                       1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The plain decimal at p ("72150", "72150.5", ".5", "5."): its digits read as one integer m with
// k of them after the point, the zeros that end the fraction left out. When m is at most 2^53
// and k at most 22, both m and 10^k are doubles exactly, and their one division, rounded
// correctly by the floating-point unit, is the value the decimal names rounded correctly: the
// value from_chars gives. *value then, and true; false for every other text (no digits, more
// than 19 digits, an exponent), which from_chars reads.
bool ParsePlainDecimal(const char* p, const char* end, double* value) {
    uint64_t m = 0;
    int digits = 0;
    int fraction = 0;
    for (; p < end && IsDigit(*p); ++p) {
        if (++digits > 19) return false;
        m = m * 10 + static_cast<uint64_t>(*p - '0');
    }
    if (p < end && *p == '.') {
        for (++p; p < end && IsDigit(*p); ++p) {
            if (++digits > 19) return false;
            m = m * 10 + static_cast<uint64_t>(*p - '0');
            ++fraction;
        }
    }
    if (digits == 0 || (p < end && (*p == 'e' || *p == 'E'))) return false;
    // Zeros at the end of the fraction do not change the number: without them the division
    // is by a smaller exact power, and a whole number ("72150", "72150.00") needs none.
    while (fraction > 0 && m % 10 == 0) {
        m /= 10;
        --fraction;
    }
    if (m > (uint64_t{1} << 53) || fraction > 22) return false;
    *value = fraction == 0 ? static_cast<double>(m) : static_cast<double>(m) / kExactPowersOf10[fraction];
    return true;
}

// The place of the leading non-zero digit of the number that from_chars read in [p, end)
// (mantissa digits in the given base, an optional point, then an exponent: 'e' with a power of
// ten for base 10, 'p' with a power of two for base 16), as a power of the base for base 10 and
// of two for base 16, plus the exponent; saturated far beyond the double range. Above 0 for a
// number of at least 1. Used only for a number out of range, so its sign tells the direction.
long long MagnitudeOf(const char* p, const char* end, int base) {
    constexpr long long kFar = 1LL << 40;
    const int bitsPerDigit = base == 16 ? 4 : 1;
    const char exponentMark = base == 16 ? 'p' : 'e';
    auto isDigit = [base](char c) {
        return IsDigit(c) || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    };
    long long place = 0;  // digits before the point once the first non-zero one is seen
    bool seen = false;
    long long leadingZeros = 0;  // zeros after the point before the first non-zero digit
    for (; p < end && isDigit(*p); ++p) {
        if (*p != '0') seen = true;
        if (seen && place < kFar) ++place;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && isDigit(*p); ++p) {
            if (seen) continue;
            if (*p != '0') {
                seen = true;
            } else if (leadingZeros < kFar) {
                ++leadingZeros;
            }
        }
    }
    long long magnitude = seen ? (place > 0 ? place : -leadingZeros) * bitsPerDigit : -kFar;
    if (p < end && (*p == exponentMark || *p == exponentMark - 'a' + 'A')) {
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-')) negativeExponent = *p++ == '-';
        long long exponent = 0;
        for (; p < end && IsDigit(*p); ++p) {
            if (exponent < kFar) exponent = exponent * 10 + (*p - '0');
        }
        magnitude += negativeExponent ? -exponent : exponent;
    }
    return magnitude;
}

}  // namespace

bool IsBlank(const char* text) {
    return text == nullptr || text[0] == '\0' || (text[0] == ' ' && text[1] == '\0');
}

int ParseInt(const char* text) {
    if (text == nullptr) return 0;
    return ParseInt(text, text + std::strlen(text));
}

int ParseInt(const char* begin, const char* end) {
    if (begin == nullptr) return 0;
    bool negative = false;
    const char* p = SkipSpaceAndSign(begin, end, &negative);
    // The unsigned from_chars reads exactly the run of digits that follows (no sign, no
    // blank), so the digits are scanned once; without a digit value stays 0.
    unsigned long long value = 0;
    auto res = std::from_chars(p, end, value);
    if (res.ec == std::errc::result_out_of_range) return negative ? INT_MIN : INT_MAX;
    if (negative)
        return value >= static_cast<unsigned long long>(INT_MAX) + 1 ? INT_MIN : -static_cast<int>(value);
    return value > static_cast<unsigned long long>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

double ParsePrice(const char* text) {
    if (text == nullptr) return kNoPrice;
    return ParsePrice(text, text + std::strlen(text));
}

double ParsePrice(const char* begin, const char* end) {
    if (begin == nullptr || begin == end || (end - begin == 1 && *begin == ' ')) return kNoPrice;
    bool negative = false;
    const char* p = SkipSpaceAndSign(begin, end, &negative);
    if (p < end && (*p == '+' || *p == '-')) return 0.0;  // a second sign: atof reads nothing
    // atof reads a hexadecimal number after "0x" or "0X"; from_chars reads it without the prefix.
    const bool hex = end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    double value = 0.0;
    if (!hex && ParsePlainDecimal(p, end, &value)) return negative ? -value : value;
    const char* digits = hex ? p + 2 : p;
    auto res = std::from_chars(digits, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Beyond the range: atof gives HUGE_VAL for a large value and 0 for a tiny one. Which of
        // the two is the number's magnitude (its leading digit's place plus the exponent), not
        // the exponent's sign: "1" with 400 zeros and "e-10" is large, "0." with 400 zeros is tiny.
        value = MagnitudeOf(digits, res.ptr, hex ? 16 : 10) > 0 ? HUGE_VAL : 0.0;
    } else if (res.ec != std::errc()) {
        return 0.0;  // "0x" with no hexadecimal digit: atof reads the "0"
    }
    return negative ? -value : value;
}
