// CAPILog: slot claim, levels, line shaping through the string list, and the
// masking of request-line passwords (the slot of a killed process:
// apilog_slot_posix_test.cpp).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/log/apilog.h"
#include "support/log/apilog_reader.h"
#include "support/log/zlg_reader.h"
#include "tests/support/apilog_fixture.h"

namespace fs = std::filesystem;

namespace {

// Drives a CAPILog through the APILogTest fixture and checks what reaches its file by reading that
// file back. A test usually calls Open(level), writes with WriteLog or WriteConnLines, then
// compares Texts() or LastText(), which read the current file while the log is still open. A
// successful open puts "ZLG is opened..." first, so a test's own lines start at index 1 and
// expected totals carry an extra 1. On the way to the file a line is filtered by level, split at
// '|', masked if it is a request, and cut to 1023 characters.
TEST_F(APILogTest, NegativeLevelOpensNothing) {
    EXPECT_FALSE(Open(-1));
    EXPECT_FALSE(log_.IsOpen());
    EXPECT_TRUE(fs::is_empty(dir_));
    // A null directory or a null name is refused as well, although level 3 alone would open.
    EXPECT_FALSE(log_.Open(nullptr, name_.c_str(), 3, 3));
    EXPECT_FALSE(log_.Open(dir_.string().c_str(), nullptr, 3, 3));
}

// Writing to a log that was never opened does nothing, so callers need not ask IsOpen() first. The
// global LogText() keeps the same rule, for a null text too, and reading the global log's file
// then answers kReadNoFile.
TEST_F(APILogTest, ClosedLogWritesNothingFromAnyThread) {
    CAPILog closed;
    closed.WriteLog(0, "before open %d", 1);
    std::thread t([&closed] { closed.WriteLog(0, "%s", "from a thread"); });
    t.join();
    EXPECT_FALSE(closed.IsOpen());
    char path[CZVLog::kPathSize];
    EXPECT_FALSE(closed.GetFilePath(path, sizeof(path)));
    LogText("the global log is not open in this test program");
    LogText(nullptr);
    std::vector<std::string> texts;
    EXPECT_EQ(ReadCurrentApiLogTexts(&texts), zlg::kReadNoFile);
}

TEST_F(APILogTest, FileNameSlotAndCloseRecord) {
    ASSERT_TRUE(Open(3));
    EXPECT_EQ(log_.GetSlot(), 0);
    // The path is taken before Close() because the closing record is checked too, and Texts()
    // needs a log that still gives its path.
    char path[CZVLog::kPathSize];
    ASSERT_TRUE(log_.GetFilePath(path, sizeof(path)));
    std::string file = fs::path(path).filename().string();
    EXPECT_EQ(file.rfind(name_ + "_00_", 0), 0u) << file;
    EXPECT_EQ(file.substr(file.size() - 6), "_0.zlg");
    log_.WriteLog(3, "[%d]%s", 4, "A|Y|");
    log_.Close();
    std::vector<std::string> texts;
    // The trailing '|' of "A|Y|" starts an empty last item, and an empty item is written as one
    // blank, hence "[4]A|Y| ".
    ASSERT_EQ(zlg::ReadTexts(path, &texts), zlg::kReadOk);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "ZLG is opened...");
    EXPECT_EQ(texts[1], "[4]A|Y| ");
    EXPECT_EQ(texts[2], "ZLG is closed!");
}

// A line is written when its level is not above the log's: at level 1, levels 3 and 2 are dropped
// and 1 stays. SetLevel() works on the open log, and a negative line level such as -5 passes even
// at 0.
TEST_F(APILogTest, LevelFilter) {
    ASSERT_TRUE(Open(1));
    log_.WriteLog(3, "%s", "trace");
    log_.WriteLog(2, "%s", "two");
    log_.WriteLog(1, "%s", "one");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"ZLG is opened...", "one"}));
    log_.SetLevel(0);
    EXPECT_TRUE(log_.IsLevelEnabled(0));
    EXPECT_FALSE(log_.IsLevelEnabled(1));
    EXPECT_TRUE(log_.IsLevelEnabled(-5));
    log_.WriteLog(0, "%s", "zero");
    EXPECT_EQ(LastText(), "zero");
}

