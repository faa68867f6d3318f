// Bounded copy and trimming of NUL-terminated text.
#include "support/strings/str_helpers.h"

#include <cstring>

#include "support/strings/gbk_cut.h"

namespace {

// StrCopy fills a bounded buffer, while the trims edit the caller's text in place and return the
// same pointer, so Trim can nest them.
inline bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

char* StrCopy(const char* src, char* dst, int size) {
    if (dst == nullptr || size < 1) return dst;
    const size_t room = static_cast<size_t>(size) - 1;
    size_t len = src ? strnlen(src, room) : 0;
    // With size 5, four bytes ending in an unpaired lead byte give len 3; the memset then clears
    // dst[3] and dst[4].
    if (len == room) len = GbkCutLength(src, len);  // possibly cut (src[room] is not read)
    if (len > 0) std::memcpy(dst, src, len);
    std::memset(dst + len, 0, room - len + 1);
    return dst;
}

char* TrimLeft(char* s) {
    if (s == nullptr) return s;
    size_t skip = 0;
    while (IsBlankChar(s[skip])) ++skip;
    // The ranges may overlap, hence memmove; the + 1 carries the terminator along.
    if (skip > 0) std::memmove(s, s + skip, std::strlen(s + skip) + 1);
    return s;
}

char* TrimRight(char* s) {
    if (s == nullptr) return s;
    size_t len = std::strlen(s);
    while (len > 0 && IsBlankChar(s[len - 1])) --len;
    s[len] = '\0';
    return s;
}

char* Trim(char* s) { return TrimRight(TrimLeft(s)); }
