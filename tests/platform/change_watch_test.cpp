/*
 * Checks a ChangeWatch against real directories: a test watches a directory, changes something and
 * asks whether an entry or the listing still counts as unchanged. WatchNew gives the number that
 * these questions are asked with. Changes are taken in by CatchUp, so it is called between a
 * change and the question about it. The answer false means either a change seen or a number the
 * watch cannot vouch for.
 */
#include "platform/change_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/test_dir.h"

namespace platform {
namespace {

class ChangeWatchTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    test::InScratchDir::SetUp();
    ASSERT_TRUE(watch_.Open());
  }
  void TearDown() override {
    for (int fd : open_) close(fd);
    test::InScratchDir::TearDown();
  }

  // A directory holding a.txt and b.txt, watched; its watch number.
  int WatchNew(const std::string& name) {
    mkdir(name.c_str(), 0755);
    // Both files are written before the watch begins, so their creation is not among the changes
    // it sees.
    test::WriteBytes(name + "/a.txt", "a\n");
    test::WriteBytes(name + "/b.txt", "b\n");
    int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The descriptor stays open until TearDown, so a test can hand the same one to Watch again.
    open_.push_back(fd);
    return watch_.Watch(fd);
  }

  ChangeWatch watch_;
  std::vector<int> open_;
};

TEST_F(ChangeWatchTest, WhatHappensToAnEntryMarksThatEntryOnly) {
  struct Case {
    const char* dir;
    void (*change)();
    const char* changed;
  };
  const Case cases[] = {
      {"write", [] { test::WriteBytes("write/a.txt", "A\n"); }, "a.txt"},
      {"chmod", [] { chmod("chmod/a.txt", 0444); }, "a.txt"},
      {"create", [] { test::WriteBytes("create/new.txt", ""); }, "new.txt"},
      {"delete", [] { unlink("delete/a.txt"); }, "a.txt"},
      {"rename", [] { rename("rename/a.txt", "rename/c.txt"); }, "a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    int id = WatchNew(c.dir);
    ASSERT_GE(id, 0);
    watch_.CatchUp();
    // In the "create" case new.txt does not exist yet, and it still counts as unchanged.
    EXPECT_TRUE(watch_.Unchanged(id, c.changed));
    c.change();
    watch_.CatchUp();
    EXPECT_FALSE(watch_.Unchanged(id, c.changed));
    EXPECT_TRUE(watch_.Unchanged(id, "b.txt"));
  }
}

TEST_F(ChangeWatchTest, ReadingAFileChangesNothing) {
  int id = WatchNew("d");
  EXPECT_EQ(test::ReadBytes("d/a.txt"), "a\n");
  watch_.CatchUp();
  EXPECT_TRUE(watch_.Unchanged(id, "a.txt"));
}

TEST_F(ChangeWatchTest, TheDirectoryMovedMarksEverything) {
  int moved = WatchNew("moved");
  ASSERT_EQ(rename("moved", "elsewhere"), 0);
  watch_.CatchUp();
  // b.txt itself was not touched, but its old path no longer leads to it.
  EXPECT_FALSE(watch_.Unchanged(moved, "b.txt"));
}

TEST_F(ChangeWatchTest, WatchingTwiceKeepsWhatWasSeen) {
  int id = WatchNew("d");
  test::WriteBytes("d/a.txt", "A\n");
  watch_.CatchUp();
  EXPECT_EQ(watch_.Watch(open_.back()), id);
  // The second Watch must not wipe the mark that the write left.
  EXPECT_FALSE(watch_.Unchanged(id, "a.txt"));
}

TEST_F(ChangeWatchTest, ANumberNeverWatchedVouchesForNothing) {
  int id = WatchNew("d");
  EXPECT_FALSE(watch_.Unchanged(-1, "a.txt"));
  ChangeWatch closed;
  EXPECT_EQ(closed.Watch(open_.back()), -1);
  EXPECT_FALSE(closed.Unchanged(id, "a.txt"));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(ChangeWatchTest, AListingHoldsWhileNoEntryComesOrGoes) {
  int written = WatchNew("written");
  int created = WatchNew("created");
  int renamed = WatchNew("renamed");
  test::WriteBytes("written/a.txt", "A\n");
  test::WriteBytes("created/new.txt", "");
  ASSERT_EQ(rename("renamed/a.txt", "renamed/z.txt"), 0);
  watch_.CatchUp();
  // New contents leave the set of names alone, so the listing holds although a.txt was written; a
  // creation or a rename alters that set.
  EXPECT_TRUE(watch_.EntriesUnchanged(written));
  EXPECT_FALSE(watch_.EntriesUnchanged(created));
  EXPECT_FALSE(watch_.EntriesUnchanged(renamed));
  EXPECT_FALSE(watch_.EntriesUnchanged(-1));
}

}  // namespace
}  // namespace platform
