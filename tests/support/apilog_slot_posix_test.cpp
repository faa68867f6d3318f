// CAPILog: the slot of a killed process is free again (forks a child); the
// slot locks live in the flow folder (links).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/apilog_fixture.h"

namespace fs = std::filesystem;

namespace {

// A forked child holds slot 00; the parent gets 01; once the child is killed,
// slot 00 is free again.
TEST_F(APILogTest, SlotOfAKilledProcessIsFreeAgain) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(120);  // never outlives a parent that failed to kill it
        close(ready[0]);
        CAPILog mine;
        char ok = mine.Open(dir_.string().c_str(), name_.c_str(), 3, 3) && mine.GetSlot() == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(2);
        for (;;) pause();  // held until killed
    }
    // Kills and reaps the child on every way out of this test.
    struct ChildGuard {
        pid_t pid;
        ~ChildGuard() {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } guard{child};
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');

    ASSERT_TRUE(Open(3));
    EXPECT_EQ(log_.GetSlot(), 1);
    char path[CZVLog::kPathSize];
    ASSERT_TRUE(log_.GetFilePath(path, sizeof(path)));
    EXPECT_NE(std::strstr(path, (name_ + "_01_").c_str()), nullptr) << path;
    log_.Close();

    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    guard.pid = 0;
    ASSERT_TRUE(Open(3));
    EXPECT_EQ(log_.GetSlot(), 0);
}

// Two logs of one folder reached by different paths meet on the same slot
// locks, which are files of that folder; a log in another folder has slots of
// its own.
TEST_F(APILogTest, SlotLocksAreTheFlowFoldersOwn) {
    const fs::path via = dir_ / "via";
    ASSERT_EQ(symlink(dir_.c_str(), via.c_str()), 0);
    const fs::path other = dir_ / "other";
    ASSERT_TRUE(Open(3));
    ASSERT_EQ(log_.GetSlot(), 0);
    char prefix[CAPILog::kPrefixSize];
    ASSERT_TRUE(CAPILog::MakeLogPrefix(prefix, name_.c_str(), 0));
    EXPECT_TRUE(fs::is_regular_file(dir_ / (std::string(prefix) + ".lock")));
    CAPILog second;
    ASSERT_TRUE(second.Open(via.c_str(), name_.c_str(), 3, 3));
    EXPECT_EQ(second.GetSlot(), 1);
    second.Close();
    ASSERT_TRUE(second.Open(other.c_str(), name_.c_str(), 3, 3));  // made by the open
    EXPECT_EQ(second.GetSlot(), 0);
    second.Close();
}

}  // namespace
