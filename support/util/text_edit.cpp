// In-place edits of NUL-terminated text.
#include "support/util/text_edit.h"

#include <cstring>

#include "support/util/text_parse.h"

namespace {

// Edits text inside the caller's buffer and keeps no state. The trimmers share CutRight and
// CutLeft, which are told by a predicate which characters to drop. EscapeChars is the one function
// that lengthens its text, so it counts the growth before it changes a byte.
inline bool IsTrailingWhite(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

void CutRight(char* s, bool (*drop)(char)) {
    size_t len = std::strlen(s);
    while (len > 0 && drop(s[len - 1])) --len;
    s[len] = '\0';
}

void CutLeft(char* s, bool (*drop)(char)) {
    size_t skip = 0;
    while (s[skip] != '\0' && drop(s[skip])) ++skip;
    // The ranges overlap, hence memmove; the + 1 moves the terminator too.
    if (skip > 0) std::memmove(s, s + skip, std::strlen(s + skip) + 1);
}

}  // namespace

char* TrimWhite(char* s) {
    if (s == nullptr) return s;
    // Cutting the right end first leaves CutLeft less to move. Leading line breaks are kept: "\n a
    // \n" becomes "\n a".
    CutRight(s, IsTrailingWhite);
    CutLeft(s, [](char c) { return c == ' ' || c == '\t'; });
    return s;
}

char* TrimWhiteRight(char* s) {
    if (s == nullptr) return s;
    CutRight(s, IsTrailingWhite);
    return s;
}

char* TrimSpaces(char* s) {
    if (s == nullptr) return s;
    auto blank = [](char c) { return c == ' '; };
    CutRight(s, blank);
    CutLeft(s, blank);
    return s;
}

char* StrToUpper(char* s) {
    if (s == nullptr) return s;
    for (char* p = s; *p; ++p) {
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return s;
}

char* StrToLower(char* s) {
    if (s == nullptr) return s;
    for (char* p = s; *p; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
    return s;
}

char* EscapeChars(char* buf, int bufSize, const char* set, char esc) {
    if (buf == nullptr || set == nullptr || esc == '\0') return buf;
    if (bufSize < 1) return nullptr;
    const size_t room = static_cast<size_t>(bufSize);
    const size_t len = strnlen(buf, room);
    if (len >= room) return nullptr;  // no terminator inside the buffer
    size_t extra = 0;
    for (size_t i = 0; i < len; ++i) {
        if (FindCharInSet(set, buf[i])) ++extra;
    }
    // "a,b" with ',' in set grows to 4 characters and so needs a bufSize of at least 5.
    if (len + extra > room - 1) return nullptr;  // would not fit: leave buf as it was
    // Fill from the back so that the text can grow in place.
    size_t w = len + extra;
    buf[w] = '\0';
    for (size_t i = len; i-- > 0;) {
        const char c = buf[i];
        // w never drops below i, so no unread character is overwritten. For "a,b", b goes to index
        // 3, the comma to 2, esc to 1 and a to 0.
        buf[--w] = c;
        if (FindCharInSet(set, c)) buf[--w] = esc;
    }
    return buf;
}

void ReverseBuffer(unsigned char* buf, int n) {
    if (buf == nullptr || n < 2) return;
    // The indexes meet in the middle, so with an odd n the centre byte stays in place.
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
        const unsigned char t = buf[i];
        buf[i] = buf[j];
        buf[j] = t;
    }
}

int StripLineComment(char* line) {
    if (line == nullptr) return 0;
    size_t len = std::strlen(line);
    // Unsigned: GBK bytes (0x81 and above) are text, not control characters.
    while (len > 0 && static_cast<unsigned char>(line[len - 1]) < 32) --len;
    line[len] = '\0';
    // "x = 1 // y" becomes "x = 1 " with length 6, as the trailing cut is not repeated after the
    // comment goes.
    if (char* slashes = std::strstr(line, "//")) {
        *slashes = '\0';
        len = static_cast<size_t>(slashes - line);
    }
    return static_cast<int>(len);
}
