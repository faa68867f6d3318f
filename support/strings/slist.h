// CSList: the fields of one '|'-separated protocol line.
//
// Split cuts a line into items, GetAt/SetAt read and replace items by index,
// GetBuff joins them again with '|'. An empty field is stored as one blank, an
// index out of range reads as one blank, and a trailing separator adds one
// more blank item, so a split and re-joined line keeps its field positions.
//
// Storage: items 0..99 shorter than 100 characters live in inline slots (no
// heap use for nearly every protocol field); a longer item among the first 100
// gets its own heap copy; items from 100 on live in an overflow list. The
// inline slots take 10,000 bytes: keep one object per line and reuse it, as
// Split clears it.
//
// Thread-safety: none. An object belongs to one thread; nothing in it, the
// out-of-range buffer included, is shared between objects.
#pragma once

#include <string>
#include <vector>

class CSList {
public:
    static constexpr int kInlineItems = 100;   // items held in the inline slots
    static constexpr int kInlineChars = 100;   // an inline slot's bytes, terminator included
    static constexpr int kMaxSplitField = 4096;  // Split keeps at most this many characters of a field

    CSList();
    virtual ~CSList();
    CSList(const CSList&) = delete;
    CSList& operator=(const CSList&) = delete;

    // Replaces the contents by the fields of `text` cut at `separator`
    // (compared as a single byte). A null or empty text gives one item " ".
    // Each field keeps at most its first kMaxSplitField characters. Returns true.
    bool Split(const char* text, char separator);

    int GetCount() const { return count_; }

    // The item's stored text, owned by the list and valid until the item is
    // replaced or the list is cleared or split again. Callers may shorten it in
    // place but never lengthen it. For an index below 0 or not below the count:
    // a buffer of this object set to " " on every such call.
    char* GetAt(int index);

    // Replaces item `index` by a copy of `text` (null reads as empty). An index
    // below 0 or not below the count changes nothing. Note: text first.
    void SetAt(const char* text, int index);

    // Appends a copy of `text` (null reads as empty) as the last item. Returns true.
    bool Add(const char* text);

    // Frees every long item, empties the inline slots and the overflow list.
    void Clear();

    // Joins all items with '|' into `out` of `outSize` bytes, never writing more
    // than outSize - 1 characters and always terminating. With `trim` each item
    // is joined without its leading and trailing blanks, tabs, CR and LF (the
    // stored item is unchanged). When the whole join fitted its final '|' is
    // dropped; when it was cut the text ends where it was cut (at a GBK
    // character boundary: a double-byte character that does not fit is left out).
    // Returns the characters written before the final '|' was dropped (0 for
    // an empty list). A null `out` or an outSize below 1 writes nothing and
    // returns 0.
    int GetBuff(char* out, int outSize, bool trim);

    // The text that Split(text, separator) then GetBuff(out, outSize, false) writes (and its
    // result), made in one pass over text without storing the items: for a caller that only
    // wants the line in the list's form.
    static int JoinAsSplit(const char* text, char separator, char* out, int outSize);

private:
    // Stores len characters at text as item k (k < count_ or k == count_ for
    // an append, which the callers arrange).
    void Store(int k, const char* text, size_t len, bool append);
    char* ItemText(int k);

    char inline_[kInlineItems][kInlineChars];
    char* long_[kInlineItems];            // heap copy of item k when it has 100+ characters
    std::vector<std::string> overflow_;   // items kInlineItems.. in order
    int count_;
    char blank_[2];                       // the out-of-range answer " "
};
