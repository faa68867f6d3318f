// Masking of secrets in logged request lines.
#include "support/log/apilog_mask.h"

#include <charconv>
#include <cstring>

#include "support/strings/slist.h"

const char kMaskedSecret[] = "********";

namespace {

// Item counts of the two login-line layouts: the transport's broker-name query
// (fields 0..13) and the API's login (fields 0..30), each with its final blank.
constexpr int kShortLoginItems = 15;
constexpr int kLongLoginItems = 32;

// The integer value of a decimal text as atoi reads it (leading blanks, a
// sign, digits), without atoi's overflow: a positive value too large for
// an int counts as 1 or more.
bool IsPositiveNumber(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') ++s;
    if (*s == '-') return false;
    if (*s == '+') ++s;
    const char* end = s;
    while (*end >= '0' && *end <= '9') ++end;
    if (end == s) return false;
    long long v = 0;
    auto r = std::from_chars(s, end, v);
    return r.ec == std::errc::result_out_of_range || v >= 1;
}

}  // namespace

void MaskRequestSecrets(CSList* items) {
    if (items == nullptr || items->GetCount() < 1) return;
    if (std::strstr(items->GetAt(0), "]R") == nullptr) return;
    const char* fn = items->GetAt(3);
    if (std::strcmp(fn, "0") != 0 && !IsPositiveNumber(fn)) return;
    const bool second =
        std::strcmp(fn, "6023") == 0 || std::strcmp(fn, "6024") == 0 || std::strcmp(fn, "6041") == 0;
    const int count = items->GetCount();
    const bool loginOffLayout =
        std::strcmp(fn, "6011") == 0 && count != kShortLoginItems && count != kLongLoginItems;
    items->SetAt(kMaskedSecret, 7);
    if (second) items->SetAt(kMaskedSecret, 8);
    if (loginOffLayout)
        for (int i = 8; i < count; ++i) items->SetAt(kMaskedSecret, i);
}

bool MayCarrySecrets(const char* text) {
    if (text == nullptr) return false;
    // Item 0 as the split keeps it: up to the first '|', at most kMaxSplitField characters.
    for (size_t i = 0;
         i + 1 < static_cast<size_t>(CSList::kMaxSplitField) && text[i] != '|' && text[i] != '\0'; ++i)
        if (text[i] == ']' && text[i + 1] == 'R') return true;
    return false;
}