// Items are counted from 0, with the "[conn]R" head as item 0, the request number as item 3 and
// the password as item 7. The ordinary login line has 32 items and loses item 7 alone. The
// password "Se|cr|et" adds two separators, making 34, so item positions no longer show where it
// ends and the whole tail is masked.
TEST_F(APILogTest, MaskingAndShapingTable) {
    ASSERT_TRUE(Open(3));
    const std::string login =
        "R|MAC|1|6011|9999|PRODUCT|user01|%s|10.0.0.1||1|||2.4.60627.0|||||||||||||3||||Hello|";
    struct Case {
        std::string line, expected;
    };
    // 34 items: every item from 7 on (27 of them) masked.
    std::string maskedTail = "[3]R|MAC|1|6011|9999|PRODUCT|user01";
    for (int i = 7; i < 34; ++i) maskedTail += "|********";
    // The number in item 3 decides what is hidden: 6011, 5459 and 0 mask item 7, 6024 masks items
    // 7 and 8 (old and new password), and -1 masks nothing. Lines whose head is "A" or "B" are
    // shaped but not masked. In the long pushed line the shaped head "[5]B| | |16001|" takes 15
    // characters, which leaves 1008 of the 1100 for the 'p's.
    const Case cases[] = {
        // The login line: the password masked, empty items as one blank.
        {"[3]" + std::string(login).replace(login.find("%s"), 2, "Secret9"),
         "[3]R|MAC|1|6011|9999|PRODUCT|user01|********|10.0.0.1| |1| | |2.4.60627.0| | | | | | | | | | | | "
         "|3| | | |Hello| "},
        // A password holding '|': no fragment of it reaches the file.
        {"[3]" + std::string(login).replace(login.find("%s"), 2, "Se|cr|et"), maskedTail},
        // The transport's short login form.
        {"[0]R|MAC|1|6011|999|WSWT|qmzo|qmzo|1.2.3.4|||2|20130815|20130815|",
         "[0]R|MAC|1|6011|999|WSWT|qmzo|********|1.2.3.4| | |2|20130815|20130815| "},
        {"[1]R||2|6024|b|p|u|old|new|x|", "[1]R| |2|6024|b|p|u|********|********|x| "},
        {"[1]R||2|5459|b|p|u|pw|IF2601|", "[1]R| |2|5459|b|p|u|********|IF2601| "},
        {"[1]R||2|-1|b|p|u|pw|n|", "[1]R| |2|-1|b|p|u|pw|n| "},
        {"[2]R||7|0|abc|", "[2]R| |7|0|abc| "},  // continuation: no item 7
        {"[2]R||7|0|a|b|c|d|", "[2]R| |7|0|a|b|c|********| "},
        {"[3]A||1|6011|b|p|u|pw|", "[3]A| |1|6011|b|p|u|pw| "},  // an answer, no request
        {"B|||16001|x|y|z|w|", "B| | |16001|x|y|z|w| "},
        {"[5]B|||16001|7||||SF||cu2609|", "[5]B| | |16001|7| | | |SF| |cu2609| "},  // a pushed line
        {"[5]B|||16001|" + std::string(1100, 'p'), "[5]B| | |16001|" + std::string(1023 - 15, 'p')},
        {"x]R|1|2|5459|4|5|6|pw|", "x]R|1|2|5459|4|5|6|********| "},  // "]R" anywhere in item 0
        {"no separators here", "no separators here"},
        {"", " "},
    };
    for (const Case& c : cases) {
        log_.WriteLog(3, "%s", c.line.c_str());
        EXPECT_EQ(LastText(), c.expected) << c.line;
    }
}

// The lines of a received buffer, written together, read back exactly as the one-line call
// writes them: the "[conn]" head as %d gives it, shaping, masking and cutting, across groups.
TEST_F(APILogTest, ConnLinesAreWrittenAsTheOneLineCallWritesThem) {
    ASSERT_TRUE(Open(3));
    const std::vector<std::string> bodies = {
        "B|||16001|7||||SF||cu2609|",
        "R|MAC|1|6011|9999|PRODUCT|user01|Secret9|10.0.0.1||1|",  // "]R": the password masked
        "",
        "no separators here",
        std::string(1100, 'p'),
        std::string(20000, 'y'),  // beyond the formatted text's 10,239 characters
        "a||b|",
    };
    // The views point into the strings of bodies, which is const and outlives them, so no text is
    // copied here.
    std::vector<std::string_view> lines;
    for (int i = 0; i < 6; ++i)  // 42 lines: more than one group
        for (const std::string& b : bodies) lines.emplace_back(b);
    for (int conn : {7, -1, 2147483647}) {
        const size_t before = Texts().size();
        // First half of the round: the reference lines from the one-line call. A string_view
        // promises no closing zero, so its length goes in as the precision, which printf wants as
        // an int.
        for (std::string_view l : lines)
            log_.WriteLog(3, "[%d]%.*s", conn, static_cast<int>(l.size()), l.data());
        log_.WriteConnLines(3, conn, lines.data(), lines.size());
        std::vector<std::string> texts = Texts();
        ASSERT_EQ(texts.size(), before + 2 * lines.size());
        // Line i of the group call sits 42 places after line i of the one-line calls, so both are
        // compared by the same index.
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(texts[before + lines.size() + i], texts[before + i]) << conn << " line " << i;
        EXPECT_EQ(texts[before + lines.size() + 1].find("Secret9"), std::string::npos);
    }
    log_.WriteConnLines(4, 1, lines.data(), lines.size());  // above the level: nothing
    log_.WriteConnLines(3, 1, nullptr, 3);
    // The two refused calls added nothing: one opening record plus 3 connections times 2 ways
    // times 42 lines, 253 in all.
    EXPECT_EQ(Texts().size(), 1 + 3 * 2 * lines.size());
}

