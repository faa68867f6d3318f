// CSList: split, access, replace and join of '|'-separated lines; and the
// small in-place string helpers beside it.
#include "support/strings/slist.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/strings/str_helpers.h"

namespace {

// Copies the items out, so that two lists, or a list and its expected contents, can be compared as
// a whole.
std::vector<std::string> Items(CSList& l) {
    std::vector<std::string> v;
    for (int i = 0; i < l.GetCount(); ++i) v.emplace_back(l.GetAt(i));
    return v;
}

struct SplitCase {
    const char* text;
    std::vector<std::string> items;
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, GivesItems) {
    CSList l;
    ASSERT_TRUE(l.Split(GetParam().text, '|'));
    EXPECT_EQ(Items(l), GetParam().items);
}

// Every separator starts another item, so n separators give n + 1 items, and an empty field is
// stored as one blank. "a|b|" therefore has three items, the last being " ".
INSTANTIATE_TEST_SUITE_P(Lines, SplitTest,
                         ::testing::Values(SplitCase{"", {" "}}, SplitCase{"x", {"x"}},
                                           SplitCase{"x|", {"x", " "}}, SplitCase{"a|b", {"a", "b"}},
                                           SplitCase{"a|b|", {"a", "b", " "}}, SplitCase{"a||b", {"a", " ", "b"}},
                                           SplitCase{"|", {" ", " "}}, SplitCase{"||", {" ", " ", " "}},
                                           SplitCase{"R|1|6011|", {"R", "1", "6011", " "}}));

TEST(CSListTest, NullTextSplitsAsEmpty) {
    CSList l;
    l.Split(nullptr, '|');
    ASSERT_EQ(l.GetCount(), 1);
    EXPECT_STREQ(l.GetAt(0), " ");
}

TEST(CSListTest, SplitReplacesPreviousContents) {
    CSList l;
    l.Split("a|b|c|d", '|');
    l.Split("x|y", '|');
    EXPECT_EQ(Items(l), (std::vector<std::string>{"x", "y"}));
}

TEST(CSListTest, SeparatorIsComparedAsOneByte) {
    // GBK "正确" is D5 FD C8 B7; splitting on 0xFD cuts the first character.
    CSList l;
    // The expected bytes need the literal compiled to GBK. In UTF-8 the two characters contain no
    // 0xFD byte, and the split would give one item.
    l.Split("正确", '\xFD');
    ASSERT_EQ(l.GetCount(), 2);
    EXPECT_STREQ(l.GetAt(0), "\xD5");
    EXPECT_STREQ(l.GetAt(1), "\xC8\xB7");
}

TEST(CSListTest, OutOfRangeReadsAsBlankEveryTime) {
    CSList l;
    l.Split("a|b", '|');
    for (int index : {-1, 2, 1000, -1000}) {
        char* p = l.GetAt(index);
        EXPECT_STREQ(p, " ") << index;
        p[0] = '\0';  // a caller that shortens the answer does not change the next one
    }
    EXPECT_STREQ(l.GetAt(5), " ");
    // Index 2 equals the count: SetAt does not append, it ignores every index outside the list.
    l.SetAt("z", 2);
    l.SetAt("z", -1);
    EXPECT_EQ(Items(l), (std::vector<std::string>{"a", "b"}));
}

TEST(CSListTest, LongFieldsAreCutAt4096WhereverTheyStand) {
    const std::string big(5000, 'q');
    const std::string cut(4096, 'q');
    CSList l;
    // The long field is tried once before a separator and once at the end of the text, since both
    // endings must apply the same cut.
    l.Split(("a|" + big + "|b").c_str(), '|');
    EXPECT_EQ(Items(l), (std::vector<std::string>{"a", cut, "b"}));
    l.Split(("a|" + big).c_str(), '|');
    EXPECT_EQ(Items(l), (std::vector<std::string>{"a", cut}));
    // Add and SetAt keep the whole text.
    l.Add(big.c_str());
    EXPECT_EQ(std::string(l.GetAt(2)), big);
}

TEST(CSListTest, ItemsAroundTheInlineLimit) {
    // The lengths lie just below, at and above 100, and SetAt crosses that length in both
    // directions. Item 2 is read last to show that its neighbours growing did not disturb it.
    const std::string s99(99, 'a'), s100(100, 'b'), s150(150, 'c');
    CSList l;
    l.Add(s99.c_str());
    l.Add(s100.c_str());
    l.Add("x");
    EXPECT_EQ(std::string(l.GetAt(0)), s99);
    EXPECT_EQ(std::string(l.GetAt(1)), s100);
    // Replacing a long item by a short one and back again.
    l.SetAt("short", 1);
    EXPECT_STREQ(l.GetAt(1), "short");
    l.SetAt(s150.c_str(), 1);
    EXPECT_EQ(std::string(l.GetAt(1)), s150);
    l.SetAt(s150.c_str(), 0);
    EXPECT_EQ(std::string(l.GetAt(0)), s150);
    EXPECT_STREQ(l.GetAt(2), "x");

    const std::string s98(98, 'd');
    l.Split((s98 + "|" + s99 + "|" + s100 + "|" + s99).c_str(), '|');
    EXPECT_EQ(Items(l), (std::vector<std::string>{s98, s99, s100, s99}));
}

TEST(CSListTest, OverflowItemsBeyondTheHundredth) {
    std::string line;
    for (int i = 0; i < 150; ++i) line += "f" + std::to_string(i) + "|";
    // Drops the final '|', which would otherwise add a blank 151st item.
    line.pop_back();
    CSList l;
    l.Split(line.c_str(), '|');
    ASSERT_EQ(l.GetCount(), 150);
    // Index 99 is the hundredth item and 100 the first one beyond it; reads, SetAt and Add must
    // work alike on both sides.
    EXPECT_STREQ(l.GetAt(99), "f99");
    EXPECT_STREQ(l.GetAt(100), "f100");
    EXPECT_STREQ(l.GetAt(120), "f120");
    EXPECT_STREQ(l.GetAt(149), "f149");
    l.SetAt("changed", 120);
    EXPECT_STREQ(l.GetAt(120), "changed");
    const std::string longItem(300, 'L');
    l.SetAt(longItem.c_str(), 130);
    l.Add("last");
    EXPECT_EQ(l.GetCount(), 151);
    EXPECT_STREQ(l.GetAt(150), "last");

    // The round trip gives equal lists because no item is empty or contains '|', the longest has
    // 300 characters, below the 4096 cut of Split, and the joined line fits the buffer.
    std::vector<char> out(8192);
    l.GetBuff(out.data(), static_cast<int>(out.size()), false);
    CSList back;
    back.Split(out.data(), '|');
    EXPECT_EQ(Items(back), Items(l));
}

TEST(CSListTest, ClearEmptiesEverything) {
    CSList l;
    // Item i has i characters, so the list holds an empty item, short ones, ones of 100 and more,
    // and over a hundred items when it is cleared.
    for (int i = 0; i < 120; ++i) l.Add(std::string(i, 'x').c_str());
    l.Clear();
    EXPECT_EQ(l.GetCount(), 0);
    char out[8] = "junk";
    EXPECT_EQ(l.GetBuff(out, sizeof out, false), 0);
    EXPECT_STREQ(out, "");
}

struct JoinCase {
    std::vector<std::string> items;
    int outSize;
    bool trim;
    const char* text;
    // The result counts a '|' after every item, capped at outSize - 1, while the text loses the
    // final '|'. {"ab", "cd"} makes "ab|cd|", six characters: with outSize 7 the result is 6 and
    // the text "ab|cd". With outSize 6 the cut already removes that '|', so the text is the same
    // but the result is 5.
    int result;
};

class JoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinTest, Joins) {
    const JoinCase& c = GetParam();
    CSList l;
    for (const auto& s : c.items) l.Add(s.c_str());
    // The eight extra bytes hold '#', so a write just past outSize shows up as a changed byte
    // instead of damaging other memory.
    std::vector<char> out(static_cast<size_t>(c.outSize) + 8, '#');
    EXPECT_EQ(l.GetBuff(out.data(), c.outSize, c.trim), c.result);
    EXPECT_STREQ(out.data(), c.text);
    EXPECT_EQ(out[static_cast<size_t>(c.outSize)], '#') << "wrote beyond outSize";
}

