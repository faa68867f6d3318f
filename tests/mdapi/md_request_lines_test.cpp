// Request lines of the login, logout and subscription calls, and the caller-text checks.
#include "mdapi/request/md_request_lines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "support/strings/slist.h"

namespace {

// Drives the line builders and character checks with small hand-made inputs and compares what they
// produce, field by field or as whole text. The subscription tests go through Build, which hands
// the ids to BuildSubscribeLines and collects what its sink receives; Field and ItemCount then
// take a collected line apart at '|' and ";#;". The login and logout tests fill zeroed records and
// call the builders and checks directly. The tests share only constants, so they can run in any
// order.
constexpr SMdSubscribeKind kSub = {54591, ",", -2};
// Lines of both kinds carry 5459 in field 3. They differ in the text between market code and id
// ("," against ",$") and in the number in field 9 (-2 against -3).
constexpr SMdSubscribeKind kUnSubQuote = {54594, ",$", -3};
// Carries its own separators, so this one string fills fields 4 to 7 of a line.
const char* const kCred = "9999|other#ZVF|u1|pw";

struct SLine {
    std::string text;
    bool last;
};

// Builds the lines of ids (market code "sfe" for ids starting with "cu", else none).
int Build(const SMdSubscribeKind& kind, const std::vector<std::string>& ids, std::vector<SLine>* out,
          int failAt = -1) {
    char text[2049];
    auto itemAt = [&](int i) {
        // Comparing from position 0 is valid for ids shorter than two characters too. The c_str()
        // pointer stays good because ids is not changed during the call.
        return SMdLineItem{ids[i].compare(0, 2, "cu") == 0 ? "sfe" : "", ids[i].c_str()};
    };
    return BuildSubscribeLines(
        kind, static_cast<int>(ids.size()), kCred, itemAt,
        [&](const char* line, bool last) {
            // failAt is the number of lines already in out when the sink refuses one; the default
            // -1 equals no size, so nothing is refused. Since out is appended to and never cleared
            // here, a caller reusing a vector has to clear it first.
            if (static_cast<int>(out->size()) == failAt) return false;
            // The text is copied into a std::string, so it outlives the local buffer.
            out->push_back({line, last});
            return true;
        },
        text);
}

std::vector<std::string> Ids(int n, const std::string& prefix = "cu24") {
    std::vector<std::string> ids;
    for (int i = 0; i < n; ++i) ids.push_back(prefix + std::to_string(i));
    return ids;
}

std::string Field(const std::string& line, int index) {
    CSList l;
    l.Split(line.c_str(), '|');
    return l.GetAt(index);
}

int ItemCount(const std::string& line) {
    int n = 0;
    // The search resumes 3 characters on, past the whole marker, so each ";#;" counts once.
    for (size_t p = line.find(";#;"); p != std::string::npos; p = line.find(";#;", p + 3)) ++n;
    return n;
}

}  // namespace

