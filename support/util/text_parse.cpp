// Searching and parsing of NUL-terminated text.
#include "support/util/text_parse.h"

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "support/util/safe_string.h"

namespace {

// atoi over [p, end): white space, sign, digits; saturating.
int ParseIntRange(const char* p, const char* end) {
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    // std::from_chars accepts a leading '-' but not a '+', so the plus sign is stepped over by
    // hand.
    if (p < end && *p == '+') {
        ++p;
        if (p < end && *p == '-') return 0;  // "+-5" is no number for atoi
    }
    long long v = 0;
    const auto res = std::from_chars(p, end, v);
    // On overflow from_chars leaves v untouched, so the sign is read from the text: twenty nines
    // give INT_MAX, and with a '-' before them INT_MIN.
    if (res.ec == std::errc::result_out_of_range) return (p < end && *p == '-') ? INT_MIN : INT_MAX;
    if (res.ec != std::errc()) return 0;
    // Values that fit long long but not int are cut here: 2147483648 becomes INT_MAX.
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

}  // namespace

const char* FindCharInSet(const char* text, int c) {
    // strchr would find the terminator for a NUL c. The cast matches strchr's own conversion to
    // char.
    if (text == nullptr || static_cast<char>(c) == '\0') return nullptr;
    return std::strchr(text, c);
}

const char* FindString(const char* text, const char* sub) {
    if (text == nullptr || sub == nullptr) return nullptr;
    return std::strstr(text, sub);
}

char* NextToken(char** cursor, const char* delims) {
    if (cursor == nullptr || *cursor == nullptr || **cursor == '\0') return nullptr;
    char* token = *cursor;
    char* p = token;
    while (*p != '\0' && !FindCharInSet(delims, *p)) ++p;
    // With "a,b" and ",", the calls return "a", then "b", then null. "a," gives "a" and then null,
    // so no empty token follows a trailing delimiter.
    if (*p != '\0') {
        *p = '\0';
        *cursor = p + 1;
    } else {
        *cursor = p;
    }
    return token;
}

int TextToInt(const char* text) {
    if (text == nullptr) return 0;
    return ParseIntRange(text, text + std::strlen(text));
}

uint32_t ParseFirstNumber(const char* text) {
    if (text == nullptr) return 0;
    uint32_t value = 0;
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        } else if (value != 0) {
            break;
        }
    }
    return value;
}

int SubStringToInt(const char* src, int offset, int count) {
    if (src == nullptr || offset < 0 || count < 0) return 0;
    char part[16];
    // The limit of 15 leaves one byte of part for the terminator.
    SubString(src, part, offset, count > 15 ? 15 : count);
    return ParseIntRange(part, part + std::strlen(part));
}

char YesNoFlag(const char* s, int index) {
    if (s == nullptr || index < 0) return 'N';
    const size_t at = static_cast<size_t>(index);
    // strnlen looks at no more than index + 1 bytes, so s[at] is read only when it lies before the
    // terminator.
    if (strnlen(s, at + 1) <= at) return 'N';
    return s[at] == 'Y' ? 'Y' : 'N';
}

int GetDelimitedField(const char* text, char sep, int index, char* out, int outSize, char* err) {
    if (text == nullptr || out == nullptr || outSize < 1) return 0;
    const int errSize = static_cast<int>(std::strlen(text)) + kDelimitedFieldErrExtra;
    const char* p = text;
    for (int skipped = 0; skipped < index || index < 0; ++skipped) {
        // A NUL separator makes the whole text field 0. Searching for it would find the terminator
        // and move p past the text.
        const char* next = (index < 0 || sep == '\0') ? nullptr : std::strchr(p, sep);
        if (next == nullptr) {
            if (err) SafeSnprintf(err, errSize, "在字符串<%s>中，没有第(%d)个参数", text, index);
            return 0;
        }
        p = next + 1;
    }
    const char* end = (sep == '\0') ? nullptr : std::strchr(p, sep);
    if (end == nullptr) end = p + std::strlen(p);
    const size_t len = static_cast<size_t>(end - p);
    // A length equal to outSize fails too, because the terminator needs a byte.
    if (len >= static_cast<size_t>(outSize)) {
        if (err) SafeSnprintf(err, errSize, "在字符串<%s>中，参数[%d]定义超过了允许长度%d", text, index, outSize);
        return 0;
    }
    std::memcpy(out, p, len);
    out[len] = '\0';
    // For "a,bc,d" and index 1, p is at offset 2 and end at 4, so 4 is returned.
    return static_cast<int>(end - text);
}
