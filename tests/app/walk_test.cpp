/*
 * Checks which files the directory walk hands over, and in what order, by building small trees in
 * a scratch directory and collecting the path of each file the callback receives. The file
 * specifications, the subdirectory switch and the quit flag live in state shared by the whole run,
 * so the fixture resets it before and after each test. Expected paths are in DOS form, with
 * backslashes, while the trees are made with host paths.
 */
#include "app/walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/run_settings.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class WalkTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    test::InScratchDir::SetUp();
    ResetRun();
  }
  void TearDown() override {
    ResetRun();
    test::InScratchDir::TearDown();
  }

  // Makes one directory for each prefix that ends before a slash: "M/N/E.TXT" gives "M", then
  // "M/N". An mkdir on a directory already there fails without harm, so files may share parents. A
  // path must not be empty.
  static void Make(const std::vector<std::string>& files) {
    for (const auto& file : files) {
      std::string path = file;
      for (std::size_t slash = path.find('/'); slash != std::string::npos;
           slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
      if (path.back() != '/') test::WriteBytes(path, "text\n");
    }
  }

  static std::vector<std::string> Walk(const char* list = "") {
    std::vector<std::string> seen;
    WalkDirectoriesInto(list, [&](const FileToProcess& file) { seen.push_back(file.path); });
    return seen;
  }
};

// While scanning for *.TXT the walk enters M between A.TXT and Z.TXT and applies both
// specifications there; the later *.DOC scan adds B.DOC without entering M again.
TEST_F(WalkTest, OneScanPerSpecWithSubdirectoriesWalkedDuringTheFirst) {
  Make({"A.TXT", "B.DOC", "M/C.TXT", "M/D.DOC", "M/N/E.TXT", "Z.TXT"});
  Settings().file_spec_list = "*.TXT;*.DOC";
  Settings().subdirectories = 1;
  EXPECT_EQ(Walk(), (std::vector<std::string>{".\\A.TXT", ".\\M\\C.TXT", ".\\M\\N\\E.TXT",
                                              ".\\M\\D.DOC", ".\\Z.TXT", ".\\B.DOC"}));
}

TEST_F(WalkTest, AFileMatchingTwoSpecsIsHandedOverOnceForEach) {
  Make({"A.TXT"});
  Settings().file_spec_list = "*.TXT;A.*";
  EXPECT_EQ(Walk(), (std::vector<std::string>{".\\A.TXT", ".\\A.TXT"}));
}

TEST_F(WalkTest, SubdirectoriesOnlyOnRequestAndNeverDotDirectories) {
  Make({"sub/a.txt", ".git/b.txt", "c.txt"});
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\c.txt"});
  Settings().subdirectories = 1;
  EXPECT_EQ(Walk(), (std::vector<std::string>{".\\c.txt", ".\\sub\\a.txt"}));
}

TEST_F(WalkTest, DirectoriesOfTheListInTheirOrderAsWritten) {
  Make({"ONE/a.txt", "two/b.txt"});
  EXPECT_EQ(Walk("TWO;ONE"), (std::vector<std::string>{"TWO\\b.txt", "ONE\\a.txt"}));
  EXPECT_EQ(Walk("ONE\\"), std::vector<std::string>{"ONE\\a.txt"});
}

TEST_F(WalkTest, ReadOnlyHiddenAndSpecialFilesAreNeverHandedOver) {
  Make({"ro.txt", ".hidden.txt", "ok.txt"});
  chmod("ro.txt", 0444);
  mkfifo("fifo.txt", 0644);
  symlink("missing", "dangling.txt");
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\ok.txt"});
}

TEST_F(WalkTest, TheProgramsOwnFilesAreNeverHandedOver) {
  Make({"ZARN.$$$", "ZARN.RPT", "!000QMV!.$$$", "other.$$$"});
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\other.$$$"});
  // The same files reached through another path to the current directory.
  char* here = getcwd(nullptr, 0);
  std::string list = here;
  std::free(here);
  std::vector<std::string> seen = Walk(list.c_str());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].ends_with("other.$$$"));
}

// The link leads from a/b back to a, so following it blindly would give a/b/up/b/x.txt and so on.
TEST_F(WalkTest, ALinkBackUpThePathIsNotWalkedAgain) {
  Make({"a/b/x.txt"});
  symlink("..", "a/b/up");
  Settings().subdirectories = 1;
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\a\\b\\x.txt"});
}

TEST_F(WalkTest, ADirectoryNameHoldingASemicolonIsWalkedAsOne) {
  Make({"x;y/a.txt"});
  Settings().subdirectories = 1;
  EXPECT_EQ(Walk(), std::vector<std::string>{".\\x;y\\a.txt"});
}

// One file is enough to end the scan, so b.txt, the subdirectory, the second specification and the
// second listed directory are all left out.
TEST_F(WalkTest, QuitStopsTheWalkEverywhere) {
  Make({"a.txt", "b.txt", "d/c.txt"});
  Settings().subdirectories = 1;
  Settings().file_spec_list = "*.TXT;*.*";
  std::vector<std::string> seen;
  WalkDirectoriesInto(".;d", [&](const FileToProcess& file) {
    seen.push_back(file.path);
    State().quit_requested = true;
  });
  EXPECT_EQ(seen, std::vector<std::string>{".\\a.txt"});
}

TEST_F(WalkTest, AMissingDirectoryYieldsNothing) { EXPECT_TRUE(Walk("NOWHERE").empty()); }

}  // namespace
}  // namespace app
