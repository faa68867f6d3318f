// The saturating reader of decimal protocol fields.
#include "transport/field_number.h"

#include <climits>
#include <cstring>

int ReadFieldInt(const char* text, std::size_t n) {
    if (text == nullptr) return 0;
    std::size_t i = 0;
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
    const bool neg = i < n && text[i] == '-';
    if (neg) ++i;
    int v = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int d = text[i] - '0';
        // Dividing the limit avoids overflow in v * 10 + d: with 32-bit int and v = 214748364,
        // digit 7 still gives 2147483647, while 8 saturates, and further digits leave it there.
        v = v > (INT_MAX - d) / 10 ? INT_MAX : v * 10 + d;
    }
    return neg ? -v : v;
}

int ReadFieldInt(const char* text) { return text == nullptr ? 0 : ReadFieldInt(text, std::strlen(text)); }
