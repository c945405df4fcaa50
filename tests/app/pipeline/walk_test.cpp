#include "app/pipeline/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/run/run_plan.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class WalkTest : public test::InScratchDir {
 protected:
  static void Make(const std::vector<std::string>& files) {
    test::MakeTree(files, [](const std::string&) { return "text\n"; });
  }

  WalkPlan Plan(const char* list) {
    run.directory_list = list;
    run.typed_directory_list = list;
    return RunWalkPlan(run);
  }

  // The files handed over; read-only ones the walk looked at come marked.
  std::vector<std::string> Walk(const char* list = "") {
    std::vector<std::string> seen;
    app::Walk(
        Plan(list),
        [&](WalkItem& item) {
          if (item.step == WalkStep::kFile) seen.push_back(item.file.path);
          if (item.step == WalkStep::kReadOnly) seen.push_back("read-only " + item.file.path);
        },
        [] { return false; });
    return seen;
  }

  RunPlan run = PrepareRun(RunSettings{});
};

TEST_F(WalkTest, OneScanPerSpecWithSubdirectoriesWalkedDuringTheFirst) {
  Make({"A.TXT", "B.DOC", "M/C.TXT", "M/D.DOC", "M/N/E.TXT", "Z.TXT"});
  run.file_spec_list = "*.TXT;*.DOC";
  run.subdirectories = true;
  EXPECT_EQ(Walk(), (std::vector<std::string>{".\\A.TXT", ".\\M\\C.TXT", ".\\M\\N\\E.TXT",
                                              ".\\M\\D.DOC", ".\\Z.TXT", ".\\B.DOC"}));
}

TEST_F(WalkTest, AFileMatchingTwoSpecsIsHandedOverOnceForEach) {
  Make({"A.TXT"});
  run.file_spec_list = "*.TXT;A.*";
  EXPECT_EQ(Walk(), (std::vector<std::string>{".\\A.TXT", ".\\A.TXT"}));
}

TEST_F(WalkTest, SubdirectoriesOnlyOnRequestAndNeverDotDirectories) {
  Make({"sub/a.txt", ".git/b.txt", "c.txt"});
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\c.txt"});
  run.subdirectories = true;
  EXPECT_EQ(Walk(), (std::vector<std::string>{".\\c.txt", ".\\sub\\a.txt"}));
}

TEST_F(WalkTest, DirectoriesOfTheListInTheirOrderAsWritten) {
  Make({"ONE/a.txt", "two/b.txt"});
  EXPECT_EQ(Walk("TWO;ONE"), (std::vector<std::string>{"TWO\\b.txt", "ONE\\a.txt"}));
  EXPECT_EQ(Walk("ONE\\"), std::vector<std::string>{"ONE\\a.txt"});
}

// A regular file is handed over as its listing gives it: whoever opens it learns that it is
// read-only. A file the walk had to look at (here through a link) comes marked.
TEST_F(WalkTest, HiddenAndSpecialFilesAreNeverHandedOverAndReadOnlyOnesComeMarkedWhereSeen) {
  Make({"ro.txt", ".hidden.txt", "ok.txt"});
  chmod("ro.txt", 0444);
  mkfifo("fifo.txt", 0644);
  symlink("missing", "dangling.txt");
  symlink("ro.txt", "to-ro.txt");
  EXPECT_EQ(Walk(), (std::vector<std::string>{".\\ok.txt", ".\\ro.txt", "read-only .\\to-ro.txt"}));
}

// The program's own files are known by identity, so the run judges them at their turn: the walk
// hands them over only as their listing gives them, never looked at.
TEST_F(WalkTest, TheProgramsOwnFilesAreLeftForTheRunToKnow) {
  Make({"ZARN.$$$", "ZARN.RPT", "!000QMV!.$$$", "other.$$$"});
  std::vector<std::string> seen;
  app::Walk(
      Plan(""),
      [&](WalkItem& item) {
        if (item.step != WalkStep::kFile) return;
        EXPECT_FALSE(item.examined) << item.file.path;
        seen.push_back(item.file.name);
      },
      [] { return false; });
  EXPECT_EQ(seen, (std::vector<std::string>{"!000QMV!.$$$", "ZARN.$$$", "ZARN.RPT", "other.$$$"}));
}

TEST_F(WalkTest, ALinkBackUpThePathIsNotWalkedAgain) {
  Make({"a/b/x.txt"});
  symlink("..", "a/b/up");
  run.subdirectories = true;
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\a\\b\\x.txt"});
}

TEST_F(WalkTest, ADirectoryNameHoldingASemicolonIsWalkedAsOne) {
  Make({"x;y/a.txt"});
  run.subdirectories = true;
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\x;y\\a.txt"});
}

TEST_F(WalkTest, QuitStopsTheWalkEverywhere) {
  Make({"a.txt", "b.txt", "d/c.txt"});
  run.subdirectories = true;
  run.file_spec_list = "*.TXT;*.*";
  std::vector<std::string> seen;
  bool stop = false;
  app::Walk(
      Plan(".;d"),
      [&](WalkItem& item) {
        if (item.step != WalkStep::kFile) return;
        seen.push_back(item.file.path);
        stop = true;
      },
      [&] { return stop; });
  EXPECT_EQ(seen, std::vector<std::string>{".\\a.txt"});
}

TEST_F(WalkTest, AMissingDirectoryYieldsNothing) { EXPECT_TRUE(Walk("NOWHERE").empty()); }

}  // namespace
}  // namespace app
