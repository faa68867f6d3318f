// CSList: split, access and join of '|'-separated protocol lines.
#include "support/strings/slist.h"

#include <cstring>

#include "support/strings/gbk_cut.h"

namespace {

// The texts GetBuff's trim removes at both ends of an item.
inline bool IsTrimChar(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The ready-made negative answer that replaces a join that failed.
const char kJoinFailedLine[] = "R|||N|CSList 类GetBuff 系统异常";

// One item of a join into out (room characters): the item's len characters at *used, cut at a
// character boundary to what is left (then *cut), then its '|' when room is left for it (else
// *cut as well).
void JoinItem(char* out, size_t room, size_t* used, const char* item, size_t len, bool* cut) {
    if (len > room - *used) {
        len = GbkCutLength(item, room - *used);
        *cut = true;
    }
    std::memcpy(out + *used, item, len);
    *used += len;
    if (*cut) return;
    if (*used < room) {
        out[(*used)++] = '|';
    } else {
        *cut = true;
    }
}

}  // namespace

CSList::CSList() : long_{}, count_(0), blank_{' ', '\0'} {
    for (auto& slot : inline_) slot[0] = '\0';
}

CSList::~CSList() { Clear(); }

void CSList::Clear() {
    const int held = count_ < kInlineItems ? count_ : kInlineItems;
    for (int k = 0; k < held; ++k) {
        if (long_[k] != nullptr) {
            delete[] long_[k];
            long_[k] = nullptr;
        }
        inline_[k][0] = '\0';
    }
    overflow_.clear();
    count_ = 0;
}

void CSList::Store(int k, const char* text, size_t len, bool append) {
    if (k < kInlineItems) {
        // A long copy held for this slot goes first, whatever replaces it.
        if (long_[k] != nullptr) {
            delete[] long_[k];
            long_[k] = nullptr;
        }
        if (len >= static_cast<size_t>(kInlineChars)) {
            char* copy = new char[len + 1];
            std::memcpy(copy, text, len);
            copy[len] = '\0';
            long_[k] = copy;
        } else {
            std::memcpy(inline_[k], text, len);
            inline_[k][len] = '\0';
        }
    } else if (append) {
        overflow_.emplace_back(text, len);
    } else {
        overflow_[k - kInlineItems].assign(text, len);
    }
    if (append) ++count_;
}

char* CSList::ItemText(int k) {
    if (k < kInlineItems) return long_[k] ? long_[k] : inline_[k];
    // data(), not c_str(): callers may shorten the text in place.
    return overflow_[k - kInlineItems].data();
}

bool CSList::Split(const char* text, char separator) {
    Clear();
    if (text == nullptr || *text == '\0') {
        Store(0, " ", 1, true);
        return true;
    }
    const char* p = text;
    for (;;) {
        // Fast path for the inline slots: copy while scanning, so a short field
        // costs one pass and no calls. Clear left every long pointer null.
        if (count_ < kInlineItems) {
            char* slot = inline_[count_];
            int n = 0;
            while (n < kInlineChars - 1 && p[n] != separator && p[n] != '\0') {
                slot[n] = p[n];
                ++n;
            }
            if (n < kInlineChars - 1) {
                const char* stop = p + n;     // the separator or the terminator
                if (n == 0) slot[n++] = ' ';  // an empty field is one blank
                slot[n] = '\0';
                ++count_;
                if (*stop == '\0') break;
                p = stop + 1;
                continue;
            }
        }
        // A long field, or one beyond the inline slots.
        const char* fieldEnd = p;
        while (*fieldEnd != separator && *fieldEnd != '\0') ++fieldEnd;
        size_t len = static_cast<size_t>(fieldEnd - p);
        if (len == 0) {
            Store(count_, " ", 1, true);
        } else {
            if (len > static_cast<size_t>(kMaxSplitField)) len = kMaxSplitField;
            Store(count_, p, len, true);
        }
        if (*fieldEnd == '\0') break;
        p = fieldEnd + 1;
    }
    return true;
}

char* CSList::GetAt(int index) {
    if (index < 0 || index >= count_) {
        // Reset on every call: a caller may have shortened the last answer.
        blank_[0] = ' ';
        blank_[1] = '\0';
        return blank_;
    }
    return ItemText(index);
}

void CSList::SetAt(const char* text, int index) {
    if (index < 0 || index >= count_) return;
    if (text == nullptr) text = "";
    Store(index, text, std::strlen(text), false);
}

bool CSList::Add(const char* text) {
    if (text == nullptr) text = "";
    Store(count_, text, std::strlen(text), true);
    return true;
}

int CSList::GetBuff(char* out, int outSize, bool trim) {
    if (out == nullptr || outSize < 1) return 0;
    out[0] = '\0';
    const size_t room = static_cast<size_t>(outSize) - 1;  // characters that fit
    size_t used = 0;
    int joined = 0;
    bool cut = false;
    try {
        for (int k = 0; k < count_ && !cut; ++k) {
            const char* item = ItemText(k);
            size_t len = std::strlen(item);
            if (trim) {
                while (len > 0 && IsTrimChar(*item)) {
                    ++item;
                    --len;
                }
                while (len > 0 && IsTrimChar(item[len - 1])) --len;
            }
            JoinItem(out, room, &used, item, len, &cut);
            if (k < kInlineItems) ++joined;
        }
    } catch (...) {
        // Nothing in the walk allocates today; keep the defined answer anyway.
        std::strncpy(out, kJoinFailedLine, room);
        out[room < sizeof(kJoinFailedLine) - 1 ? room : sizeof(kJoinFailedLine) - 1] = '\0';
        return joined;
    }
    out[used] = '\0';
    const int written = static_cast<int>(used);
    if (!cut && used > 0) out[used - 1] = '\0';  // the join fitted: drop the final '|'
    return written;
}

int CSList::JoinAsSplit(const char* text, char separator, char* out, int outSize) {
    if (out == nullptr || outSize < 1) return 0;
    if (text == nullptr) text = "";
    // GetBuff's walk over the items that Split would store (a field, one blank for an empty one,
    // an empty text being one empty field, at most kMaxSplitField characters each, each followed
    // by '|' while room is left), one character at a time: most fields of a pushed line are a
    // few characters long, so a scan and a copy call per field would cost more than the bytes.
    char* o = out;
    char* const end = out + (outSize - 1);
    const char* p = text;
    bool cut = false;
    for (;;) {
        if (*p == separator || *p == '\0') {
            if (o == end) {  // not even the blank fits
                cut = true;
                break;
            }
            *o++ = ' ';
        } else {
            const char* const item = p;
            char* const itemOut = o;
            for (int n = 0; *p != separator && *p != '\0'; ++p) {
                if (n == kMaxSplitField) continue;  // the rest of a long field is not kept
                if (o == end) {
                    // The field does not fit: as much of it as ends on a character boundary.
                    o = itemOut + GbkCutLength(item, static_cast<size_t>(end - itemOut));
                    cut = true;
                    break;
                }
                *o++ = *p;
                ++n;
            }
            if (cut) break;
        }
        if (o == end) {  // no room for the field's '|'
            cut = true;
            break;
        }
        *o++ = '|';
        if (*p == '\0') break;
        ++p;
    }
    const size_t used = static_cast<size_t>(o - out);
    out[used] = '\0';
    if (!cut && used > 0) out[used - 1] = '\0';  // the join fitted: drop the final '|'
    return static_cast<int>(used);
}