// Text passed as an argument keeps its percent signs. The 1023-character limit holds for a line of
// one item, for one of many short items, and for one that already overflows the formatting buffer.
TEST_F(APILogTest, TextIsNeverAFormatAndLinesAreCut) {
    ASSERT_TRUE(Open(3));
    log_.WriteLog(1, "%s", "rate %s %d%%");
    EXPECT_EQ(LastText(), "rate %s %d%%");
    std::string big(5000, 'x');
    log_.WriteLog(3, "%s", big.c_str());
    EXPECT_EQ(LastText(), std::string(1023, 'x'));
    std::string fields;
    for (int i = 0; i < 600; ++i) fields += "ab|";
    log_.WriteLog(3, "%s", fields.c_str());
    EXPECT_EQ(LastText().size(), 1023u);
    std::string huge(20000, 'y');
    log_.WriteLog(3, "%s", huge.c_str());
    EXPECT_EQ(LastText(), std::string(1023, 'y'));
}

// Threads writing single lines and groups of lines at once: every line whole, each thread's in
// its order, and a group's lines one after another.
TEST_F(APILogTest, ManyThreadsNeverMixLines) {
    ASSERT_TRUE(Open(3));
    const int kThreads = 4, kLines = 200, kGroup = 5;
    std::vector<std::thread> threads;
    // Even threads write single lines; odd threads write groups of five under their own number as
    // the connection.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            if (t % 2 == 0) {
                for (int i = 0; i < kLines; ++i) log_.WriteLog(3, "thread %d line %d|end", t, i);
                return;
            }
            for (int i = 0; i < kLines; i += kGroup) {
                std::string text[kGroup];
                std::string_view group[kGroup];
                for (int k = 0; k < kGroup; ++k) {
                    text[k] = "thread " + std::to_string(t) + " line " + std::to_string(i + k) + "|end";
                    // The view is taken after text[k] has its final value, since a later
                    // assignment could move the characters.
                    group[k] = text[k];
                }
                log_.WriteConnLines(3, t, group, kGroup);
            }
        });
    for (auto& th : threads) th.join();
    std::vector<std::string> texts = Texts();
    // 4 threads with 200 lines each plus the opening record make 801; a lost or split line would
    // change the count.
    ASSERT_EQ(texts.size(), 1u + kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    for (size_t i = 1; i < texts.size(); ++i) {
        int t = -1, n = -1, conn = -1;
        const char* text = texts[i].c_str();
        // Only group lines carry a "[conn]" head; it is stepped over so that both kinds parse
        // alike.
        if (std::sscanf(text, "[%d]", &conn) == 1) text = std::strchr(text, ']') + 1;
        ASSERT_EQ(std::sscanf(text, "thread %d line %d|end", &t, &n), 2) << texts[i];
        if (t % 2 == 1) {
            EXPECT_EQ(conn, t);
            if (n % kGroup != 0) {
                EXPECT_EQ(texts[i - 1].rfind("[" + std::to_string(t) + "]", 0), 0u) << "group cut";
            }
        }
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        // next[t] is the line number expected from thread t, so a gap, a repeat or a swap shows
        // here.
        EXPECT_EQ(n, next[t]++);
    }
}

TEST_F(APILogTest, TooLongDirectoryIsRefusedWithReason) {
    std::string longDir = dir_.string() + "/" + std::string(230, 'd');
    EXPECT_FALSE(log_.Open(longDir.c_str(), name_.c_str(), 3, 3));
    char err[CZVLog::kErrorSize];
    log_.GetLastError(err, sizeof(err));
    EXPECT_NE(std::strstr(err, "too long"), nullptr) << err;
    EXPECT_FALSE(log_.IsOpen());
    EXPECT_EQ(log_.GetSlot(), -1);
    // The slot was given back: the next open claims slot 00 again.
    ASSERT_TRUE(Open(3));
    EXPECT_EQ(log_.GetSlot(), 0);
}

// The purge reaches beyond the slot being opened: slot 00 opens, yet the old file of slot 07 goes.
// The foreign file is just as old but has another name, and the fresh one has the right name but
// was written just now, so both stay.
TEST_F(APILogTest, OpenPurgesOnlyOldFilesOfThisLog) {
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 5);
    const std::string mine = (dir_ / (name_ + "_07_20200101_0.zlg")).string();
    const std::string foreign = (dir_ / "report_20200101.zlg").string();
    const std::string fresh = (dir_ / (name_ + "_03_20990101_0.zlg")).string();
    for (const std::string& f : {mine, foreign, fresh}) {
        FILE* fp = std::fopen(f.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    // Set after fclose(), because creating the file stamps it with the current time.
    fs::last_write_time(mine, old);
    fs::last_write_time(foreign, old);
    ASSERT_TRUE(Open(3));
    EXPECT_FALSE(fs::exists(mine));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(fresh));
}

}  // namespace
