// Platform layer: the GBK -> UTF-8 converter (iconv on Linux, code page 936 on Windows) gives the
// same text on both. Bytes are written as escapes so that the build's GBK literals play no part.
#include <gtest/gtest.h>

#include <string>

#include "support/platform/platform.h"

namespace {

struct GbkCase {
    const char* name;
    std::string gbk;
    std::string utf8;
};

TEST(PlatformGbk, ConvertsAndMarksBadBytes) {
    const GbkCase cases[] = {
        {"ascii", "ab|c", "ab|c"},
        {"two characters", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"mixed", "a\xD5\xFD\x62", "a\xE6\xAD\xA3\x62"},
        {"NUL passes", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"lead byte cut at the end", "a\xD6", "a?"},
        {"lead byte without a trail byte", "\xD6\x30", "?0"},
        {"0x80 is the euro sign", "a\x80\x62", "a\xE2\x82\xAC\x62"},
        {"0xFF alone", "\xFF\x62", "?b"},
    };
    for (const GbkCase& c : cases) {
        std::string out = "x";
        EXPECT_TRUE(plat::AppendGbkAsUtf8(c.gbk.data(), c.gbk.size(), &out)) << c.name;
        EXPECT_EQ(out, "x" + c.utf8) << c.name;
    }
}

}  // namespace