TEST(MdRequestLines, LinesOfTwentyCarryTotalAndLastFlag) {
    struct Case {
        int count;
        std::vector<int> perLine;
    };
    // No ids still give one line, with no items and the last flag set. Exact multiples such as 20
    // and 40 add no empty line at the end, while 45 splits into 20, 20 and 5.
    const Case cases[] = {{0, {0}}, {1, {1}}, {20, {20}}, {21, {20, 1}}, {40, {20, 20}}, {45, {20, 20, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<SLine> lines;
        ASSERT_EQ(Build(kSub, Ids(c.count), &lines), 0);
        ASSERT_EQ(lines.size(), c.perLine.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& t = lines[i].text;
            const bool last = i + 1 == lines.size();
            EXPECT_EQ(lines[i].last, last);
            EXPECT_EQ(ItemCount(t), c.perLine[i]);
            EXPECT_EQ(Field(t, 0), "R");
            // Field 2 holds the total of the whole request, not of the line: all three lines of
            // the 45-id case say 45.
            EXPECT_EQ(Field(t, 2), std::to_string(c.count));
            EXPECT_EQ(Field(t, 3), "5459");
            EXPECT_EQ(Field(t, 4), "9999");
            EXPECT_EQ(Field(t, 5), "other#ZVF");
            EXPECT_EQ(Field(t, 6), "u1");
            EXPECT_EQ(Field(t, 7), "pw");
            EXPECT_EQ(Field(t, 9), "-2");
            EXPECT_EQ(Field(t, 13), last ? "1" : "0");
            // The fifth value of the tail is field 13, the last flag; the rest of the tail is the
            // same on every line.
            const std::string tail = last ? "|-2|0|0|1|1|0|" : "|-2|0|0|1|0|0|";
            EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
        }
    }
}

TEST(MdRequestLines, ItemForms) {
    std::vector<SLine> lines;
    ASSERT_EQ(Build(kSub, {"cu2401", "IF2401"}, &lines), 0);
    ASSERT_EQ(lines.size(), 1u);
    // An id without a market code keeps the separator, so its item begins with ",".
    EXPECT_EQ(lines[0].text, std::string("R||2|5459|") + kCred + "|sfe,cu2401;#;,IF2401;#;|-2|0|0|1|1|0|");
    lines.clear();
    ASSERT_EQ(Build(kUnSubQuote, {"IF2401"}, &lines), 0);
    EXPECT_EQ(lines[0].text, std::string("R||1|5459|") + kCred + "|,$IF2401;#;|-3|0|0|1|1|0|");
}

TEST(MdRequestLines, LongIdsStartANewLineInsteadOfBeingCut) {
    // 80-character ids: 20 items would make a line of about 1,800 characters.
    const std::vector<std::string> ids = Ids(25, "cu" + std::string(72, 'x'));
    std::vector<SLine> lines;
    ASSERT_EQ(Build(kSub, ids, &lines), 0);
    // The limit of 20 items alone would give two lines (20 and 5), so a third shows that length
    // also ends a line.
    ASSERT_GT(lines.size(), 2u);
    int items = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].text.size(), static_cast<size_t>(kMdMaxSendLine));
        EXPECT_EQ(lines[i].last, i + 1 == lines.size());
        EXPECT_EQ(Field(lines[i].text, 13), i + 1 == lines.size() ? "1" : "0");
        EXPECT_EQ(Field(lines[i].text, 2), "25");
        items += ItemCount(lines[i].text);
    }
    EXPECT_EQ(items, 25);
    // Every id appears whole.
    std::string all;
    for (const SLine& l : lines) all += l.text;
    // The surrounding "sfe," and ";#;" make the match exact: the id ending in 1 is not found
    // inside the one ending in 10.
    for (const std::string& id : ids) EXPECT_NE(all.find("sfe," + id + ";#;"), std::string::npos);
}

TEST(MdRequestLines, AnIdThatCannotFitALineIsRefusedBeforeAnyLine) {
    std::vector<std::string> ids = Ids(3);
    // The three ids before it would fit, so an empty result shows that the refusal comes before
    // the first push.
    ids.push_back(std::string(1000, 'a'));
    std::vector<SLine> lines;
    EXPECT_EQ(Build(kSub, ids, &lines), -1);
    EXPECT_TRUE(lines.empty());
}

TEST(MdRequestLines, AFailedPushStopsTheLines) {
    std::vector<SLine> lines;
    // 45 ids need three lines; the sink keeps the first and refuses the second.
    EXPECT_EQ(Build(kSub, Ids(45), &lines, 1), 1);
    EXPECT_EQ(lines.size(), 1u);
}

TEST(MdRequestLines, InstrumentIdChecks) {
    struct Case {
        const char* id;
        bool ok;
    };
    const Case cases[] = {{"cu2401", true},
                          {"", false},
                          {"cu|01", false},
                          {"cu,01", false},
                          {"cu;01", false},
                          {"\xb2\xa1", true},
                          {"\xb2", true},
                          // The line is split by bytes, so a '|' byte is refused even as a second byte.
                          {"\xb2\x7c", false}};
    for (const Case& c : cases) EXPECT_EQ(CheckInstrumentIdChars(c.id), c.ok) << c.id;
    // A null id is refused here, whereas NoChar accepts null.
    EXPECT_FALSE(CheckInstrumentIdChars(nullptr));
}

TEST(MdRequestLines, NoCharSkipsSecondBytesOfDoubleByteCharacters) {
    EXPECT_TRUE(NoChar("abc", '|'));
    EXPECT_FALSE(NoChar("a|c", '|'));
    EXPECT_TRUE(NoChar("\xcd\x7c", '|'));  // 0x7c is the second byte here
    // 0xcd takes 0x41 as its second byte, so the '|' after them stands alone and is found.
    EXPECT_FALSE(NoChar("\xcd\x41|", '|'));
    EXPECT_TRUE(NoChar(nullptr, '|'));
    EXPECT_TRUE(CharDiffers('a', 'b'));
    EXPECT_FALSE(CharDiffers('a', 'a'));
}

