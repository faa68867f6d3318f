// CZVLog against a full disk and odd entries at its file names: a create that cannot write its
// header leaves nothing behind, a header cut short is taken over, a writer that lost its file at
// midnight logs again once there is room, a failed grouped write leaves no gap, and a link of a
// log file's name is skipped without being written through. The full disk is the writer's
// write seam (CZVLog::SetWriteAt); the midnight is its clock seam.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/log/zlg_reader.h"
#include "support/log/zvlog.h"
#include "support/platform/platform.h"
#include "tests/support/zvlog_fixture.h"

namespace fs = std::filesystem;

namespace {

// The disk the seam stands for: full (every write fails), or failing only the writes that are
// not a whole header (records and grouped records), as a disk with room for nothing more.
std::atomic<bool> g_full{false};
std::atomic<bool> g_recordsFail{false};
std::atomic<int> g_failedWrites{0};
bool SeamWriteAt(std::FILE* f, uint64_t offset, const void* data, size_t n) {
    if (g_full.load() || (g_recordsFail.load() && n != zlg::kHeaderSize)) {
        ++g_failedWrites;
        return false;
    }
    return plat::FileWriteAt(f, offset, data, n);
}

plat::LocalTimeParts g_now{};
bool TestClock(plat::LocalTimeParts* out) {
    *out = g_now;
    return true;
}
constexpr plat::LocalTimeParts kEvening{2026, 1, 5, 23, 59, 59, 0, 1, 4};
constexpr plat::LocalTimeParts kMorning{2026, 1, 6, 0, 0, 1, 0, 2, 5};

class ZVLogDiskTest : public ZVLogTest {
  protected:
    void SetUp() override {
        ZVLogTest::SetUp();
        g_full = false;
        g_recordsFail = false;
        g_failedWrites = 0;
        g_now = kEvening;
    }
    // A writer on the seam and the test clock, opened in the fixture's folder.
    bool OpenOnSeam(CZVLog* log) {
        log->SetWriteAt(SeamWriteAt);
        log->SetClock(TestClock);
        return OpenWriter(log);
    }
    std::string Name(const char* date, int seq) const {
        return dirText_ + "T_" + date + "_" + std::to_string(seq) + ".zlg";
    }
    // The names of the folder's entries that look like this writer's files.
    std::vector<std::string> LogEntries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
            const std::string n = e.path().filename().string();
            if (n.rfind("T_", 0) == 0) names.push_back(n);
        }
        return names;
    }
    static std::vector<std::string> Texts(const std::string& path, int* result = nullptr) {
        std::vector<zlg::Record> recs;
        const int r = zlg::ReadAll(path.c_str(), &recs);
        if (result != nullptr) *result = r;
        std::vector<std::string> texts;
        for (const zlg::Record& rec : recs) texts.push_back(rec.data);
        return texts;
    }
};

// A full disk at open: the create fails and leaves no file of the day behind, so the next open,
// with room again, gets sequence 0.
TEST_F(ZVLogDiskTest, FullDiskAtOpenLeavesNothingAndTheNextOpenWorks) {
    g_full = true;
    {
        CZVLog log;
        EXPECT_FALSE(OpenOnSeam(&log));
        char err[CZVLog::kErrorSize];
        log.GetLastError(err, sizeof(err));
        EXPECT_NE(std::strstr(err, "header cannot be written"), nullptr) << err;
        log.CloseAndReset();
    }
    EXPECT_TRUE(LogEntries().empty()) << LogEntries().size() << " entries, first " << LogEntries()[0];
    EXPECT_EQ(g_failedWrites.load(), 1) << "one create tried, not one per sequence number";
    g_full = false;
    CZVLog log;
    ASSERT_TRUE(OpenOnSeam(&log));
    EXPECT_EQ(log.GetSequence(), 0u);
    ASSERT_TRUE(log.WriteString("room again", true));
    log.CloseFile();
    int r = -1;
    EXPECT_EQ(Texts(Name("20260105", 0), &r), (std::vector<std::string>{"ZLG is opened...", "room again"}));
    EXPECT_EQ(r, zlg::kReadOk);
}

