// CMUTEX_ex: a claim held by a child process and freed when it is killed; the
// lock file in the folder it is opened for. Forking a child and making links
// need the POSIX calls, which only these tests use.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "support/sync/named_mutex.h"
#include "tests/support/named_mutex_fixture.h"

namespace fs = std::filesystem;

namespace {

TEST_F(CMUTEXExTest, HeldByChildProcessAndFreedWhenItIsKilled) {
    const std::string name = UniqueName("child");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Opened before the fork so that the child allocates nothing; the parent
    // closes its copy, leaving the claim to the child alone.
    CMUTEX_ex* childLock = new CMUTEX_ex(Dir(), name.c_str());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char ok = childLock->TryLock() == 1 ? 'y' : 'n';
        if (write(pipeFds[1], &ok, 1) != 1) _exit(2);
        for (;;) pause();
    }
    delete childLock;
    close(pipeFds[1]);
    char ok = 0;
    ASSERT_EQ(read(pipeFds[0], &ok, 1), 1);
    close(pipeFds[0]);
    ASSERT_EQ(ok, 'y');

    CMUTEX_ex mine(Dir(), name.c_str());
    EXPECT_EQ(mine.TryLock(), 0);  // held by the child
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(mine.TryLock(), 1);  // the dead owner's slot is free
    mine.Unlock();
}

// The lock is the file "<name>.lock" of the folder, mode 0600: reached by
// another path to the same folder it is the same lock; another folder's lock
// of the same name is another lock.
TEST_F(CMUTEXExTest, LockFileLivesInTheFolderWhateverPathReachesIt) {
    const std::string name = UniqueName("folder");
    const std::string link = dir_ + "/via";
    ASSERT_EQ(symlink(dir_.c_str(), link.c_str()), 0);
    const std::string other = dir_ + "/other";
    fs::create_directories(other);

    CMUTEX_ex a(Dir(), name.c_str());
    ASSERT_EQ(a.TryLock(), 1);
    struct stat st;
    ASSERT_EQ(lstat(LockFilePath(dir_, name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    for (const std::string& same : {link, dir_ + "/./", dir_ + "/other/.."}) {
        SCOPED_TRACE(same);
        CMUTEX_ex b(same.c_str(), name.c_str());
        EXPECT_EQ(b.TryLock(), 0);
    }
    CMUTEX_ex elsewhere(other.c_str(), name.c_str());
    EXPECT_EQ(elsewhere.TryLock(), 1);
}

// Whatever stands at the lock file's name and is no regular file is never
// used nor followed: no handle, the link's target untouched.
TEST_F(CMUTEXExTest, NoLockThroughALinkOrOnADirectory) {
    const std::string target = dir_ + "/target";
    std::ofstream(target) << "keep";
    struct Case {
        const char* what;
        std::function<void(const std::string& at)> place;
    };
    const Case cases[] = {
        {"a link to a file",
         [&](const std::string& at) { ASSERT_EQ(symlink(target.c_str(), at.c_str()), 0); }},
        {"a dangling link",
         [&](const std::string& at) { ASSERT_EQ(symlink((dir_ + "/none").c_str(), at.c_str()), 0); }},
        {"a directory", [&](const std::string& at) { ASSERT_EQ(mkdir(at.c_str(), 0700), 0); }},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueName("odd") + std::to_string(i++);
        c.place(LockFilePath(dir_, name));
        CMUTEX_ex l(Dir(), name.c_str());
        EXPECT_EQ(l.TryLock(), -1);
    }
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    EXPECT_FALSE(fs::exists(dir_ + "/none"));
}

}  // namespace
