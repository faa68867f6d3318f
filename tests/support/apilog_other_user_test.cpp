// The API log's slot locks against another local user: the locks live in a
// directory private to each user, so another user can neither take nor block
// them, and a lock directory that another user made first is reported as what
// it is. Running a child as another user needs root; elsewhere these tests
// are skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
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
        fs::permissions(dir_, fs::perms::all);  // the other user writes its log here
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
        for (unsigned uid : {other_, other_ + 1}) {
            fs::remove_all(LockDirPath(uid), ec);
            for (int n = 0; n < kSlots; ++n) fs::remove(OldStyleLockPath(uid, n), ec);
        }
    }
    std::string Prefix(int n) {
        char prefix[CAPILog::kPrefixSize];
        CAPILog::MakeLogPrefix(prefix, name_.c_str(), n);
        return prefix;
    }
    // The names a squatter used to create in /tmp itself for the user uid.
    std::string OldStyleLockPath(unsigned uid, int n) {
        return "/tmp/zvlock-" + std::to_string(uid) + "-" + Prefix(n) + ".lock";
    }

    std::string tag_, name_;
    unsigned other_ = 0;
    fs::path dir_;
};

// A second user creates every lock name it can think of for the first, in
// /tmp and in the first user's lock directory; the first user's log still
// opens at slot 00. Both are users without privileges (root could open the
// squatter's files anyway).
TEST_F(APILogOtherUserTest, AnotherUserCannotTakeOrBlockTheSlots) {
    const unsigned victim = other_, squatter = other_ + 1;
    // The victim's lock directory exists before the squatter comes.
    const std::string warm = name_ + "_warm";
    ASSERT_EQ(RunAs(victim, [&] { return CMUTEX_ex(warm.c_str()).TryLock() == 1 ? 0 : 1; }), 0);
    int placed = RunAs(squatter, [&] {
        int intoVictims = 0;
        for (int n = 0; n < kSlots; ++n) {
            int fd = open(OldStyleLockPath(victim, n).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd >= 0) close(fd);
            const std::string own = LockDirPath(victim) + "/" + Prefix(n) + ".lock";
            fd = open(own.c_str(), O_RDWR | O_CREAT, 0666);
            if (fd >= 0) {
                ++intoVictims;
                close(fd);
            }
            if (symlink("/dev/null", (own + "x").c_str()) == 0) ++intoVictims;
        }
        return intoVictims == 0 ? 0 : 1;
    });
    EXPECT_EQ(placed, 0) << "the squatter reached into the victim's lock directory";
    struct stat st;
    ASSERT_EQ(stat(OldStyleLockPath(victim, 0).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, squatter);  // the squat itself succeeded

    EXPECT_EQ(RunAs(victim, [&] {
                  CAPILog log;
                  bool ok = log.Open(dir_.c_str(), name_.c_str(), 3, 3) && log.GetSlot() == 0;
                  log.Close();
                  return ok ? 0 : 1;
              }),
              0);
}

// The lock directory of a user as someone else left it before the user's first
// run: refused with a reason naming it, or taken over when it is the user's own.
TEST_F(APILogOtherUserTest, LockDirectoryMadeByAnotherUserIsReportedAsSuch) {
    struct Case {
        const char* what;
        std::function<void(const std::string& lockDir)> prepare;
        bool opens;
        const char* reason;  // part of the error text when it does not open
    };
    const unsigned squatter = other_ + 1;  // makes the victim's directory first
    const Case cases[] = {
        {"a directory of another user, open to all",
         [&](const std::string& d) {
             ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
             ASSERT_EQ(chmod(d.c_str(), 0777), 0);
             ASSERT_EQ(chown(d.c_str(), squatter, squatter), 0);
         },
         false, "belongs to another user"},
        {"a symbolic link to a directory of the user",
         [&](const std::string& d) {
             const std::string target = (dir_ / "elsewhere").string();
             ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
             ASSERT_EQ(chown(target.c_str(), other_, other_), 0);
             ASSERT_EQ(symlink(target.c_str(), d.c_str()), 0);
         },
         false, "symbolic link"},
        {"the user's own directory, open to all",
         [&](const std::string& d) {
             ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
             ASSERT_EQ(chmod(d.c_str(), 0777), 0);
             ASSERT_EQ(chown(d.c_str(), other_, other_), 0);
         },
         true, ""},
    };
    const std::string lockDir = LockDirPath(other_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove_all(lockDir, ec);
        fs::remove_all(dir_ / "elsewhere", ec);
        c.prepare(lockDir);
        char err[CZVLog::kErrorSize] = "";
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        int rc = RunAs(other_, [&] {
            CAPILog log;
            bool opened = log.Open(dir_.c_str(), name_.c_str(), 3, 3);
            char text[CZVLog::kErrorSize];
            log.GetLastError(text, sizeof(text));
            ssize_t n = write(pipeFds[1], text, std::strlen(text) + 1);
            log.Close();
            return n > 0 && opened ? 0 : 1;
        });
        close(pipeFds[1]);
        ssize_t got = read(pipeFds[0], err, sizeof(err) - 1);
        close(pipeFds[0]);
        ASSERT_GT(got, 0);
        EXPECT_EQ(rc, c.opens ? 0 : 1) << err;
        if (!c.opens) {
            EXPECT_NE(std::strstr(err, lockDir.c_str()), nullptr) << err;
            EXPECT_NE(std::strstr(err, c.reason), nullptr) << err;
            EXPECT_EQ(std::strstr(err, "taken"), nullptr) << err;
        } else {
            struct stat st;
            ASSERT_EQ(lstat(lockDir.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        }
    }
}

}  // namespace