// What an earlier create on a full disk (or a crash during it) left at today's first name: an
// empty file or the start of a header is the log's own and is taken over at sequence 0; a short
// file of other bytes is someone's and is left alone.
TEST_F(ZVLogDiskTest, HeaderCutShortIsTakenOverOtherShortDataIsNot) {
    // A real header's bytes to cut: a log's file from another folder.
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directories(elsewhere);
    {
        CZVLog other;
        other.SetClock(TestClock);
        ASSERT_TRUE(other.SetFileNames((elsewhere.string() + "/").c_str(), "T_", ".zlg") &&
                    other.Open(nullptr));
    }
    const std::vector<char> header = Bytes((elsewhere / "T_20260105_0.zlg").string());
    ASSERT_GE(header.size(), zlg::kHeaderSize);
    struct Case {
        const char* what;
        std::vector<char> bytes;
        bool takenOver;
    };
    const Case cases[] = {
        {"an empty file", {}, true},
        {"10 bytes of a header", std::vector<char>(header.begin(), header.begin() + 10), true},
        {"39 bytes of a header", std::vector<char>(header.begin(), header.begin() + 39), true},
        {"300 bytes of a header", std::vector<char>(header.begin(), header.begin() + 300), true},
        {"559 bytes of a header", std::vector<char>(header.begin(), header.begin() + 559), true},
        {"a short text", {'h', 'e', 'l', 'l', 'o', '\n'}, false},
        {"300 zero bytes", std::vector<char>(300, '\0'), false},
        {"a header start with another magic", {}, false},
    };
    for (const Case& c0 : cases) {
        SCOPED_TRACE(c0.what);
        Case c = c0;
        if (std::strcmp(c.what, "a header start with another magic") == 0) {
            c.bytes.assign(header.begin(), header.begin() + 300);
            c.bytes[zlg::kOffMagic] ^= 1;
        }
        TearDown();
        ZVLogTest::SetUp();
        WriteBytes(Name("20260105", 0), c.bytes);
        CZVLog log;
        ASSERT_TRUE(OpenOnSeam(&log));
        ASSERT_TRUE(log.WriteString("mine", true));
        log.CloseFile();
        EXPECT_EQ(log.GetSequence(), c.takenOver ? 0u : 1u);
        const std::vector<std::string> mine = {"ZLG is opened...", "mine"};
        int r = -1;
        EXPECT_EQ(Texts(Name("20260105", c.takenOver ? 0 : 1), &r), mine);
        EXPECT_EQ(r, zlg::kReadOk);
        if (!c.takenOver) {
            EXPECT_EQ(Bytes(Name("20260105", 0)), c.bytes);
        }
    }
}

// The disk fills before midnight; the first record of the new day cannot create its file. No
// file of the new day is left behind, the writer tries again at most once a second while the
// disk stays full, and logs into the new day's first file once there is room.
TEST_F(ZVLogDiskTest, LostAtMidnightOnAFullDiskLogsAgainOnceThereIsRoom) {
    CZVLog log;
    ASSERT_TRUE(OpenOnSeam(&log));
    ASSERT_TRUE(log.WriteString("evening", true));
    g_full = true;
    g_now = kMorning;
    const uint64_t start = plat::TickMs();
    EXPECT_FALSE(log.WriteString("lost 0", true));
    for (int i = 1; i < 50; ++i) EXPECT_FALSE(log.WriteString(("lost " + std::to_string(i)).c_str(), true));
    const uint64_t seconds = (plat::TickMs() - start) / 1000;
    // One try at midnight, then one per second at most (each full-disk try is one failed write).
    EXPECT_LE(g_failedWrites.load(), static_cast<int>(2 + seconds)) << "retries in " << seconds << " s";
    for (const std::string& n : LogEntries()) EXPECT_EQ(n.find("20260106"), std::string::npos) << n;
    g_full = false;
    bool back = false;
    int line = 0;
    const uint64_t deadline = plat::TickMs() + 10000;
    while (!back && plat::TickMs() < deadline) {
        back = log.WriteString(("back " + std::to_string(line)).c_str(), true);
        if (!back) {
            ++line;
            plat::SleepMs(50);
        }
    }
    ASSERT_TRUE(back) << "no record within 10 s of the room coming back";
    ASSERT_TRUE(log.WriteString("and on", true));
    EXPECT_EQ(log.GetSequence(), 0u);
    log.CloseFile();
    int r = -1;
    EXPECT_EQ(Texts(Name("20260106", 0), &r),
              (std::vector<std::string>{"back " + std::to_string(line), "and on"}));
    EXPECT_EQ(r, zlg::kReadOk);
    EXPECT_EQ(Texts(Name("20260105", 0), &r), (std::vector<std::string>{"ZLG is opened...", "evening"}));
    EXPECT_EQ(r, zlg::kReadOk);
}