INSTANTIATE_TEST_SUITE_P(
    Lines, JoinTest,
    ::testing::Values(JoinCase{{"A", " ", "C"}, 64, false, "A| |C", 6},
                      JoinCase{{"abcd", "efgh", "ijkl"}, 10, false, "abcd|efgh", 9},  // does not fit
                      JoinCase{{"abcd", "efgh", "ijkl"}, 7, false, "abcd|e", 6},     // cut inside an item
                      JoinCase{{"ab", "cd"}, 7, false, "ab|cd", 6},                  // fits exactly
                      JoinCase{{"ab", "cd"}, 6, false, "ab|cd", 5},                  // final '|' lost
                      JoinCase{{"ab", "cd"}, 5, false, "ab|c", 4},
                      JoinCase{{"ab"}, 1, false, "", 0},
                      JoinCase{{" a\t", "\r\nb \n", "   "}, 64, true, "a|b|", 5},
                      JoinCase{{" a\t", "b"}, 64, false, " a\t|b", 6}, JoinCase{{}, 16, false, "", 0}));

TEST(CSListTest, JoinWithoutRoomWritesNothing) {
    CSList l;
    l.Split("a|b", '|');
    char out[4] = "xyz";
    // Without room not even a terminator is written, so a caller must not read the buffer after
    // such a call.
    EXPECT_EQ(l.GetBuff(out, 0, false), 0);
    EXPECT_EQ(l.GetBuff(out, -5, false), 0);
    EXPECT_STREQ(out, "xyz");
    EXPECT_EQ(l.GetBuff(nullptr, 10, false), 0);
}

