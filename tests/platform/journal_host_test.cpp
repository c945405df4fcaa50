#include "platform/journal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dir_handle.h"
#include "platform/test_dir.h"

namespace platform {
namespace {

// Which folders the journal may be kept in: the user's own, written by no one else, reached
// without a link.
TEST(JournalHostTest, OnlyAPrivateFolderIsTaken) {
  test::ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  SharedDir base;
  ASSERT_EQ(OpenDirectoryAt(AT_FDCWD, scratch.path(), base), 0);
  const bool root = geteuid() == 0;
  struct Case {
    const char* what;
    const char* make;  // "dir", "link", "file" or nullptr for nothing there
    mode_t mode;
    bool stranger;  // owned by another user (made so where this user is root)
    bool only_user;
    int want;
    const char* why;
  } cases[] = {
      {"the user's own, 0700", "dir", 0700, false, false, 0, ""},
      {"the user's own, 0755", "dir", 0755, false, false, 0, ""},
      {"0755 where only the user may reach it", "dir", 0755, false, true, EPERM, "reach"},
      {"writable by the group", "dir", 0770, false, false, EPERM, "write in it"},
      {"writable by anyone", "dir", 0777, false, false, EPERM, "write in it"},
      {"a link to a folder", "link", 0700, false, false, EPERM, "symbolic link"},
      {"a file", "file", 0600, false, false, EPERM, "not a folder"},
      {"another user's, shut", "dir", 0700, true, false, EPERM, "belongs to user"},
      {"another user's, open", "dir", 0755, true, false, EPERM, "belongs to user"},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (c.stranger && !root) continue;
    const std::string name = "f" + std::to_string(n++);
    const std::string path = scratch / name;
    if (std::string(c.make) == "dir") {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      chmod(path.c_str(), c.mode);
      if (c.stranger) {
        ASSERT_EQ(chown(path.c_str(), 4242, 4242), 0);
      }
    } else if (std::string(c.make) == "link") {
      ASSERT_EQ(mkdir((path + ".target").c_str(), 0700), 0);
      ASSERT_EQ(symlink((path + ".target").c_str(), path.c_str()), 0);
    } else {
      test::WriteBytes(path, "x");
    }
    SharedDir folder;
    std::string why;
    EXPECT_EQ(OpenPrivateFolderAt(base->fd(), name, false, c.only_user, folder, why), c.want)
        << c.what;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
  }
}

TEST(JournalHostTest, AMissingFolderIsMadePrivate) {
  test::ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  SharedDir root;
  ASSERT_EQ(OpenFolder(scratch.path(), root), 0);
  SharedDir folder;
  std::string why;
  ASSERT_EQ(OpenPrivatePath(root, scratch.path(), "a/b/zarn", true, folder, why), 0) << why;
  struct stat st;
  ASSERT_EQ(stat((scratch / "a/b/zarn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A folder on the way that others may write in is named.
  chmod((scratch / "a").c_str(), 0777);
  EXPECT_EQ(OpenPrivatePath(root, scratch.path(), "a/b/zarn", false, folder, why), EPERM);
  EXPECT_EQ(why, scratch / "a" + ": others may write in it");
}

// A record that fails part-way is cut back to where it began, so the next begins a line.
TEST(JournalHostTest, AFailedAppendLeavesNoTornRecord) {
  test::ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  SharedDir dir;
  ASSERT_EQ(OpenDirectoryAt(AT_FDCWD, scratch.path(), dir), 0);
  HostFile log;
  ASSERT_EQ(OpenForAppendAt(dir->fd(), "log", log), 0);
  std::uint64_t length = 0;
  bool torn = false;
  ASSERT_EQ(AppendRecord(log, length, torn, "first\n", false), 0);
  // What a write cut short leaves: part of a record past the length of the whole ones.
  ASSERT_EQ(write(log.fd(), "sec", 3), 3);
  ASSERT_EQ(CutBack(log, length), 0);
  ASSERT_EQ(AppendRecord(log, length, torn, "second\n", false), 0);
  // Where it could not be cut back, the next record begins a line of its own.
  ASSERT_EQ(write(log.fd(), "thi", 3), 3);
  torn = true;
  ASSERT_EQ(AppendRecord(log, length, torn, "fourth\n", false), 0);
  std::string text;
  ASSERT_EQ(ReadWholeOpenFile(log, text), 0);
  EXPECT_EQ(text, "first\nsecond\nthi\nfourth\n");
  EXPECT_EQ(length, text.size());
}

}  // namespace
}  // namespace platform
