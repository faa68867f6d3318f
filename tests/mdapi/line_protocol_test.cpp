// Line protocol helpers: answer flags, refusal fields, bounded row counts, the
// request lines of the queries, and the send seam's argument checks.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mdapi/protocol/line_reader.h"
#include "mdapi/protocol/line_sender.h"
#include "support/log/apilog.h"
#include "support/log/zlg_reader.h"
#include "support/platform/platform.h"
#include "support/strings/slist.h"

namespace {

// The flag is field 3 of the split answer: "A| |0|Y|3|" gives "A", " ", "0", "Y", "3". Just "Y"
// accepts and just "N" refuses. "YES", an empty flag or an answer too short to have the field
// gives false from both helpers, so neither one is the negation of the other.
TEST(LineReader, AnswerFlagsAreComparedWhole) {
    struct SCase {
        const char* answer;
        bool accepted;
        bool refused;
    };
    const SCase cases[] = {{"A| |0|Y|3|", true, false},    {"A| |0|N|1|x|", false, true},
                           {"A| |0|YES|3|", false, false}, {"A| |0||3|", false, false},
                           {"A| |0", false, false},        {"", false, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.answer);
        CSList f;
        f.Split(c.answer, '|');
        EXPECT_EQ(mdproto::IsAccepted(f), c.accepted);
        EXPECT_EQ(mdproto::IsRefused(f), c.refused);
    }
}

TEST(LineReader, RefusalCodeAndText) {
    CSList f;
    f.Split("A| |0|N|-1042|\xb2\xe2\xca\xd4|", '|');
    EXPECT_EQ(mdproto::RefusalCode(f), -1042);
    char text[8];
    mdproto::RefusalText(f, text, sizeof(text));
    EXPECT_STREQ(text, "\xb2\xe2\xca\xd4");
    // A blank code field reads as 0. The 300-byte text is cut to 255 although the 400-byte buffer
    // has room for all of it, so the limit belongs to the helper and not to the buffer.
    f.Split(std::string("A| |0|N| |" + std::string(300, 'x') + "|").c_str(), '|');
    EXPECT_EQ(mdproto::RefusalCode(f), 0);
    char big[400];
    mdproto::RefusalText(f, big, sizeof(big));
    EXPECT_EQ(std::strlen(big), 255u);
}

TEST(LineReader, BoundedRowCount) {
    struct SCase {
        const char* count;
        int cap;
        int rows;
    };
    // The count in field 4 is clamped to the range 0 to cap: "11" against a cap of 10 gives 10,
    // and so does "99999999999", which does not fit a 32-bit int. Blank, negative or non-numeric
    // counts give 0, as does a negative cap.
    const SCase cases[] = {{"3", 10, 3},
                           {"0", 10, 0},
                           {" ", 10, 0},
                           {"-5", 10, 0},
                           {"abc", 10, 0},
                           {"11", 10, 10},
                           {"99999999999", 10, 10},
                           {"3", -1, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.count);
        CSList f;
        f.Split((std::string("A| |0|Y|") + c.count + "|").c_str(), '|');
        EXPECT_EQ(mdproto::BoundedRowCount(f, c.cap, 1, mdproto::kFuncFrontQuery), c.rows);
    }
}

// The process-wide API log opened in a directory and under a name of the test's own.
class RowCapLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(g_APILog.IsOpen());  // no instance of another test holds it
        const std::string tag = std::to_string(plat::ProcessId());
        dir_ = std::filesystem::temp_directory_path() / ("row_cap_log_" + tag);
        std::filesystem::create_directories(dir_);
        name_ = "ZVRowCapLog" + tag;
        ASSERT_TRUE(g_APILog.Open(dir_.string().c_str(), name_.c_str(), 0, 3));
    }
    void TearDown() override {
        g_APILog.Close();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);  // the slot's lock file lives in the folder too
    }
    // The log's lines that name a cut row count.
    std::vector<std::string> CapLines() {
        char path[1024];
        std::vector<std::string> texts, caps;
        EXPECT_TRUE(g_APILog.GetFilePath(path, sizeof(path)));
        EXPECT_EQ(zlg::ReadTexts(path, &texts), zlg::kReadOk);
        for (const std::string& t : texts)
            if (t.find("announced") != std::string::npos) caps.push_back(t);
        return caps;
    }
    std::filesystem::path dir_;
    std::string name_;
};

