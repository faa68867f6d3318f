// Key texts of the in-memory tables.
//
// A key is either one terminated text field of the record, whole, or two or
// three fields joined with a single '|' into a 121-byte buffer (at most 120
// characters; the fields that make keys are far shorter, so nothing is cut in
// practice). An empty first field gives a key that begins with '|'.
// The join is a plain bounded copy (no printf machinery, no locale, no heap),
// since the depth table builds a key for every market-data record.
//
// Thread-safety: pure functions over the caller's buffers.
#ifndef ZV_MDAPI_TABLES_TABLE_KEYS_H
#define ZV_MDAPI_TABLES_TABLE_KEYS_H

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

struct STableKeyBuf {
    static constexpr size_t kSize = 121;  // at most 120 characters and the terminator
    char Text[kSize];
};

// Whole-text key: the terminated field itself, read up to its size at most.
template <size_t N>
inline std::string_view WholeKey(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

// Joins the given fields with '|' into buf (cut to 120 characters) and returns
// the key text.
inline std::string_view JoinKey(STableKeyBuf* buf, std::initializer_list<std::string_view> parts) {
    size_t len = 0;
    bool first = true;
    const size_t cap = STableKeyBuf::kSize - 1;
    for (std::string_view part : parts) {
        if (!first && len < cap) buf->Text[len++] = '|';
        first = false;
        size_t n = part.size() < cap - len ? part.size() : cap - len;
        if (n > 0) std::memcpy(buf->Text + len, part.data(), n);
        len += n;
    }
    buf->Text[len] = '\0';
    return std::string_view(buf->Text, len);
}

#endif  // ZV_MDAPI_TABLES_TABLE_KEYS_H
