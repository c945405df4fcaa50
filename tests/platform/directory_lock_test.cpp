/*
 * Checks that LockDirectory gives a directory to one HostFile at a time, answers a refusal with an
 * errno value, and that the lock ends with Close or with the holder's process.
 */
#include "platform/directory_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/test_dir.h"

namespace platform {
namespace {

class DirectoryLockTest : public test::InScratchDir {};

TEST_F(DirectoryLockTest, OneHolderAtATimeUntilItLetsGo) {
  HostFile first;
  ASSERT_EQ(LockDirectory(".", first), 0);
  HostFile second;
  EXPECT_EQ(LockDirectory(".", second), EWOULDBLOCK);
  EXPECT_FALSE(second.is_open());
  // Another directory is another lock.
  ASSERT_EQ(mkdir("other", 0755), 0);
  HostFile other;
  EXPECT_EQ(LockDirectory("other", other), 0);
  first.Close();
  EXPECT_EQ(LockDirectory(".", second), 0);
}

TEST_F(DirectoryLockTest, AProcessThatEndsLetsGoHoweverItEnds) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    HostFile held;
    while (LockDirectory(".", held) != 0) usleep(1000);
    pause();  // killed here, the lock still held
    _exit(0);
  }
  // Until the child holds it: another process's lock refuses this one.
  HostFile mine;
  int error = 0;
  for (int tries = 0; tries < 500; ++tries) {
    error = LockDirectory(".", mine);
    if (error != 0) break;
    // Getting the lock means the child does not have it yet. It is given back at once, or the
    // child could not take it.
    mine.Close();
    usleep(2000);
  }
  EXPECT_EQ(error, EWOULDBLOCK);
  kill(child, SIGKILL);
  int status = 0;
  // Once the child is reaped its descriptors are closed, so the lock is free by the next line.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(LockDirectory(".", mine), 0);
}

TEST_F(DirectoryLockTest, ADirectoryThatIsNotThereIsAnError) {
  HostFile lock;
  EXPECT_EQ(LockDirectory("missing", lock), ENOENT);
}

}  // namespace
}  // namespace platform