TEST(CSListTest, TrimmedJoinKeepsStoredItems) {
    CSList l;
    l.Split(" a | b ", '|');
    char out[32];
    // Trimming applies only to the joined text; the stored item keeps its blanks.
    l.GetBuff(out, sizeof out, true);
    EXPECT_STREQ(out, "a|b");
    EXPECT_STREQ(l.GetAt(0), " a ");
}

TEST(CSListTest, ShortenedItemIsWhatLaterCallsSee) {
    CSList l;
    l.Split("abc|def", '|');
    // GetAt hands out the stored text itself, so writing a zero into "def" shortens the item to
    // "d". The join must go by the terminator and not by a length remembered from Split.
    l.GetAt(1)[1] = '\0';
    char out[32];
    l.GetBuff(out, sizeof out, false);
    EXPECT_STREQ(out, "abc|d");
}

TEST(CSListTest, SplitAndJoinKeepFieldPositions) {
    CSList l;
    l.Split("a||b|", '|');
    char out[32];
    l.GetBuff(out, sizeof out, false);
    // The join does not restore the original text: each empty field comes back as a blank, so five
    // characters become seven.
    EXPECT_STREQ(out, "a| |b| ");
}

// The one-pass join writes what a split and join of the same text writes, for every room.
TEST(CSListTest, JoinAsSplitWritesWhatSplitAndJoinWrite) {
    struct Case {
        std::string text;
        int outSize;
        const char* expected;  // typed for the cases with a short enough text, else null
    };
    // The 19 multiples of 7 below 130 are each followed by an empty field, and the closing '|'
    // adds one more: 150 items in all, beyond the first hundred. The joined line fits 1024 but is
    // cut at 200.
    const std::string manyFields = [] {
        std::string t;
        for (int i = 0; i < 130; ++i) t += std::to_string(i) + (i % 7 == 0 ? "||" : "|");
        return t;
    }();
    // The middle field exceeds the 4096 cut of Split, so the one-pass join must shorten it too.
    // Room 6000 shows that cut alone, room 1024 ends inside the field.
    const std::string longField = "a|" + std::string(5000, 'L') + "|z";
    const Case cases[] = {
        {"a||b|", 32, "a| |b| "},
        {"", 8, " "},
        {"|", 8, " | "},
        {"ab|cd", 6, "ab|cd"},   // fits exactly: the final '|' lost
        {"ab|cd", 7, "ab|cd"},
        {"ab|cd", 5, "ab|c"},
        {"ab", 1, ""},
        {"abcd|\xB0\xA1\xB0\xA1", 8, "abcd|\xB0\xA1"},  // never half a character
        {"abcd|\xB0\xA1\xB0\xA1", 9, "abcd|\xB0\xA1"},
        {manyFields, 1024, nullptr},
        {manyFields, 200, nullptr},
        {longField, 6000, nullptr},
        {longField, 1024, nullptr},
    };
    for (const Case& c : cases) {
        CSList l;
        l.Split(c.text.c_str(), '|');
        std::vector<char> joined(static_cast<size_t>(c.outSize) + 8, '#');
        const int joinedResult = l.GetBuff(joined.data(), c.outSize, false);
        std::vector<char> out(static_cast<size_t>(c.outSize) + 8, '#');
        EXPECT_EQ(CSList::JoinAsSplit(c.text.c_str(), '|', out.data(), c.outSize), joinedResult) << c.text;
        EXPECT_STREQ(out.data(), joined.data()) << c.text.substr(0, 40) << " room " << c.outSize;
        EXPECT_EQ(out[static_cast<size_t>(c.outSize)], '#') << "wrote beyond outSize";
        // The typed text catches a mistake that both ways of joining share, which comparing them
        // with each other cannot.
        if (c.expected != nullptr) {
            EXPECT_STREQ(out.data(), c.expected) << c.text;
        }
    }
    char out[8];
    EXPECT_EQ(CSList::JoinAsSplit(nullptr, '|', out, sizeof out), 2);  // " |" before the final '|' is dropped
    EXPECT_STREQ(out, " ");
    EXPECT_EQ(CSList::JoinAsSplit("a", '|', nullptr, 8), 0);
    EXPECT_EQ(CSList::JoinAsSplit("a", '|', out, 0), 0);
}