// Closing a writer that lost its file makes no file for the closing note alone, even when a
// try is due and the disk has room again.
TEST_F(ZVLogDiskTest, ClosingALostWriterMakesNoFile) {
    CZVLog log;
    ASSERT_TRUE(OpenOnSeam(&log));
    g_full = true;
    g_now = kMorning;
    EXPECT_FALSE(log.WriteString("lost", true));
    g_full = false;
    plat::SleepMs(static_cast<uint32_t>(CZVLog::kRetryMs + 100));  // the next try is due
    log.CloseAndReset();
    for (const std::string& n : LogEntries()) EXPECT_EQ(n.find("20260106"), std::string::npos) << n;
}

// A grouped write that fails takes its records out of the header again: the header written
// after it, and the records after it, continue exactly where the file's records end.
TEST_F(ZVLogDiskTest, FailedGroupedWriteLeavesNoGap) {
    CZVLog log;
    ASSERT_TRUE(OpenOnSeam(&log));
    ASSERT_TRUE(log.WriteString("before", true));
    g_recordsFail = true;
    const char* lost[] = {"lost a", "lost b", "lost c"};
    EXPECT_FALSE(log.WriteStrings(lost, 3));
    EXPECT_GE(g_failedWrites.load(), 1);
    g_recordsFail = false;
    ASSERT_TRUE(log.WriteString("after", true));
    log.CloseFile();
    zlg::Header disk;
    std::vector<zlg::Record> recs;
    ASSERT_EQ(zlg::ReadAll(Name("20260105", 0).c_str(), &recs, &disk), zlg::kReadOk);
    std::vector<std::string> texts;
    for (const zlg::Record& rec : recs) texts.push_back(rec.data);
    EXPECT_EQ(texts, (std::vector<std::string>{"ZLG is opened...", "before", "after"}));
    // Typed from the layout: each record takes its text + 22 bytes after the 560-byte header.
    const uint32_t end = 560 + (16 + 22) + (6 + 22) + (5 + 22);
    EXPECT_EQ(disk.dataEnd, end);
    EXPECT_EQ(disk.recordCount, 3u);
    EXPECT_EQ(fs::file_size(Name("20260105", 0)), end);
}

// Entries at today's first name that are no regular file of the log's own: skipped to the next
// sequence number, never written, a link never followed.
TEST_F(ZVLogDiskTest, LinkOrForeignFileAtTheNameIsSkipped) {
    const fs::path elsewhere = dir_ / "elsewhere";
    struct Case {
        const char* what;
        bool link;
        bool targetIsLog;  // the link points at an intact log file (which must stay as it is)
    };
    const Case cases[] = {
        {"a dangling link", true, false},
        {"a link to a log file", true, true},
        {"a plain foreign file", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        ZVLogTest::SetUp();
        fs::create_directories(elsewhere);
        const std::string target = (elsewhere / "T_20260105_0.zlg").string();
        if (c.targetIsLog) {
            CZVLog other;
            other.SetClock(TestClock);
            ASSERT_TRUE(other.SetFileNames((elsewhere.string() + "/").c_str(), "T_", ".zlg") &&
                        other.Open(nullptr));
        }
        const std::vector<char> targetBefore = c.targetIsLog ? Bytes(target) : std::vector<char>();
        const std::string at = Name("20260105", 0);
        if (c.link) {
            std::error_code ec;
            fs::create_symlink(target, at, ec);
            if (ec) {
                std::printf("[ SKIPPED  ] %s: no symbolic links here (%s)\n", c.what, ec.message().c_str());
                continue;
            }
        } else {
            WriteBytes(at, std::vector<char>(2000, 'x'));
        }
        const std::vector<char> atBefore = c.link ? std::vector<char>() : Bytes(at);
        CZVLog log;
        ASSERT_TRUE(OpenOnSeam(&log));
        ASSERT_TRUE(log.WriteString("mine", true));
        log.CloseFile();
        EXPECT_EQ(log.GetSequence(), 1u);
        int r = -1;
        EXPECT_EQ(Texts(Name("20260105", 1), &r), (std::vector<std::string>{"ZLG is opened...", "mine"}));
        if (c.link) {
            EXPECT_TRUE(fs::is_symlink(at));
            EXPECT_EQ(fs::read_symlink(at), target);
            EXPECT_EQ(fs::exists(target), c.targetIsLog) << "nothing created through the link";
            if (c.targetIsLog) {
                EXPECT_EQ(Bytes(target), targetBefore) << "written through the link";
            }
        } else {
            EXPECT_EQ(Bytes(at), atBefore);
        }
    }
}

}  // namespace
