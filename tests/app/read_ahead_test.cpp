/*
 * Compares what the read-ahead found with what the run's own walk meets afterwards. Each test
 * creates its files, starts the read-ahead and then walks with TakeAll, which records for each
 * file whether a result was ready or the run has to read the file itself. Some tests change the
 * directory from a callback during the walk, to see that an outdated result is not used.
 */
#include "app/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/engine.h"
#include "app/run_settings.h"
#include "app/walk.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class ReadAheadTest : public test::InScratchDir {
 protected:
  // The search text has to be set before PrepareEngine, and the read-ahead is left to each test
  // because its files must exist first.
  void SetUp() override {
    test::InScratchDir::SetUp();
    ResetRun();
    Settings().search_text = "WORD";
    PrepareEngine();
  }
  void TearDown() override {
    // Stopped first, so that it no longer works with the settings and the directory that the next
    // two calls take away.
    StopReadAhead();
    ResetRun();
    test::InScratchDir::TearDown();
  }

  // The run's walk, with what the read-ahead found for every file it hands over.
  static std::vector<std::string> TakeAll(const std::function<void(const FileToProcess&)>& before) {
    std::vector<std::string> taken;
    WalkDirectoriesInto("", [&](const FileToProcess& file) {
      // The callback runs when a file is handed over, with its result already filled in, so the
      // tests use it to change files that come later in the walk.
      if (before) before(file);
      if (!file.ahead_known) {
        taken.push_back(file.path + " read again");
      } else {
        taken.push_back(file.path + (file.ahead.has_occurrence
                                         ? " holds it"
                                         : " lines " + std::to_string(file.ahead.lines)));
      }
    });
    return taken;
  }
};

TEST_F(ReadAheadTest, FindsAheadWhichFilesHoldAnOccurrence) {
  test::WriteBytes("A.TXT", "no\r\nnothing\n");
  test::WriteBytes("B.TXT", "a word here\n");
  test::WriteBytes("C.TXT", "");
  // The search text is "WORD" and B.TXT holds "word", so case is ignored here. A file without an
  // occurrence reports its line count: 2 for A.TXT and 0 for the empty C.TXT.
  StartReadAhead("");
  EXPECT_EQ(TakeAll(nullptr), (std::vector<std::string>{".\\A.TXT lines 2", ".\\B.TXT holds it",
                                                        ".\\C.TXT lines 0"}));
}

TEST_F(ReadAheadTest, AFileChangedSinceItWasReadIsReadAgain) {
  test::WriteBytes("A.TXT", "nothing\n");
  test::WriteBytes("B.TXT", "nothing\n");
  StartReadAhead("");
  std::vector<std::string> taken = TakeAll([](const FileToProcess& file) {
    // Another program writes B after the read-ahead may have read it: same size, new time.
    if (file.path == ".\\A.TXT") {
      // Both texts are 8 bytes long, so the size cannot give the change away.
      test::WriteBytes("B.TXT", "a word!\n");
      // Leaves the access time alone and sets the modification time to one second after the epoch,
      // which is sure to differ from the time of the first write.
      struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
      utimensat(AT_FDCWD, "B.TXT", times, 0);
      // The host tells of a change a moment later; the run may look at B sooner than that.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  ASSERT_EQ(taken.size(), 2u);
  // Only the outdated result is ruled out. The read-ahead may have reached B before or after the
  // write, so both "read again" and "holds it" are right.
  EXPECT_NE(taken[1], ".\\B.TXT lines 1");
}

TEST_F(ReadAheadTest, AFileHandedOverTwiceIsTakenEachTime) {
  test::WriteBytes("A.TXT", "nothing\n");
  // A.TXT matches both patterns and is handed over once for each, so its result must not be gone
  // after the first time.
  Settings().file_spec_list = "*.TXT;A.*";
  StartReadAhead("");
  EXPECT_EQ(TakeAll(nullptr), (std::vector<std::string>{".\\A.TXT lines 1", ".\\A.TXT lines 1"}));
}

TEST_F(ReadAheadTest, WalksThatPartLeaveTheRunToItself) {
  test::WriteBytes("A.TXT", "nothing\n");
  test::WriteBytes("B.TXT", "nothing\n");
  StartReadAhead("");
  AheadLook look;
  // Asking for a file that the read-ahead's walk never listed shows that the two walks differ.
  // From then on even A.TXT and B.TXT, which it could have read, are left to the run.
  EXPECT_FALSE(TakeReadAhead("./Z.TXT", look));
  // Once parted, nothing more is taken from it.
  EXPECT_EQ(TakeAll(nullptr),
            (std::vector<std::string>{".\\A.TXT read again", ".\\B.TXT read again"}));
}

TEST_F(ReadAheadTest, WhatTheWalkOnlyListedIsCheckedAsTheRunWouldHaveSeenIt) {
  test::WriteBytes("A.TXT", "nothing\n");
  test::WriteBytes("LOCKED.TXT", "a word\n");
  ASSERT_EQ(chmod("LOCKED.TXT", 0444), 0);
  test::WriteBytes("SHARED.TXT", "nothing\n");
  ASSERT_EQ(link("SHARED.TXT", "TWIN.TXT"), 0);
  StartReadAhead("");
  // Read-only files are passed over; a file with a second name is checked by the run itself.
  EXPECT_EQ(TakeAll(nullptr), (std::vector<std::string>{".\\A.TXT lines 1", ".\\SHARED.TXT lines 1",
                                                        ".\\TWIN.TXT lines 1"}));
}

TEST_F(ReadAheadTest, AFileReplacedUnderTheSameNameIsReadAgain) {
  test::WriteBytes("A.TXT", "nothing\n");
  test::WriteBytes("B.TXT", "nothing\n");
  test::WriteBytes("NEW.TXT", "nothing\n");
  StartReadAhead("");
  std::vector<std::string> taken = TakeAll([](const FileToProcess& file) {
    if (file.path == ".\\A.TXT") {
      // The replacement has the same name, size and content as the old B.TXT, so only the file's
      // identity or times can show that the result belongs to another file.
      ASSERT_EQ(rename("NEW.TXT", "B.TXT"), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1], ".\\B.TXT read again");
}

TEST_F(ReadAheadTest, AnEntryMadeBeforeTheRunListsItsDirectoryIsMet) {
  ASSERT_EQ(mkdir("A", 0755), 0);
  ASSERT_EQ(mkdir("B", 0755), 0);
  test::WriteBytes("A/ONE.TXT", "nothing\n");
  test::WriteBytes("B/OLD.TXT", "nothing\n");
  Settings().subdirectories = 1;
  StartReadAhead("");
  std::vector<std::string> taken = TakeAll([](const FileToProcess& file) {
    // The read-ahead has long listed B; the run has not yet.
    if (file.path == ".\\A\\ONE.TXT") test::WriteBytes("B/NEW.TXT", "a word\n");
  });
  ASSERT_EQ(taken.size(), 3u);
  // Whether NEW.TXT comes with a result is left open, so only the path is compared. OLD.TXT must
  // still have its result: an extra entry does not end the use of the read-ahead.
  EXPECT_TRUE(taken[1].starts_with(".\\B\\NEW.TXT ")) << taken[1];
  EXPECT_EQ(taken[2], ".\\B\\OLD.TXT lines 1");
}

}  // namespace
}  // namespace app
