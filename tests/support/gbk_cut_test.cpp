// A cut text never ends in half a GBK character: every bounded copy and the
// string list's join, over GBK bytes typed by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/strings/slist.h"
#include "support/util/safe_string.h"

namespace {

// Each cutter keeps at most max bytes of text and returns what it kept.
struct Cutter {
    const char* name;
    std::function<std::string(const std::string& text, size_t max)> cut;
};

const Cutter kCutters[] = {
    {"SafeCopy",
     [](const std::string& t, size_t max) {
         char out[300];
         return std::string(SafeCopy(out, t.c_str(), max));
     }},
    {"SafeSnprintf",
     [](const std::string& t, size_t max) {
         char out[300];
         SafeSnprintf(out, static_cast<int>(max + 1), "%s", t.c_str());
         return std::string(out);
     }},
    {"StrCopy",
     [](const std::string& t, size_t max) {
         char out[300];
         return std::string(StrCopy(t.c_str(), out, static_cast<int>(max + 1)));
     }},
    {"CopyBounded",
     [](const std::string& t, size_t max) {
         char out[300];
         return std::string(CopyBounded(out, t.c_str(), max + 1));
     }},
    {"CSList::GetBuff",
     [](const std::string& t, size_t max) {
         CSList items;
         items.Split(t.c_str(), '|');
         char out[300];
         items.GetBuff(out, static_cast<int>(max + 1), false);
         return std::string(out);
     }},
};

TEST(GbkCutTest, CutTextsEndOnACharacterBoundary) {
    // "\xD6\xD0" is one GBK character, "\xCE\xC4" another; "\x81\x40" is a
    // pair whose trail byte is '@'; 0x80, 0xFF and 0x7F never pair up.
    struct Case {
        std::string text;
        size_t max;
        std::string kept;
    };
    const std::string err254(254, 'e');
    const Case cases[] = {
        {"ab\xD6\xD0", 3, "ab"},                       // the cut falls inside the character
        {"ab\xD6\xD0", 4, "ab\xD6\xD0"},               // fits whole
        {"ab\xD6\xD0x", 4, "ab\xD6\xD0"},              // cut right after it
        {"\xD6\xD0\xCE\xC4", 3, "\xD6\xD0"},           // second character split
        {"\xD6\xD0\xCE\xC4", 2, "\xD6\xD0"},           // 0xD0 ends a pair, though it could lead one
        {"\xD6\xD0\xD6\xD0\xD6\xD0", 5, "\xD6\xD0\xD6\xD0"},
        {"a\xD6\xD0\xCE\xC4", 4, "a\xD6\xD0"},           // pairs at odd offsets
        {"\x81\x40\x81\x40\x81\x40", 5, "\x81\x40\x81\x40"},  // '@' is a trail, not a fresh start
        {"A\x81\x40", 2, "A"},
        {"\x80\x80\x80", 2, "\x80\x80"},               // 0x80 is a single byte
        {"\xFF\xFF\xFF", 2, "\xFF\xFF"},               // so is 0xFF
        {"\x81\x7F\x41", 2, "\x81\x7F"},               // 0x7F is no trail: two single bytes
        {"abc", 2, "ab"},
        {err254 + "\xB2\xD9", 255, err254},            // an error text cut to 255 bytes
        {err254 + "e\xB2\xD9", 255, err254 + "e"},
    };
    for (const Cutter& c : kCutters) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(c.name) + " max " + std::to_string(k.max));
            EXPECT_EQ(c.cut(k.text, k.max), k.kept);
        }
    }
}

}  // namespace
