#include "app/read_ahead.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/engine.h"
#include "app/run_settings.h"
#include "app/walk.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class ReadAheadTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    test::InScratchDir::SetUp();
    ResetRun();
    Settings().search_text = "WORD";
    PrepareEngine();
  }
  void TearDown() override {
    StopReadAhead();
    ResetRun();
    test::InScratchDir::TearDown();
  }

  // The run's walk, taking the read-ahead's finding for every file it hands over.
  static std::vector<std::string> TakeAll(const std::function<void(const FileToProcess&)>& before) {
    std::vector<std::string> taken;
    WalkDirectoriesInto("", [&](const FileToProcess& file) {
      if (before) before(file);
      AheadFinding finding;
      if (!TakeReadAhead(file, finding)) {
        taken.push_back(file.path + " read again");
      } else {
        taken.push_back(file.path + (finding.has_occurrence
                                         ? " holds it"
                                         : " lines " + std::to_string(finding.lines)));
      }
    });
    return taken;
  }
};

TEST_F(ReadAheadTest, FindsAheadWhichFilesHoldAnOccurrence) {
  test::WriteBytes("A.TXT", "no\r\nnothing\n");
  test::WriteBytes("B.TXT", "a word here\n");
  test::WriteBytes("C.TXT", "");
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
      test::WriteBytes("B.TXT", "a word!\n");
      struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
      utimensat(AT_FDCWD, "B.TXT", times, 0);
    }
  });
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_NE(taken[1], ".\\B.TXT lines 1");
}

TEST_F(ReadAheadTest, AFileHandedOverTwiceIsTakenEachTime) {
  test::WriteBytes("A.TXT", "nothing\n");
  Settings().file_spec_list = "*.TXT;A.*";
  StartReadAhead("");
  EXPECT_EQ(TakeAll(nullptr), (std::vector<std::string>{".\\A.TXT lines 1", ".\\A.TXT lines 1"}));
}

TEST_F(ReadAheadTest, WalksThatPartLeaveTheRunToItself) {
  test::WriteBytes("A.TXT", "nothing\n");
  test::WriteBytes("B.TXT", "nothing\n");
  StartReadAhead("");
  FileToProcess stranger;
  stranger.path = ".\\Z.TXT";
  stranger.host_path = "./Z.TXT";
  AheadFinding finding;
  EXPECT_FALSE(TakeReadAhead(stranger, finding));
  // Once parted, nothing more is taken from it.
  EXPECT_EQ(TakeAll(nullptr),
            (std::vector<std::string>{".\\A.TXT read again", ".\\B.TXT read again"}));
}

}  // namespace
}  // namespace app
