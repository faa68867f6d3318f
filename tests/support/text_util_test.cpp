// Text parsing and editing helpers, checksums and the string scrambler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/util/checksum.h"
#include "support/util/scramble.h"
#include "support/util/text_edit.h"
#include "support/util/text_parse.h"

namespace {

TEST(TextParseTest, FindCharInSetAndFindString) {
    EXPECT_STREQ(FindCharInSet("tcp://h:7000", ':'), "://h:7000");
    EXPECT_EQ(FindCharInSet(",;", 'x'), nullptr);
    // The terminator does not count as a member of the set, so searching for '\0' gives null,
    // where strchr would return a pointer to the end of the string.
    EXPECT_EQ(FindCharInSet(",;", '\0'), nullptr);
    EXPECT_EQ(FindCharInSet(nullptr, ','), nullptr);
    EXPECT_STREQ(FindString("a.zlg.bak", ".zlg"), ".zlg.bak");
    EXPECT_EQ(FindString("abc", "x"), nullptr);
}

// Two neighbouring commas enclose an empty token, so "a,,b" gives three tokens. Only a null return
// ends the loop; an empty token is a valid pointer and must not be taken for the end.
TEST(TextParseTest, NextTokenYieldsEmptyTokens) {
    char text[] = "a,,b";
    char* cursor = text;
    std::vector<std::string> got;
    while (char* t = NextToken(&cursor, ",")) got.emplace_back(t);
    EXPECT_EQ(got, (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(NextToken(nullptr, ","), nullptr);
}

TEST(TextParseTest, Numbers) {
    // The lone 0 is passed over in favour of the later 12, while "x10y5" stops at its first
    // number, 10. A result of 0 therefore also stands for "no number found".
    EXPECT_EQ(ParseFirstNumber("a0b12"), 12u);
    EXPECT_EQ(ParseFirstNumber("x10y5"), 10u);
    EXPECT_EQ(ParseFirstNumber("none"), 0u);
    EXPECT_EQ(TextToInt("  -42x"), -42);
    EXPECT_EQ(TextToInt("+7"), 7);
    // Only one sign is accepted; the second one stops the parse before a digit is read.
    EXPECT_EQ(TextToInt("+-7"), 0);
    EXPECT_EQ(TextToInt("abc"), 0);
    EXPECT_EQ(TextToInt("99999999999999"), 2147483647);
    EXPECT_EQ(SubStringToInt("20261227", 4, 2), 12);
    EXPECT_EQ(SubStringToInt("12", 1, 40), 2);                            // stays in the source
    // The 15 digits that remain, 123456789012345, still exceed an int, so the result is held at
    // the int maximum.
    EXPECT_EQ(SubStringToInt("1234567890123456789", 0, 40), 2147483647);  // count cut to 15
    EXPECT_EQ(SubStringToInt("12", 5, 2), 0);
}

// The number is an index into the flag text: 1 picks 'Y' from "NY". An index past the end or a
// null text falls back to 'N'.
TEST(TextParseTest, YesNoFlag) {
    EXPECT_EQ(YesNoFlag("NY", 1), 'Y');
    EXPECT_EQ(YesNoFlag("NY", 0), 'N');
    EXPECT_EQ(YesNoFlag("NY", 5), 'N');
    EXPECT_EQ(YesNoFlag(nullptr, 0), 'N');
}

TEST(TextParseTest, GetDelimitedField) {
    char out[8];
    char err[128];
    // Fields count from 0, and a successful call returns the offset just past the field: "cd"
    // fills offsets 3 and 4, giving 5. Zero is left to mean failure.
    EXPECT_EQ(GetDelimitedField("ab,cd,ef", ',', 1, out, sizeof out, err), 5);
    EXPECT_STREQ(out, "cd");
    EXPECT_EQ(GetDelimitedField("ab,cd,ef", ',', 2, out, sizeof out, err), 8);
    EXPECT_STREQ(out, "ef");
    err[0] = '\0';
    EXPECT_EQ(GetDelimitedField("ab,cd", ',', 3, out, sizeof out, err), 0);
    EXPECT_STREQ(err, "在字符串<ab,cd>中，没有第(3)个参数");
    // Eight characters need nine bytes with the terminator, so the field is refused. The seven of
    // "abcdefg" just fit below, and the return is 3 + 7 = 10.
    EXPECT_EQ(GetDelimitedField("ab,abcdefgh", ',', 1, out, sizeof out, err), 0);
    EXPECT_STREQ(err, "在字符串<ab,abcdefgh>中，参数[1]定义超过了允许长度8");
    EXPECT_EQ(GetDelimitedField("ab,abcdefg", ',', 1, out, sizeof out, nullptr), 10);
    EXPECT_STREQ(out, "abcdefg");
}

TEST(TextEditTest, Trims) {
    char a[] = " \tab \r\n";
    EXPECT_STREQ(TrimWhite(a), "ab");
    char b[] = " \tab \r\n";
    EXPECT_STREQ(TrimWhiteRight(b), " \tab");
    char c[] = "  a\tb  ";
    EXPECT_STREQ(TrimSpaces(c), "a\tb");
    char d[] = "   ";
    EXPECT_STREQ(TrimSpaces(d), "");
}

TEST(TextEditTest, CaseAndReverse) {
    char s[] = "aZ9正确";
    EXPECT_STREQ(StrToUpper(s), "AZ9正确");
    EXPECT_STREQ(StrToLower(s), "az9正确");
    EXPECT_EQ(StrToUpper(nullptr), nullptr);
    unsigned char b[] = {1, 2, 3, 4, 5};
    ReverseBuffer(b, 5);
    EXPECT_EQ(std::vector<unsigned char>(b, b + 5), (std::vector<unsigned char>{5, 4, 3, 2, 1}));
}

TEST(TextEditTest, EscapeCharsStaysInsideTheBuffer) {
    char buf[16] = "a|b'c";
    EXPECT_EQ(EscapeChars(buf, sizeof buf, "|'", '\\'), buf);
    EXPECT_STREQ(buf, "a\\|b\\'c");
    // 7 characters plus 2 escapes do not fit into 8 bytes: unchanged, null.
    char tight[12] = "ab|cd|e";
    EXPECT_EQ(EscapeChars(tight, 8, "|", '\\'), nullptr);
    EXPECT_STREQ(tight, "ab|cd|e");
    // Nine characters plus the terminator take exactly 10 bytes, the smallest size that succeeds
    // here.
    EXPECT_EQ(EscapeChars(tight, 10, "|", '\\'), tight);
    EXPECT_STREQ(tight, "ab\\|cd\\|e");
    // No terminator within bufSize.
    char full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(EscapeChars(full, 4, "|", '\\'), nullptr);
    EXPECT_EQ(EscapeChars(buf, sizeof buf, "|", '\0'), buf);
}

TEST(TextEditTest, StripLineComment) {
    char a[] = "key = 1 // note\r\n";
    EXPECT_EQ(StripLineComment(a), 8);
    EXPECT_STREQ(a, "key = 1 ");
    char b[] = "正确\n";
    // The result is the remaining length in bytes, with the line end dropped. Expecting 4 assumes
    // two bytes per Chinese character, as in GBK; UTF-8 would give 6.
    EXPECT_EQ(StripLineComment(b), 4);
}

TEST(ChecksumTest, KnownValues) {
    // Worked by hand: 'a' is 97 and 'b' is 98, so 97 * 33 + 98 = 3299.
    EXPECT_EQ(HashTimes33("ab"), 3299u);
    EXPECT_EQ(HashTimes33(""), 0u);
    EXPECT_EQ(HashTimes33("\xFF"), 0xFFFFFFFFu);  // bytes count as signed
    const unsigned char digits[] = "123456789";
    EXPECT_EQ(Crc16(digits, 9), 0xC331);
    EXPECT_EQ(Crc16(digits, 0), 0);
}

// The table is set up before the first scramble. The buffers are sized for the longest case: 512
// characters and a terminator in out, 255 and a terminator in back.
TEST(ScrambleTest, RoundTripAndLimits) {
    InitScrambleTable();
    char out[520];
    char back[260];
    ScrambleString(out, "");
    EXPECT_EQ(std::strlen(out), 30u);
    EXPECT_EQ(UnscrambleString(back, out), back);
    EXPECT_STREQ(back, "");

    const std::string text = "user|密码|123";
    ScrambleString(out, text.c_str());
    EXPECT_EQ(std::strlen(out), 30u);
    char* end = UnscrambleString(back, out);
    EXPECT_EQ(std::string(back), text);
    // The return value points at the end of the decoded text, which is why the empty string above
    // returned back itself.
    EXPECT_EQ(end, back + text.size());

    const std::string big(300, 'k');
    ScrambleString(out, big.c_str());
    EXPECT_EQ(std::strlen(out), 512u);
    UnscrambleString(back, out);
    // Input beyond 255 bytes is cut without an error, so only the first 255 of the 300 come back.
    EXPECT_EQ(std::string(back), big.substr(0, 255));

    // Cut input, short input and bytes outside the alphabet stay in bounds.
    out[10] = '\0';
    UnscrambleString(back, out);
    EXPECT_EQ(std::strlen(back), 4u);
    UnscrambleString(back, "abc");
    EXPECT_STREQ(back, "");
    UnscrambleString(back, "\xFF\xFF\x80\x81\xFE");
    // A limit of zero or below yields 0.
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(RandomBelow(-3), 0);
    for (int i = 0; i < 100; ++i) EXPECT_LT(RandomBelow(4), 4);
}

}  // namespace