namespace {

CMdLoginRequestField Login() {
    CMdLoginRequestField rec;
    // Zeroing leaves each text field not set below empty and terminated, which
    // CheckLoginRequestChars requires.
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.BrokerId, "9999");
    std::strcpy(rec.UserId, "u1");
    std::strcpy(rec.Password, "pw");
    std::strcpy(rec.MacAddress, "00AABBCCDDEE");
    std::strcpy(rec.IpAddress, "192.0.2.7");
    std::strcpy(rec.LoginText, "hello");
    return rec;
}

}  // namespace

TEST(MdRequestLines, LoginLineFields) {
    CMdLoginRequestField rec = Login();
    char product[33];
    BuildProductText(&rec, product, sizeof(product));
    // ProductName is still empty here, which gives the "ZVF" ending; a name set in the record
    // takes its place, as checked further down.
    EXPECT_STREQ(product, "other#ZVF");
    char line[2049];
    ASSERT_GT(BuildLoginLine(&rec, 7, product, line, sizeof(line)), 0);
    const std::string t = line;
    // Pairs of field index and expected text; indexes left out are not checked. Fields 4 to 7 hold
    // broker, product, user and password, as in the subscription lines.
    const std::vector<std::pair<int, std::string>> fields = {
        {0, "R"},  {1, "00AABBCCDDEE"}, {2, "7"},         {3, "6011"},  {4, "9999"}, {5, "other#ZVF"},
        {6, "u1"}, {7, "pw"},           {8, "192.0.2.7"}, {9, " "},     {10, "1"},   {13, "2.4.60627.0"},
        {25, " "}, {26, "3"},           {29, " "},        {30, "hello"}};
    for (const auto& f : fields) EXPECT_EQ(Field(t, f.first), f.second) << f.first;
    CSList l;
    l.Split(line, '|');
    EXPECT_EQ(l.GetCount(), 32);  // 31 fields and the blank after the final '|'

    std::strcpy(rec.ProductName, "Abcdefghij");
    BuildProductText(&rec, product, sizeof(product));
    EXPECT_STREQ(product, "other#Abcdefghij");
}

TEST(MdRequestLines, LogoutLine) {
    CMdLogoutField rec;
    std::memset(&rec, 0, sizeof(rec));
    std::strcpy(rec.BrokerId, "9999");
    std::strcpy(rec.UserId, "u1");
    char line[2049];
    ASSERT_GT(BuildLogoutLine(&rec, 3, "other#ZVF", "pw", line, sizeof(line)), 0);
    // Product and password come from the arguments, broker and user from the record.
    EXPECT_STREQ(line, "R||3|6061|9999|other#ZVF|u1|pw|");
}

TEST(MdRequestLines, LoginAndLogoutTextsThatWouldChangeTheLineAreRefused) {
    CMdLoginRequestField ok = Login();
    // The unchanged record has to pass first, so that each refusal below is due to its one change.
    EXPECT_TRUE(CheckLoginRequestChars(&ok));
    // A '|' in any text field, or a field without its terminator.
    for (size_t offset :
         {offsetof(CMdLoginRequestField, Text1), offsetof(CMdLoginRequestField, BrokerId),
          offsetof(CMdLoginRequestField, UserId), offsetof(CMdLoginRequestField, Password),
          offsetof(CMdLoginRequestField, ProductName), offsetof(CMdLoginRequestField, MacAddress),
          offsetof(CMdLoginRequestField, IpAddress), offsetof(CMdLoginRequestField, LoginText)}) {
        CMdLoginRequestField bad = Login();
        // Overwrites the first byte of the field, which also works for fields that Login leaves
        // empty, such as Text1.
        reinterpret_cast<char*>(&bad)[offset] = '|';
        EXPECT_FALSE(CheckLoginRequestChars(&bad)) << offset;
    }
    CMdLoginRequestField unterminated = Login();
    // Fills the whole array, leaving no room for the terminating zero.
    std::memset(unterminated.UserId, 'u', sizeof(unterminated.UserId));
    EXPECT_FALSE(CheckLoginRequestChars(&unterminated));
    EXPECT_FALSE(CheckLoginRequestChars(nullptr));

    CMdLogoutField out;
    std::memset(&out, 0, sizeof(out));
    std::strcpy(out.BrokerId, "9999");
    std::strcpy(out.UserId, "u1");
    EXPECT_TRUE(CheckLogoutChars(&out));
    std::strcpy(out.UserId, "u|1");
    EXPECT_FALSE(CheckLogoutChars(&out));
    std::memset(out.BrokerId, 'b', sizeof(out.BrokerId));
    // Restores a valid user, so that only the unterminated broker can cause the refusal.
    std::strcpy(out.UserId, "u1");
    EXPECT_FALSE(CheckLogoutChars(&out));
}
