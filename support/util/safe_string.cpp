// Bounded copies and formatting into fixed-size character fields.
#include "support/util/safe_string.h"

#include <cstdio>
#include <cstring>

#include "support/strings/gbk_cut.h"
#include "support/util/text_edit.h"

char* SafeCopy(char* dst, const char* src, size_t maxChars) {
    if (dst == nullptr) return nullptr;
    size_t len = src ? strnlen(src, maxChars) : 0;
    // Possibly cut (src[maxChars] is not read: src may be a full field without
    // a terminator); a text that ends in a lone lead byte loses it either way.
    if (len == maxChars) len = GbkCutLength(src, len);
    if (len > 0) std::memcpy(dst, src, len);
    dst[len] = '\0';
    return dst;
}

int SafeVsnprintf(char* buf, int size, const char* fmt, va_list args) {
    if (buf == nullptr || size < 1) return -1;
    if (fmt == nullptr) {
        buf[0] = '\0';
        return 0;
    }
    const int n = std::vsnprintf(buf, static_cast<size_t>(size), fmt, args);
    buf[size - 1] = '\0';
    if (n < 0) {
        buf[0] = '\0';
        return -1;
    }
    if (n >= size) buf[GbkCutLength(buf, static_cast<size_t>(size) - 1)] = '\0';  // cut
    // The results of the bounded formatter this library was written against:
    // the length when it fits, size when only the terminator is lost, -1 beyond.
    if (n < size) return n;
    if (n == size) return size;
    return -1;
}

int SafeSnprintf(char* buf, int size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = SafeVsnprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}

char* CopyField(char* dst, const char* src, int size) {
    if (dst == nullptr || size < 1) return dst;
    std::strncpy(dst, src ? src : "", static_cast<size_t>(size));
    dst[size - 1] = '\0';
    return dst;
}

char* CopyBounded(char* dst, const char* src, size_t size) {
    if (dst == nullptr || size == 0) return dst;
    std::strncpy(dst, src ? src : "", size - 1);
    dst[size - 1] = '\0';
    if (size > 1 && dst[size - 2] != '\0') {
        // Possibly cut: a character left without its second byte goes (NUL, as strncpy pads).
        dst[GbkCutLength(dst, size - 1)] = '\0';
    }
    return dst;
}

char* CopyFieldTrim(char* dst, const char* src, int size) {
    if (dst == nullptr || size < 1) return dst;
    return TrimWhite(CopyField(dst, src, size));
}

char* CopyFieldTrimRight(char* dst, const char* src, int size) {
    if (dst == nullptr || size < 1) return dst;
    return TrimWhiteRight(CopyField(dst, src, size));
}

void SubString(const char* src, char* dst, int offset, int count) {
    if (dst == nullptr) return;
    dst[0] = '\0';
    if (src == nullptr || offset < 0 || count < 0) return;
    const size_t start = static_cast<size_t>(offset);
    if (strnlen(src, start) < start) return;  // the text ends before offset
    const size_t len = strnlen(src + start, static_cast<size_t>(count));
    std::memcpy(dst, src + start, len);
    dst[len] = '\0';
}

void SubStringTrim(const char* src, char* dst, int offset, int count) {
    SubString(src, dst, offset, count);
    if (dst != nullptr) TrimWhite(dst);
}