// A front announcing more rows than a list keeps: one level-0 line with the count as announced
// and the count kept; nothing at or below the cap.
TEST_F(RowCapLogTest, ACutRowCountWritesOneLineWithBothCounts) {
    EXPECT_EQ(mdproto::kMaxExchangeRows, 1000);
    EXPECT_EQ(mdproto::kMaxInstrumentRows, 200000);
    struct SCase {
        const char* count;
        int cap;
        int function;
        int rows;
        const char* line;  // nullptr: none
    };
    const SCase cases[] = {
        {"1000", 1000, 6038, 1000, nullptr},
        {"1001", 1000, 6038, 1000, "[7]function 6038 announced 1001 rows; 1000 kept, the rest not fetched"},
        {"99999999999", 1000, 6250, 1000,
         "[7]function 6250 announced 99999999999 rows; 1000 kept, the rest not fetched"},
        {"200000", 200000, 6168, 200000, nullptr},
        {"250000", 200000, 6018, 200000,
         "[7]function 6018 announced 250000 rows; 200000 kept, the rest not fetched"},
    };
    size_t lines = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.count);
        CSList f;
        f.Split((std::string("A| |0|Y|") + c.count + "|").c_str(), '|');
        EXPECT_EQ(mdproto::BoundedRowCount(f, c.cap, 7, c.function), c.rows);
        const std::vector<std::string> caps = CapLines();
        if (c.line != nullptr) ++lines;
        ASSERT_EQ(caps.size(), lines);
        if (c.line != nullptr) {
            EXPECT_EQ(caps.back(), c.line);
        }
    }
}

TEST(LineReader, QueryAndContinuationLines) {
    char buf[64];
    EXPECT_GT(mdproto::FormatQueryLine(buf, sizeof(buf), mdproto::kFuncFrontQuery, "b|p|u|w", ""), 0);
    EXPECT_STREQ(buf, "R||0|6250|b|p|u|w|");
    mdproto::FormatQueryLine(buf, sizeof(buf), mdproto::kFuncContinuation, "b|p|u|w", "");
    EXPECT_STREQ(buf, "R||0|0|b|p|u|w|");
    // The suffix follows the bar that closes the head, so "|a|" yields an empty field before "a".
    mdproto::FormatQueryLine(buf, sizeof(buf), mdproto::kFuncFuturesList, "b|p|u|w", "|a|");
    EXPECT_STREQ(buf, "R||0|6168|b|p|u|w||a|");
    // A continuation carries its number, here 7, in the field where the query lines have 0, and
    // its function field is 0.
    mdproto::FormatContinuationLine(buf, sizeof(buf), 7, "b|p|u|w");
    EXPECT_STREQ(buf, "R||7|0|b|p|u|w|");
    // A line that does not fit returns -1 but leaves its first 7 characters and a terminator in
    // the buffer, so the return value has to be checked before the buffer is used.
    EXPECT_EQ(mdproto::FormatQueryLine(buf, 8, mdproto::kFuncFrontQuery, "b|p|u|w", ""), -1);
    EXPECT_EQ(std::strlen(buf), 7u);
}

int g_calls = 0;
int CountingSender(int, const char*, char* answer, int) {
    ++g_calls;
    std::strcpy(answer, "A| |0|Y|0|");
    return 0;
}

TEST(LineSender, SeamSwapsAndChecksArguments) {
    g_calls = 0;
    char answer[32] = "stale";
    // These calls come before CountingSender is installed, so the count of 1 below stems from the
    // one valid call.
    EXPECT_EQ(MdSendLine(0, nullptr, answer, sizeof(answer)), -14);
    EXPECT_EQ(MdSendLine(0, "R||0|6250|", nullptr, 10), -14);
    EXPECT_EQ(MdSendLine(0, "R||0|6250|", answer, 0), -14);
    // Whatever was installed (the built-in sender, or the binding's while the transport runs)
    // is handed back and can be restored.
    const MdLineSendFn before = MdSetLineSender(&CountingSender);
    EXPECT_NE(before, nullptr);
    EXPECT_EQ(MdSendLine(3, "R||0|6250|", answer, sizeof(answer)), 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_STREQ(answer, "A| |0|Y|0|");
    // Each swap returns the sender it replaces. The last one puts back what was there before the
    // test, so that later tests do not run against CountingSender.
    EXPECT_EQ(MdSetLineSender(nullptr), &CountingSender);
    EXPECT_EQ(MdSetLineSender(before), &MdSendLineDirect);  // null installs the built-in one
    // The built-in sender reports a transport failure code and an empty answer.
    std::strcpy(answer, "stale");
    EXPECT_LT(MdSendLineDirect(600, "R||0|6250|", answer, sizeof(answer)), 0);
    EXPECT_STREQ(answer, "");
}

}  // namespace
