// Code dictionaries: row counts, sample rows of every family, the fall-backs
// and the exchange-code key rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mdapi/dict/api_dict_mgr.h"
#include "mdapi/dict/api_dict_rows.h"

namespace {

TEST(ApiDict, RowCountsAndUniqueKeys) {
    const int charCounts[37] = {2, 2, 7,  6, 2, 2, 3,  7,  14, 8, 9,  5, 5, 8,  2, 2, 22, 8, 3,
                                2, 2, 10, 4, 2, 3, 21, 21, 2,  2, 22, 5, 5, 10, 2, 2, 3,  9};
    for (int i = 0; i < 37; ++i) {
        const auto& d = dict_rows::kCharDicts[i];
        EXPECT_EQ(d.Count, charCounts[i]) << "char dictionary " << i;
        for (int a = 0; a < d.Count; ++a)
            for (int b = a + 1; b < d.Count; ++b) EXPECT_NE(d.Rows[a].Key, d.Rows[b].Key) << i;
    }
    const int textCounts[6] = {3, 3, 3, 3, 10, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(dict_rows::kTextDicts[i].Count, textCounts[i]) << i;
    EXPECT_EQ(dict_rows::kCharTextDicts[0].Count, 23);
    EXPECT_EQ(dict_rows::kCharTextDicts[1].Count, 5);
    EXPECT_EQ(dict_rows::kTextCharDicts[0].Count, 8);
    EXPECT_EQ(dict_rows::kTextCharDicts[1].Count, 22);
    EXPECT_EQ(dict_rows::kExchCodeDict.Count, 28);
}

struct CharCase {
    int index;
    char code;
    char expected;
};

TEST(ApiDict, ConvertCharRowsAndFallbacks) {
    const CharCase cases[] = {
        {0, '1', '1'},   {0, '\0', ' '}, {0, ' ', ' '},   {0, 'x', '@'},  // fall-backs
        {2, ' ', '1'},   {2, '0', '1'},  {3, '1', '0'},   {3, '3', '1'},  {3, '0', '@'},  {8, '\0', 'a'},
        {8, ' ', 'a'},   {8, 'q', '5'},  {9, 'c', 'g'},   {10, '9', 'H'}, {11, 'G', '8'}, {12, '\0', '3'},
        {13, ' ', '0'},  {15, '2', 'P'}, {16, 'C', 'a'},  {17, '7', '2'}, {18, '6', '5'}, {21, '6', '5'},
        {22, 'Z', '1'},  {24, '5', '2'}, {25, 'e', '4'},  {26, 'e', '5'}, {26, 'q', '5'}, {26, 'f', '1'},
        {29, 'e', 'c'},  {30, ' ', '1'}, {31, '\0', '0'}, {32, '6', '3'}, {35, '3', '1'}, {36, '7', '3'},
        {36, '\0', ' '},                                  // no NUL row: blank fall-back
        {-1, '1', '@'},  {37, '1', '@'}, {37, ' ', ' '},  // index out of range
    };
    for (const CharCase& c : cases) {
        EXPECT_EQ(CZVFApiDictMgr::ConvertChar(c.code, c.index), c.expected)
            << "index " << c.index << " code " << int(c.code);
    }
}

struct TextCase {
    int index;
    const char* code;
    const char* expected;
};

TEST(ApiDict, ConvertStringRowsAndFallbacks) {
    const TextCase cases[] = {
        {4, "sfe", "SHFE"},  {4, "SFE", "@"},       {4, "", ""},         {4, nullptr, ""},
        {4, "czce", "CZCE"}, {4, "szsea", "SZSEA"}, {4, "gfex", "GFEX"}, {4, "shfe2", "@"},
        {0, "2", "USD"},     {1, "HKD", "3"},       {2, "05", "204002"}, {3, "202002", "02"},
        {5, "2", "SZSE"},    {5, "3", "@"},         {6, "sfe", "@"},     {-1, "", ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_STREQ(CZVFApiDictMgr::ConvertString(c.code, c.index), c.expected)
            << "index " << c.index << " code " << (c.code ? c.code : "(null)");
    }
}

TEST(ApiDict, CharToTextAndStringToChar) {
    EXPECT_STREQ(CZVFApiDictMgr::CharToText('c', 0), "全部成交");
    EXPECT_STREQ(CZVFApiDictMgr::CharToText('q', 0), "场内拒绝");
    EXPECT_STREQ(CZVFApiDictMgr::CharToText('6', 0), "场内拒绝 ");  // only the trailing blank differs
    EXPECT_STREQ(CZVFApiDictMgr::CharToText('3', 1), "ZVCA");
    EXPECT_STREQ(CZVFApiDictMgr::CharToText(' ', 0), "");
    EXPECT_STREQ(CZVFApiDictMgr::CharToText('\0', 1), "");
    EXPECT_STREQ(CZVFApiDictMgr::CharToText('z', 0), "@");
    EXPECT_STREQ(CZVFApiDictMgr::CharToText('c', 2), "@");

    EXPECT_EQ(CZVFApiDictMgr::StringToChar("2", 0), '6');
    EXPECT_EQ(CZVFApiDictMgr::StringToChar("11", 1), 'D');
    EXPECT_EQ(CZVFApiDictMgr::StringToChar("99", 1), 'x');
    EXPECT_EQ(CZVFApiDictMgr::StringToChar("", 1), ' ');
    EXPECT_EQ(CZVFApiDictMgr::StringToChar(nullptr, 0), ' ');
    EXPECT_EQ(CZVFApiDictMgr::StringToChar("8", 0), '@');
    EXPECT_EQ(CZVFApiDictMgr::StringToChar("1", -3), '@');
}

struct ExchCase {
    const char* code;
    const char* exchange;
    char expected;
};

TEST(ApiDict, ExchangeCodeToChar) {
    const ExchCase cases[] = {
        {"13", "CZCE", '4'},  {"13", "DCE", '4'}, {"3", "SHFE", '3'},    {"7", "SHFE", '@'},
        {"8", "DCE", '@'},    {"8", "CZCE", '0'}, {"131", "CZCE", '4'},  // code cut to two characters
        {"13", "CZCEX", '@'},                                            // not exactly CZCE: "DEF" rows
        {"6", "CZCEX", '6'},  {"", "CZCE", '@'},  {nullptr, "DCE", '@'}, {"50", "DCE", '6'},
        {"0", nullptr, '0'},
    };
    for (const ExchCase& c : cases) {
        EXPECT_EQ(CZVFApiDictMgr::ExchangeCodeToChar(c.code, c.exchange), c.expected)
            << (c.code ? c.code : "(null)") << " / " << (c.exchange ? c.exchange : "(null)");
    }
}

TEST(ApiDict, ExchCodeKeyCutsAndSortsDescending) {
    SExchCodeKey longKey("CZCEXYZ", "1314");
    EXPECT_STREQ(longKey.Exchange, "CZCEX");
    EXPECT_STREQ(longKey.Code, "13");
    EXPECT_TRUE(SExchCodeKey("DEF", "1") < SExchCodeKey("DCE", "1"));
    EXPECT_TRUE(SExchCodeKey("DCE", "2") < SExchCodeKey("DCE", "1"));
    EXPECT_FALSE(SExchCodeKey("DCE", "1") < SExchCodeKey("DCE", "1"));
    EXPECT_TRUE(SExchCodeKey("DCE", "13") == SExchCodeKey("DCE", "135"));
}

}  // namespace
