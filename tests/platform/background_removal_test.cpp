#include "platform/background_removal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/dir_handle.h"
#include "platform/host_file.h"
#include "platform/journal_host.h"
#include "platform/test_dir.h"

namespace platform {
namespace {

class BackgroundRemovalTest : public test::InScratchDir {};

// The process takes over the hold on the text and closes it, then ends: a lock taken
// through the file handed over is given up with that last hold, not kept for good, and the
// text itself, still named elsewhere, is whole.
TEST_F(BackgroundRemovalTest, ALargeTextIsLetGoOfByTheProcessThatTookItOver) {
  test::MakeTree({"text", "other/kept"}, [](const std::string&) { return "the text"; });
  HostFile handed;
  FileInfo info;
  ASSERT_EQ(OpenForReadingAt(CurrentDirectory()->fd(), "text", handed, info, false), 0);
  ASSERT_EQ(TryLockFile(handed), 0);
  ASSERT_TRUE(LetGoInBackground(handed));
  EXPECT_FALSE(handed.is_open());

  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int locked = EWOULDBLOCK;
  while (locked == EWOULDBLOCK && std::chrono::steady_clock::now() < until) {
    HostFile again;
    ASSERT_EQ(OpenForReadingAt(CurrentDirectory()->fd(), "text", again, info, false), 0);
    locked = TryLockFile(again);
    if (locked == EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(locked, 0) << "the process still holds the text";
  EXPECT_EQ(test::ReadBytes("text"), "the text");
  EXPECT_EQ(test::ReadBytes("other/kept"), "the text");
}

TEST_F(BackgroundRemovalTest, NothingToDoStartsNothing) {
  EXPECT_TRUE(RemoveInBackground({}));
  HostFile closed;
  EXPECT_FALSE(LetGoInBackground(closed));
}

}  // namespace
}  // namespace platform
