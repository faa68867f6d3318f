// The API log's slot locks against another local user: the locks live in the
// flow folder beside the log files, so a user who may not write the folder
// can neither take nor block them, whatever names it plants elsewhere.
// Running a child as another user needs root; elsewhere these tests are
// skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/log/apilog.h"
#include "tests/support/lock_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSlots = 100;  // slots 00..99

// Runs body in a forked child as uid (and gid) and returns its exit code
// (-1 when it did not exit normally). The child never returns into the test.
int RunAs(unsigned uid, const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        alarm(120);  // never outlives a stuck test
        if (setgid(uid) != 0 || setuid(uid) != 0) _exit(90);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class APILogOtherUserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "running a child as another user needs root";
        tag_ = std::to_string(getpid());
        // Two uids of this run alone (other_ and other_ + 1), with no account.
        other_ = 61000 + 2 * (static_cast<unsigned>(getpid()) % 2000);
        name_ = "ZVOtherUser" + tag_;
        dir_ = fs::temp_directory_path() / ("apilog_other_" + tag_);
        fs::create_directories(dir_);
        // The victim's flow folder as a user's usually is: its own, open to read for all.
        ASSERT_EQ(chown(dir_.c_str(), other_, other_), 0);
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        for (unsigned uid : {other_, other_ + 1}) {
            fs::remove_all(OldLockDir(uid), ec);
            for (int n = 0; n < kSlots; ++n) fs::remove(OldStyleLockPath(uid, n), ec);
        }
    }
    std::string Prefix(int n) {
        char prefix[CAPILog::kPrefixSize];
        CAPILog::MakeLogPrefix(prefix, name_.c_str(), n);
        return prefix;
    }
    // Where earlier builds kept a user's slot locks, a name anyone could make first.
    static std::string OldLockDir(unsigned uid) { return "/tmp/zvlock-" + std::to_string(uid); }
    // The names a squatter used to create in /tmp itself for the user uid.
    std::string OldStyleLockPath(unsigned uid, int n) {
        return "/tmp/zvlock-" + std::to_string(uid) + "-" + Prefix(n) + ".lock";
    }

    std::string tag_, name_;
    unsigned other_ = 0;
    fs::path dir_;
};

// A second user creates every lock name it can think of for the first before
// the first user's first run: in /tmp, in the private lock directory earlier
// builds used, and in the first user's flow folder. The first user's log still
// opens at slot 00, and its lock files then cannot be opened, so not held, by
// the second. Both are users without privileges (root could open anything).
TEST_F(APILogOtherUserTest, AnotherUserCannotTakeOrBlockTheSlots) {
    const unsigned victim = other_, squatter = other_ + 1;
    auto squat = [&] {
        int placed = 0;
        if (mkdir(OldLockDir(victim).c_str(), 0777) == 0) chmod(OldLockDir(victim).c_str(), 0777);
        for (int n = 0; n < kSlots; ++n) {
            for (const std::string& p :
                 {OldStyleLockPath(victim, n), OldLockDir(victim) + "/" + Prefix(n) + ".lock"}) {
                int fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
                if (fd >= 0) close(fd);
            }
            const std::string own = LockFilePath(dir_.string(), Prefix(n));
            int fd = open(own.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd >= 0) {
                ++placed;
                close(fd);
            }
            if (symlink("/dev/null", own.c_str()) == 0) ++placed;
        }
        return placed == 0 ? 0 : 1;
    };
    EXPECT_EQ(RunAs(squatter, squat), 0) << "the squatter reached into the victim's flow folder";
    struct stat st;
    ASSERT_EQ(stat(OldLockDir(victim).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, squatter);  // the squat itself succeeded

    auto openAtSlot0 = [&] {
        CAPILog log;
        bool ok = log.Open(dir_.c_str(), name_.c_str(), 3, 3) && log.GetSlot() == 0;
        log.Close();
        return ok ? 0 : 1;
    };
    EXPECT_EQ(RunAs(victim, openAtSlot0), 0);
    const std::string lock0 = LockFilePath(dir_.string(), Prefix(0));
    ASSERT_EQ(lstat(lock0.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, victim);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The lock file exists now: the squatter can neither open it to hold it nor replace it.
    EXPECT_EQ(RunAs(squatter,
                    [&] {
                        int fd = open(lock0.c_str(), O_RDONLY);
                        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
                        return unlink(lock0.c_str()) == 0 ? 1 : 0;
                    }),
              0);
    EXPECT_EQ(RunAs(victim, openAtSlot0), 0);
}

}  // namespace
