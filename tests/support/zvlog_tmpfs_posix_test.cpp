// The API log on a real full file system: a 64 KB tmpfs, mounted in a mount namespace of a forked
// child of its own (so nobody else sees it), filled up before the log opens and before a
// rotation at midnight (the writer's clock seam). Mounting needs the right to make a mount
// namespace (root, or a user namespace); elsewhere the test is skipped with the reason.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/log/apilog.h"
#include "support/log/zlg_reader.h"
#include "support/log/zvlog.h"
#include "support/platform/platform.h"

namespace fs = std::filesystem;

namespace {

constexpr int kCannotMount = 77;

// Runs body in a forked child with a 64 KB tmpfs at dir; its exit code (kCannotMount when the
// tmpfs cannot be had, -1 when the child did not end normally).
int WithSmallTmpfs(const std::string& dir, const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        alarm(120);  // never outlives a stuck test
        if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            _exit(kCannotMount);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Fills the file system of dir with the file "fill" until a write fails.
bool Fill(const std::string& dir) {
    const int fd = open((dir + "/fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    char block[4096];
    std::memset(block, 'f', sizeof(block));
    while (write(fd, block, sizeof(block)) > 0) {
    }
    close(fd);
    return true;
}

// Files of the folder whose name holds text.
int Count(const std::string& dir, const char* text) {
    int n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(text) != std::string::npos) ++n;
    return n;
}

plat::LocalTimeParts g_now{};
bool TestClock(plat::LocalTimeParts* out) {
    *out = g_now;
    return true;
}

class ZVLogTmpfsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = (fs::temp_directory_path() / ("zvlog_tmpfs_" + std::to_string(getpid()))).string();
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs the child's steps; each failing step returns its own number.
    void Run(const std::function<int()>& body) {
        const int rc = WithSmallTmpfs(dir_, body);
        if (rc == kCannotMount) GTEST_SKIP() << "no tmpfs can be mounted here (needs a mount namespace)";
        EXPECT_EQ(rc, 0) << "failed at step " << rc;
    }
    std::string dir_;
};

// The disk is full when the log opens: the open fails and leaves no log file; with room again the
// next open of the same slot gets today's first file.
TEST_F(ZVLogTmpfsTest, FullAtOpenThenRoomAgain) {
    Run([&] {
        if (!Fill(dir_)) return 1;
        {
            CAPILog log;
            if (log.Open(dir_.c_str(), "ZVTmpfs", 3, 3)) return 2;
        }
        if (Count(dir_, ".zlg") != 0) return 3;  // not _0 .. _99 of 0 bytes
        if (unlink((dir_ + "/fill").c_str()) != 0) return 4;
        CAPILog log;
        if (!log.Open(dir_.c_str(), "ZVTmpfs", 3, 3) || log.GetSlot() != 0) return 5;
        char path[CZVLog::kPathSize];
        if (!log.GetFilePath(path, sizeof(path)) || std::strstr(path, "_0.zlg") == nullptr) return 6;
        log.WriteLog(3, "room again");
        std::vector<std::string> texts;
        if (zlg::ReadTexts(path, &texts) != zlg::kReadOk || texts.empty() || texts.back() != "room again")
            return 7;
        return 0;
    });
}

// The disk fills before midnight: the new day's file cannot be made, none is left behind, and
// once there is room the writer logs into the new day's first file by itself.
TEST_F(ZVLogTmpfsTest, FullAtMidnightThenRoomAgain) {
    Run([&] {
        g_now = {2026, 1, 5, 23, 59, 59, 0, 1, 4};
        CZVLog log;
        log.SetClock(TestClock);
        if (!log.SetFileNames((dir_ + "/").c_str(), "T_", ".zlg") || !log.Open(nullptr)) return 1;
        if (!log.WriteString("evening", true)) return 2;
        if (!Fill(dir_)) return 3;
        g_now = {2026, 1, 6, 0, 0, 1, 0, 2, 5};
        for (int i = 0; i < 20; ++i)
            if (log.WriteString("lost", true)) return 4;
        if (Count(dir_, "20260106") != 0) return 5;
        if (unlink((dir_ + "/fill").c_str()) != 0) return 6;
        bool back = false;
        const uint64_t deadline = plat::TickMs() + 10000;
        while (!back && plat::TickMs() < deadline) {
            back = log.WriteString("back", true);
            if (!back) plat::SleepMs(50);
        }
        if (!back) return 7;
        log.CloseFile();
        std::vector<std::string> texts;
        if (zlg::ReadTexts((dir_ + "/T_20260106_0.zlg").c_str(), &texts) != zlg::kReadOk ||
            texts.size() != 1 || texts[0] != "back")
            return 8;
        return 0;
    });
}

}  // namespace
