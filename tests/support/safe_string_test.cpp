// Bounded copies and formatting: termination, truncation and results.
#include "support/util/safe_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SafeCopyTest, CopiesAtMostMaxCharsAndTerminates) {
    char dst[8];
    // The '#' fill shows which bytes a call wrote. Three characters and the terminator take dst[0]
    // to dst[3], so dst[4] must still be '#'.
    std::memset(dst, '#', sizeof dst);
    EXPECT_EQ(SafeCopy(dst, "abcdef", 3), dst);
    EXPECT_STREQ(dst, "abc");
    EXPECT_EQ(dst[4], '#') << "no padding";
    // The limit counts characters without the terminator, so 7 is the largest one that fits
    // dst[8].
    SafeCopy(dst, "ab", 7);
    EXPECT_STREQ(dst, "ab");
    for (const char* src : {static_cast<const char*>(nullptr), ""}) {
        std::strcpy(dst, "old");
        SafeCopy(dst, src, 5);
        EXPECT_STREQ(dst, "");
    }
    // A limit of 0 still writes the terminator, so the destination needs room for at least one
    // byte.
    std::strcpy(dst, "old");
    SafeCopy(dst, "abc", 0);
    EXPECT_STREQ(dst, "");
    EXPECT_EQ(SafeCopy(nullptr, "abc", 3), nullptr);
}

struct FormatCase {
    const char* arg;
    const char* text;
    int result;
};

class SafeSnprintfTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SafeSnprintfTest, CutsAndReports) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(SafeSnprintf(buf, 5, "%s", GetParam().arg), GetParam().result);
    EXPECT_STREQ(buf, GetParam().text);
    EXPECT_EQ(buf[5], '#');
}

// With size 5 at most four characters and the terminator are stored. "abcd" fits and gives 4.
// "abcde" is cut to "abcd" but still gives its full length 5, equal to the size. Only from six
// characters on is the result -1, so a result equal to the size also means a cut text.
INSTANTIATE_TEST_SUITE_P(Size5, SafeSnprintfTest,
                         ::testing::Values(FormatCase{"", "", 0}, FormatCase{"abc", "abc", 3},
                                           FormatCase{"abcd", "abcd", 4}, FormatCase{"abcde", "abcd", 5},
                                           FormatCase{"abcdef", "abcd", -1}));

TEST(SafeSnprintfTest, RefusesMissingRoom) {
    char buf[4] = "xyz";
    EXPECT_EQ(SafeSnprintf(buf, 0, "%d", 1), -1);
    EXPECT_EQ(SafeSnprintf(buf, -3, "%d", 1), -1);
    EXPECT_STREQ(buf, "xyz");
    EXPECT_EQ(SafeSnprintf(nullptr, 4, "%d", 1), -1);
    // The one character equals the size, so the result is 1 although only the terminator has room.
    // 77 needs two and gives -1, with the buffer still terminated.
    EXPECT_EQ(SafeSnprintf(buf, 1, "%d", 7), 1);  // exactly size characters
    EXPECT_EQ(SafeSnprintf(buf, 1, "%d", 77), -1);
    EXPECT_STREQ(buf, "");
}

TEST(SafeSnprintfTest, FormatsLikePrintf) {
    char buf[64];
    EXPECT_EQ(SafeSnprintf(buf, sizeof buf, "%s|%d|%.2f|", "R", 6011, 1.5), 12);
    EXPECT_STREQ(buf, "R|6011|1.50|");
}

TEST(CopyFieldTest, Variants) {
    char dst[8];
    std::memset(dst, '#', sizeof dst);
    CopyField(dst, "ab", 6);
    // The explicit length compares the zero padding too, which a C string comparison would stop
    // short of.
    EXPECT_EQ(std::string(dst, 6), std::string("ab\0\0\0\0", 6));
    CopyField(dst, "abcdefgh", 4);
    EXPECT_STREQ(dst, "abc");
    std::memset(dst, '#', sizeof dst);
    CopyField(dst, "abc", 0);
    CopyBounded(dst, "abc", 0);
    EXPECT_EQ(dst[0], '#');
    // Here the size includes the terminator: 3 leaves "ab", where SafeCopy with 3 leaves "abc".
    CopyBounded(dst, "abcdef", 3);
    EXPECT_STREQ(dst, "ab");
    CopyFieldTrim(dst, "  ab \t", 8);
    EXPECT_STREQ(dst, "ab");
    CopyFieldTrimRight(dst, "  ab \t", 8);
    EXPECT_STREQ(dst, "  ab");
}

struct SubCase {
    const char* src;
    int offset;
    int count;
    const char* text;
};

class SubStringTest : public ::testing::TestWithParam<SubCase> {};

TEST_P(SubStringTest, StaysInsideSource) {
    const SubCase& c = GetParam();
    char dst[32];
    // The fill makes the empty results meaningful: even for a null source or a bad offset,
    // SubString must write a terminator.
    std::memset(dst, '#', sizeof dst);
    SubString(c.src, dst, c.offset, c.count);
    EXPECT_STREQ(dst, c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, SubStringTest,
                         ::testing::Values(SubCase{"20261227", 4, 2, "12"}, SubCase{"abc", 1, 10, "bc"},
                                           SubCase{"abc", 3, 2, ""}, SubCase{"abc", 9, 2, ""},
                                           SubCase{"abc", -1, 2, ""}, SubCase{"abc", 0, -1, ""},
                                           SubCase{nullptr, 0, 2, ""}, SubCase{"abc", 0, 0, ""}));

TEST(SubStringTest, TrimVariant) {
    char dst[16];
    // Offset 1 and count 6 pick "  ab  ", which is trimmed after the cut.
    SubStringTrim("x  ab  y", dst, 1, 6);
    EXPECT_STREQ(dst, "ab");
}

}  // namespace
