// CMUTEX_ex: a claim held by a child process and freed when it is killed.
// Forking a child needs the POSIX process calls, which only this test uses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/sync/named_mutex.h"
#include "tests/support/named_mutex_fixture.h"

namespace {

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
