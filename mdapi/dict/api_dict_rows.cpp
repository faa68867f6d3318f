// Constant rows of the code dictionaries (see api_dict_rows.h).
//
// Every table here is constant-initialised data: nothing runs at load time.
// Rows are written key -> value; a dictionary named as the pair of another is
// usually its reverse mapping, but the rows below are what counts where the two
// differ (char dictionary 2 maps both ' ' and '0' to '1', dictionary 3 maps
// '1' back to '0' only).
#include "mdapi/dict/api_dict_rows.h"

namespace dict_rows {
namespace {

// Char dictionaries 0 to 36.
constexpr SCharRow kChar0[] = {{'0', '0'}, {'1', '1'}};
// Listed codes map to themselves, but this is no pass-through: '2' has no row and gives '@'.
constexpr SCharRow kChar1[] = {{'0', '0'}, {'1', '1'}};
// Codes shift, so converting twice goes wrong: '1' gives '3', and '3' gives '4'. Blank has a row
// but NUL has none, so NUL gives ' '.
constexpr SCharRow kChar2[] = {{' ', '1'}, {'0', '1'}, {'2', '2'}, {'1', '3'},
                               {'3', '4'}, {'6', '6'}, {'7', '7'}};
// Undoes dictionary 2 except for the blank: ' ' becomes '1' there and comes back as '0'.
constexpr SCharRow kChar3[] = {{'1', '0'}, {'2', '2'}, {'3', '1'}, {'4', '3'}, {'6', '6'}, {'7', '7'}};
// Dictionaries 4 and 5 are exact inverses: '0' gives '2' here, and '2' gives '0' there.
constexpr SCharRow kChar4[] = {{'0', '2'}, {'1', '3'}};
constexpr SCharRow kChar5[] = {{'2', '0'}, {'3', '1'}};
constexpr SCharRow kChar6[] = {{'0', '0'}, {'1', '1'}, {'2', '3'}};
// Five keys share the value '1', so the original code cannot be recovered from the result.
constexpr SCharRow kChar7[] = {{'0', '0'}, {'1', '1'}, {'2', '1'}, {'3', '2'},
                               {'4', '1'}, {'5', '1'}, {'6', '1'}};
// NUL, blank and '0' have rows, so an absent code gives 'a' here instead of the usual ' '.
constexpr SCharRow kChar8[] = {{'c', '0'}, {'p', '1'},  {'n', '3'}, {'s', '3'}, {'a', '3'},
                               {'f', '3'}, {'b', '2'},  {'d', '5'}, {'e', '5'}, {'q', '5'},
                               {'g', 'a'}, {'\0', 'a'}, {'0', 'a'}, {' ', 'a'}};
// Reverses dictionary 8 only in part. 'c' goes to '0' and back to 'c', but 'n' goes to '3' and
// returns as 'a', while 'g' goes to 'a', which has no row here and ends as '@'.
constexpr SCharRow kChar9[] = {{'0', 'c'}, {'1', 'p'}, {'2', 'b'}, {'3', 'a'},
                               {'4', 's'}, {'5', 'd'}, {'b', 'n'}, {'c', 'g'}};
// '7' is left out of the run of digits and gives '@'.
constexpr SCharRow kChar10[] = {{'0', '2'}, {'1', '1'}, {'2', '3'}, {'3', '1'}, {'4', '1'},
                                {'5', '2'}, {'6', '2'}, {'8', 'G'}, {'9', 'H'}};
// Returns one code for each value of dictionary 10, so '5' goes to '2' there and comes back as
// '0'.
constexpr SCharRow kChar11[] = {{'2', '0'}, {'1', '1'}, {'3', '2'}, {'G', '8'}, {'H', '9'}};
constexpr SCharRow kChar12[] = {{'2', '1'}, {'0', '3'}, {'1', '3'}, {'\0', '3'}, {' ', '3'}};
// NUL and blank give '0', yet the character '0' has no row of its own and gives '@'.
constexpr SCharRow kChar13[] = {{'1', '2'}, {'2', '0'}, {'3', '0'},  {'4', '0'},
                                {'5', '0'}, {'6', '0'}, {'\0', '0'}, {' ', '0'}};
constexpr SCharRow kChar14[] = {{'C', '1'}, {'P', '2'}};
constexpr SCharRow kChar15[] = {{'1', 'C'}, {'2', 'P'}};
// The keys are those of char-to-text dictionary 0 without 'm', so 'm' gives '@'. A new status code
// needs a row in each dictionary that takes these keys.
constexpr SCharRow kChar16[] = {{'n', 'a'}, {'s', 'a'}, {'a', '0'}, {'f', 'a'}, {'d', 'c'}, {'q', 'n'},
                                {'p', '0'}, {'c', '0'}, {'b', '0'}, {'g', 'a'}, {'e', 'n'}, {'0', 'a'},
                                {'1', 'a'}, {'2', '0'}, {'3', 'n'}, {'6', 'n'}, {'7', 'a'}, {'8', 'n'},
                                {'9', '0'}, {'A', 'a'}, {'B', '0'}, {'C', 'a'}};
constexpr SCharRow kChar17[] = {{'1', '1'}, {'2', '1'}, {'3', '1'}, {'4', '1'},
                                {'5', '6'}, {'6', '6'}, {'8', '6'}, {'7', '2'}};
// Gives one representative for each value of dictionary 17: '8' goes to '6' there and to '5' here,
// so a round trip keeps the group but not the code.
constexpr SCharRow kChar18[] = {{'1', '1'}, {'6', '5'}, {'2', '7'}};
// Swaps '0' and '1', so applying it twice restores the code. Dictionaries 20, 33 and 34 hold the
// same mapping.
constexpr SCharRow kChar19[] = {{'1', '0'}, {'0', '1'}};
constexpr SCharRow kChar20[] = {{'0', '1'}, {'1', '0'}};
constexpr SCharRow kChar21[] = {{'0', '1'}, {'7', '1'}, {'8', '1'}, {'1', '0'}, {'2', '2'},
                                {'3', '3'}, {'4', '3'}, {'5', '3'}, {'6', '5'}, {'9', '1'}};
// Two letters share each value, and dictionary 23 returns only 'C' or 'P': 'Z' goes to '1' and
// comes back as 'C'.
constexpr SCharRow kChar22[] = {{'C', '1'}, {'P', '2'}, {'Z', '1'}, {'D', '2'}};
constexpr SCharRow kChar23[] = {{'1', 'C'}, {'2', 'P'}};
constexpr SCharRow kChar24[] = {{'0', '0'}, {'2', '1'}, {'5', '2'}};
constexpr SCharRow kChar25[] = {{'n', '0'}, {'s', '0'}, {'a', '3'}, {'p', '3'}, {'c', '3'}, {'f', '1'},
                                {'e', '4'}, {'q', '4'}, {'d', '3'}, {'b', '3'}, {'0', '0'}, {'1', '0'},
                                {'2', '3'}, {'3', '4'}, {'6', '4'}, {'7', '0'}, {'8', '4'}, {'9', '3'},
                                {'A', '3'}, {'B', '3'}, {'C', '3'}};
// Differs from dictionary 25 only at 'e' and 'q', which give '5' here and '4' there. Neither has a
// row for 'g' or 'm'.
constexpr SCharRow kChar26[] = {{'n', '0'}, {'s', '0'}, {'a', '3'}, {'p', '3'}, {'c', '3'}, {'f', '1'},
                                {'e', '5'}, {'q', '5'}, {'d', '3'}, {'b', '3'}, {'0', '0'}, {'1', '0'},
                                {'2', '3'}, {'3', '4'}, {'6', '4'}, {'7', '0'}, {'8', '4'}, {'9', '3'},
                                {'A', '3'}, {'B', '3'}, {'C', '3'}};
constexpr SCharRow kChar27[] = {{'3', '1'}, {'4', '2'}};
constexpr SCharRow kChar28[] = {{'1', '3'}, {'2', '4'}};
// Groups the codes differently from dictionary 16: '2' and '9' share a value with 'n' here, but
// with 'a', 'p' and 'c' there. One table cannot be derived from the other.
constexpr SCharRow kChar29[] = {{'n', 'a'}, {'s', 'a'}, {'a', 'b'}, {'p', 'b'}, {'c', 'b'}, {'b', 'b'},
                                {'f', 'a'}, {'g', 'a'}, {'d', 'b'}, {'e', 'c'}, {'q', 'c'}, {'0', 'a'},
                                {'1', 'a'}, {'2', 'a'}, {'3', 'c'}, {'6', 'c'}, {'7', 'a'}, {'8', 'c'},
                                {'9', 'a'}, {'A', 'a'}, {'B', 'b'}, {'C', 'b'}};
constexpr SCharRow kChar30[] = {{'0', '1'}, {'2', '1'}, {'1', '3'}, {'\0', '1'}, {' ', '1'}};
// Takes back the results of dictionary 30: '1' goes to '3' and returns as '1', but '2' goes to '1'
// and returns as '0'.
constexpr SCharRow kChar31[] = {{'1', '0'}, {'2', '2'}, {'3', '1'}, {'\0', '0'}, {' ', '0'}};
constexpr SCharRow kChar32[] = {{'3', '2'}, {'5', '2'}, {'4', '3'}, {'6', '3'},  {'0', '1'},
                                {'1', '1'}, {'2', '1'}, {'7', '1'}, {'\0', '1'}, {' ', '1'}};
constexpr SCharRow kChar33[] = {{'1', '0'}, {'0', '1'}};
constexpr SCharRow kChar34[] = {{'0', '1'}, {'1', '0'}};
// Swaps '1' and '3' and keeps '2', so it is its own inverse.
constexpr SCharRow kChar35[] = {{'1', '3'}, {'2', '2'}, {'3', '1'}};
constexpr SCharRow kChar36[] = {{'1', '0'}, {'2', '1'}, {'3', 'a'}, {'4', 'a'}, {'5', 'a'},
                                {'6', '1'}, {'9', '1'}, {'8', 'a'}, {'7', '3'}};

// Text dictionaries 0 to 5.
constexpr STextRow kText0[] = {{"1", "RMB"}, {"2", "USD"}, {"3", "HKD"}};  // currency code to name
// Keys are compared byte by byte, so case counts: "USD" gives "2", but "usd" gives "@".
constexpr STextRow kText1[] = {{"RMB", "1"}, {"USD", "2"}, {"HKD", "3"}};
// The leading zero is part of the key: "01" gives "202001", but "1" gives "@".
constexpr STextRow kText2[] = {{"01", "202001"}, {"02", "202002"}, {"05", "204002"}};
constexpr STextRow kText3[] = {{"202001", "01"}, {"202002", "02"}, {"204002", "05"}};
// Server exchange code to exchange id: the one dictionary the front query reads.
constexpr STextRow kText4[] = {{"sfe", "SHFE"},    {"dce", "DCE"},  {"czce", "CZCE"}, {"cffex", "CFFEX"},
                               {"ine", "INE"},     {"sse", "SSE"},  {"szse", "SZSE"}, {"ssea", "SSEA"},
                               {"szsea", "SZSEA"}, {"gfex", "GFEX"}};
constexpr STextRow kText5[] = {{"1", "SSE"}, {"2", "SZSE"}};

// Char-to-text dictionary 0: order-status codes to status texts. The text of
// '6' ends in a blank, which is all that tells it from the text of 'q'.
constexpr SCharTextRow kCharText0[] = {
    {'n', "等待发出"}, {'s', "正在申报"},  {'a', "已经报入"}, {'p', "部分成交"},     {'c', "全部成交"},
    {'b', "部成部撤"}, {'f', "等待撤除"},  {'g', "撤单发出"}, {'d', "已经撤销"},     {'e', "错误委托"},
    {'q', "场内拒绝"}, {'m', "系统撤消"},  {'0', "等待报入"}, {'1', "本地验券"},     {'2', "验券成功"},
    {'3', "验券失败"}, {'6', "场内拒绝 "}, {'7', "冲正解锁"}, {'8', "冲正解锁失败"}, {'9', "交易所解锁"},
    {'A', "正在锁定"}, {'B', "锁定成功"},  {'C', "解锁成功"}};
// Char-to-text dictionary 1: certificate-authority kinds to their names.
constexpr SCharTextRow kCharText1[] = {
    {'1', "SHECA"}, {'2', "DCDT"}, {'3', "ZVCA"}, {'4', "HXDCDT"}, {'5', "DDDT"}};

// Text-to-char dictionaries 0 and 1.
constexpr STextCharRow kTextChar0[] = {{"0", '0'}, {"1", '2'}, {"2", '6'}, {"3", '1'},
                                       {"4", '1'}, {"5", '1'}, {"6", '1'}, {"7", '6'}};
// The result is a single character, so two-digit codes need a digit or letter of their own: "11"
// gives 'D' and "50" gives '0'. Five keys share 'x', and a code without a row, such as "10", still
// gives '@'.
constexpr STextCharRow kTextChar1[] = {
    {"1", '1'},  {"2", '2'},  {"3", '3'},  {"4", '4'},  {"5", '5'},  {"6", '6'},  {"7", 'C'},  {"8", '8'},
    {"9", 'B'},  {"11", 'D'}, {"12", 'A'}, {"13", 'F'}, {"14", 'G'}, {"16", 'I'}, {"50", '0'}, {"51", 'H'},
    {"53", '9'}, {"x", 'x'},  {"15", 'x'}, {"17", 'x'}, {"52", 'x'}, {"99", 'x'}};

// Exchange-code dictionary: (exchange, code) -> value. "DEF" holds the rows of
// every exchange other than CZCE and DCE.
constexpr SExchCodeRow kExchCode[] = {
    {"DEF", "0", '0'},   {"DEF", "1", '1'},   {"DEF", "2", '2'},  {"DEF", "3", '3'},   {"DEF", "4", '4'},
    {"DEF", "5", '5'},   {"DEF", "6", '6'},   {"CZCE", "8", '0'}, {"CZCE", "1", '0'},  {"CZCE", "5", '1'},
    {"CZCE", "11", '1'}, {"CZCE", "6", '1'},  {"CZCE", "4", '2'}, {"CZCE", "9", '2'},  {"CZCE", "3", '3'},
    {"CZCE", "13", '4'}, {"CZCE", "14", '5'}, {"CZCE", "7", '6'}, {"CZCE", "10", '6'}, {"DCE", "11", '0'},
    {"DCE", "40", '1'},  {"DCE", "16", '1'},  {"DCE", "15", '2'}, {"DCE", "12", '3'},  {"DCE", "13", '4'},
    {"DCE", "14", '5'},  {"DCE", "17", '6'},  {"DCE", "50", '6'}};

}  // namespace

// An entry's position is the index callers pass, so reordering entries changes results without a
// compile error. The size must equal kCharDictCount, which bounds the index in ConvertChar.
// MakeDict takes each row count from its array, so adding a row needs no change here.
constexpr SDict<SCharRow> kCharDicts[37] = {
    MakeDict(kChar0),  MakeDict(kChar1),  MakeDict(kChar2),  MakeDict(kChar3),  MakeDict(kChar4),
    MakeDict(kChar5),  MakeDict(kChar6),  MakeDict(kChar7),  MakeDict(kChar8),  MakeDict(kChar9),
    MakeDict(kChar10), MakeDict(kChar11), MakeDict(kChar12), MakeDict(kChar13), MakeDict(kChar14),
    MakeDict(kChar15), MakeDict(kChar16), MakeDict(kChar17), MakeDict(kChar18), MakeDict(kChar19),
    MakeDict(kChar20), MakeDict(kChar21), MakeDict(kChar22), MakeDict(kChar23), MakeDict(kChar24),
    MakeDict(kChar25), MakeDict(kChar26), MakeDict(kChar27), MakeDict(kChar28), MakeDict(kChar29),
    MakeDict(kChar30), MakeDict(kChar31), MakeDict(kChar32), MakeDict(kChar33), MakeDict(kChar34),
    MakeDict(kChar35), MakeDict(kChar36),
};
// kText4 must stay at position 4, because kExchangeIdDict names that index.
constexpr SDict<STextRow> kTextDicts[6] = {MakeDict(kText0), MakeDict(kText1), MakeDict(kText2),
                                           MakeDict(kText3), MakeDict(kText4), MakeDict(kText5)};
constexpr SDict<SCharTextRow> kCharTextDicts[2] = {MakeDict(kCharText0), MakeDict(kCharText1)};
constexpr SDict<STextCharRow> kTextCharDicts[2] = {MakeDict(kTextChar0), MakeDict(kTextChar1)};
// A single dictionary rather than an array, since its rows already carry the exchange as part of
// the key.
constexpr SDict<SExchCodeRow> kExchCodeDict = MakeDict(kExchCode);

}  // namespace dict_rows
