// Cutting GBK texts at a character boundary.
#include "support/strings/gbk_cut.h"

size_t GbkCutLength(const char* text, size_t len) {
    if (text == nullptr || len == 0) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (!IsGbkLead(p[len - 1])) return len;  // a trail byte or a single-byte character
    // A byte that is no lead byte ends a character (as a single byte or as a
    // trail), so the parse can start after the last one before the cut instead
    // of at the start of the text: only the run of lead-range bytes is walked.
    size_t i = len - 1;
    while (i > 0 && IsGbkLead(p[i - 1])) --i;
    while (i < len - 1) i += (IsGbkLead(p[i]) && IsGbkTrail(p[i + 1])) ? 2 : 1;
    // i == len - 1: the last byte starts a character; i == len: it ended a pair.
    return i == len - 1 ? len - 1 : len;
}