// ---- string helpers ----

TEST(StrHelpersTest, StrCopyBoundsAndPads) {
    char dst[8];
    std::memset(dst, '#', sizeof dst);
    // The source comes first here, and the size includes the terminator: 4 keeps three characters.
    StrCopy("abcdef", dst, 4);
    EXPECT_STREQ(dst, "abc");
    std::memset(dst, '#', sizeof dst);
    StrCopy("ab", dst, 6);
    // The rest of the six bytes is filled with zeros, and dst[6], the first byte past the size,
    // stays as it was.
    EXPECT_EQ(std::string(dst, 6), std::string("ab\0\0\0\0", 6));
    EXPECT_EQ(dst[6], '#');
    StrCopy(nullptr, dst, 3);
    EXPECT_STREQ(dst, "");
    std::memset(dst, '#', sizeof dst);
    // A size of 0 or less writes nothing at all, not even the terminator.
    StrCopy("abc", dst, 0);
    StrCopy("abc", dst, -1);
    EXPECT_EQ(dst[0], '#');
}

TEST(StrHelpersTest, Trims) {
    // Blanks, tabs and line ends go from both ends, while the blank inside "ab c" stays. The texts
    // are arrays because the helpers change them in place.
    char a[] = " \tab c\r\n";
    EXPECT_STREQ(Trim(a), "ab c");
    char b[] = "   ";
    EXPECT_STREQ(Trim(b), "");
    char c[] = "\n x ";
    EXPECT_STREQ(TrimLeft(c), "x ");
    char d[] = " x \r";
    EXPECT_STREQ(TrimRight(d), " x");
    EXPECT_EQ(Trim(nullptr), nullptr);
}

TEST(StrHelpersTest, NotEmpty) {
    EXPECT_FALSE(NotEmpty(nullptr));
    EXPECT_FALSE(NotEmpty(""));
    // A blank counts as content, so the " " that Split stores for an empty field is not empty by
    // this test.
    EXPECT_TRUE(NotEmpty(" "));
}

}  // namespace
