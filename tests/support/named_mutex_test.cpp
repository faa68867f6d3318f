// CMUTEX_ex: a claim per object, held across processes and freed when the
// owning process dies. Forking a child needs the POSIX process calls, which
// only this test uses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/platform/platform.h"
#include "support/sync/named_mutex.h"
#include "tests/support/lock_file.h"

namespace {

// Names carry the pid so that test runs in parallel never share a lock; the
// fixture removes the lock files afterwards.
class CMUTEXExTest : public ::testing::Test {
 protected:
  std::string UniqueName(const char* tag) {
    std::string name = std::string("zvtest_") + tag + "_" + std::to_string(plat::ProcessId());
    m_files.push_back(LockFilePath(name));
    return name;
  }
  void TearDown() override {
    for (const std::string& f : m_files) plat::FileRemove(f.c_str());
  }
  std::vector<std::string> m_files;
};

TEST_F(CMUTEXExTest, TwoObjectsInOneProcessConflict) {
  const std::string name = UniqueName("local");
  CMUTEX_ex a(name.c_str());
  CMUTEX_ex b(name.c_str());
  EXPECT_EQ(a.TryLock(), 1);
  EXPECT_EQ(a.TryLock(), 1);  // the holder may take it again
  EXPECT_EQ(b.TryLock(), 0);
  a.Unlock();
  EXPECT_EQ(b.TryLock(), 1);
  EXPECT_EQ(a.TryLock(), 0);
  b.Unlock();
  EXPECT_EQ(a.Lock(), 1);
  a.Unlock();
}

TEST_F(CMUTEXExTest, DestroyingTheHolderFreesTheSlot) {
  const std::string name = UniqueName("destroy");
  CMUTEX_ex* holder = new CMUTEX_ex(name.c_str());
  ASSERT_EQ(holder->TryLock(), 1);
  CMUTEX_ex other(name.c_str());
  EXPECT_EQ(other.TryLock(), 0);
  delete holder;
  EXPECT_EQ(other.TryLock(), 1);
}

TEST_F(CMUTEXExTest, NoNameHasNoHandle) {
  CMUTEX_ex none(nullptr);
  EXPECT_EQ(none.TryLock(), -1);
  CMUTEX_ex empty("");
  EXPECT_EQ(empty.Lock(), -1);
}

TEST_F(CMUTEXExTest, HeldByChildProcessAndFreedWhenItIsKilled) {
  const std::string name = UniqueName("child");
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  // Opened before the fork so that the child allocates nothing; the parent
  // closes its copy, leaving the claim to the child alone.
  CMUTEX_ex* childLock = new CMUTEX_ex(name.c_str());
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

  CMUTEX_ex mine(name.c_str());
  EXPECT_EQ(mine.TryLock(), 0);  // held by the child
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(mine.TryLock(), 1);  // the dead owner's slot is free
  mine.Unlock();
  EXPECT_EQ(access(m_files.back().c_str(), F_OK), 0);  // where the lock file lives
}

}  // namespace
