// Paths under the ANSI code page 936 (GBK): a double-byte character whose trail byte is 0x5C
// ('\\') is one character, never a separator. Cases: the platform's scan, the path texts, the
// API log's folder (its log inside the folder, not beside it) and the folders it creates (no
// stray folder cut at the trail byte). Needs the process's ANSI code page to be 936 (under wine:
// LC_ALL=zh_CN.UTF-8); skipped otherwise, unless ZV_REQUIRE_ACP=936 says this run must have it
// (the CI's run of these tests sets both).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "support/log/apilog.h"
#include "support/log/zvlog.h"
#include "support/platform/platform.h"
#include "support/util/paths.h"

namespace {

// "淺" in GBK: lead byte 0x9C, trail byte 0x5C.
constexpr char kQian[] = "\x9c\x5c";

bool HaveGbkCodePage() {
    if (GetACP() == 936) return true;
    const char* required = std::getenv("ZV_REQUIRE_ACP");
    if (required != nullptr && std::strcmp(required, "936") == 0)
        ADD_FAILURE() << "the ANSI code page is " << GetACP() << ", this run needs 936";
    return false;
}

#define ZV_NEED_GBK() \
    if (!HaveGbkCodePage()) GTEST_SKIP() << "the ANSI code page is not 936"

std::string Q(const char* before, const char* after) { return std::string(before) + kQian + after; }

TEST(GbkPathTest, TrailByteIsNoSeparator) {
    ZV_NEED_GBK();
    struct Case {
        std::string path;
        size_t separatorEnd;  // up to and including the last separator
    } const cases[] = {
        {Q("", ""), 0},
        {Q("a\\", ""), 2},
        {Q("a", "\\"), 4},
        {Q("", "/b"), 3},
        {Q("c:\\x\\", "b"), 5},
        {Q("a", "b\\"), 5},
        {"a\\b", 2},
        {"\x9c", 0},
        {Q("", "") + kQian, 0},
        {std::string("\\\x9c\x5c\\"), 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::PathSeparatorEnd(c.path.data(), c.path.size()), c.separatorEnd) << c.path;
    }
    EXPECT_EQ(plat::PathCharLength(kQian, 2), 2u);
    EXPECT_EQ(plat::PathCharLength(kQian, 1), 1u);  // a lead byte at the end stands alone
}

TEST(GbkPathTest, PathTextsKeepTheCharacter) {
    ZV_NEED_GBK();
    char out[64];
    EXPECT_EQ(std::string(GetDirPart(out, Q("x\\", "").c_str())), "x\\");
    EXPECT_EQ(std::string(GetFilePart(out, Q("x\\", "").c_str())), kQian);
    std::strcpy(out, kQian);
    EXPECT_EQ(std::string(AppendBackslash(out)), Q("", "\\"));
    std::strcpy(out, kQian);
    EXPECT_EQ(std::string(StripTrailingSeparator(out)), kQian);
    char dir[64];
    std::strcpy(dir, kQian);
    ASSERT_TRUE(CZVLog::NormalizeDir(dir, sizeof dir));
    EXPECT_EQ(std::string(dir), Q("", "/"));
}

class GbkFlowFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmp[MAX_PATH];
        ASSERT_NE(GetTempPathA(sizeof tmp, tmp), 0u);
        // Unique per run: process ids come again, and an earlier run's folders stay behind.
        base_ = std::string(tmp) + "zv_gbk_" + std::to_string(plat::ProcessId()) + "_" +
                std::to_string(std::random_device{}()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        ASSERT_TRUE(MakeDirs(base_.c_str()));
    }
    void TearDown() override { log_.Close(); }

    static bool IsDir(const std::string& path) {
        plat::FileInfo info{};
        return plat::FileStat(path.c_str(), &info) && info.exists && info.isDirectory;
    }
    // The folder of the open log's file.
    std::string LogFolder() {
        char path[1024];
        if (!log_.GetFilePath(path, sizeof path)) return "(no log)";
        return std::string(path, plat::PathSeparatorEnd(path, std::strlen(path)));
    }

    std::string Error() {
        char e[512];
        log_.GetLastError(e, sizeof e);
        return e;
    }

    std::string base_;
    CAPILog log_;
};

TEST_F(GbkFlowFolderTest, LogGoesIntoAFolderEndingInTheCharacter) {
    ZV_NEED_GBK();
    const std::string flow = base_ + kQian;
    ASSERT_TRUE(log_.Open(flow.c_str(), "GbkLog", 3, 3)) << Error();
    EXPECT_TRUE(IsDir(flow));
    EXPECT_EQ(LogFolder(), flow + "/");
}

TEST_F(GbkFlowFolderTest, FoldersAreCutOnlyAtSeparators) {
    ZV_NEED_GBK();
    const std::string flow = base_ + Q("a", "b\\");
    ASSERT_TRUE(log_.Open(flow.c_str(), "GbkLog", 3, 3)) << Error();
    EXPECT_TRUE(IsDir(flow));
    EXPECT_EQ(LogFolder(), flow);
    EXPECT_FALSE(IsDir(base_ + "a\x9c")) << "a folder cut at the trail byte";
    const std::string nested = base_ + Q("n", "\\") + Q("m", "");
    EXPECT_TRUE(MakeDirs(nested.c_str()));
    EXPECT_TRUE(IsDir(nested));
    EXPECT_FALSE(IsDir(base_ + "n\x9c"));
}

}  // namespace
