/*
 * Checks how the run tells its own files from the user's, and how it clears the names it needs in
 * the current directory. A file is recognised by its identity once noted, or by an exact own name
 * together with the identity found under that name. MakeRoomForOwnFiles renames what the user left
 * there, or reports why it cannot. Problems pile up in state outside the fixture, so they are
 * reset before and after each test.
 */
#include "app/own_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "app/passed_over.h"
#include "app/run_settings.h"
#include "app/told_problems.h"
#include "platform/host_file.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class OwnFilesTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    ResetProblems();
  }
  void TearDown() override {
    ResetProblems();
    InScratchDir::TearDown();
  }
  // Uses EXPECT because an ASSERT cannot return from a function with a result; on failure the path
  // is printed and a default identity comes back.
  static platform::FileIdentity IdentityOf(const std::string& path) {
    platform::FileInfo info;
    EXPECT_EQ(platform::StatPath(path, info), 0) << path;
    return info.identity;
  }
  // Gives the file to user nobody; false where that is not allowed.
  static bool GiveAway(const char* path) { return lchown(path, 65534, 65534) == 0; }
};

// Notes are counted: after two notes, one forget still leaves the file own, and the second ends
// it. The link is expected to have the identity of the file it points to, so another name does not
// hide an own file.
TEST_F(OwnFilesTest, ANotedFileIsOwnUnderWhateverName) {
  test::WriteBytes("report", "x");
  ASSERT_EQ(symlink("report", "innocent.txt"), 0);
  platform::FileIdentity report = IdentityOf("report");
  EXPECT_FALSE(IsOwnFile("innocent.txt", report));
  NoteOwnFile(report);
  NoteOwnFile(report);  // noted twice, forgotten twice
  EXPECT_TRUE(IsOwnFile("innocent.txt", IdentityOf("innocent.txt")));
  ForgetOwnFile(report);
  EXPECT_TRUE(IsOwnFile("innocent.txt", report));
  ForgetOwnFile(report);
  EXPECT_FALSE(IsOwnFile("innocent.txt", report));
}

TEST_F(OwnFilesTest, OnlyTheExactOwnNamesAreOwn) {
  for (const char* name : {"ZARN.$$$", "ZARN.RPT", "zarn.rpt", "Zarn.$$$", "!000qmv!.$$$"})
    test::WriteBytes(name, "x");
  EXPECT_TRUE(IsOwnFile("ZARN.$$$", IdentityOf("ZARN.$$$")));
  EXPECT_TRUE(IsOwnFile("ZARN.RPT", IdentityOf("ZARN.RPT")));
  for (const char* users : {"zarn.rpt", "Zarn.$$$", "!000qmv!.$$$"})
    EXPECT_FALSE(IsOwnFile(users, IdentityOf(users))) << users;
  // An own name in another directory is a file of the user's.
  ASSERT_EQ(mkdir("sub", 0755), 0);
  test::WriteBytes("sub/ZARN.RPT", "x");
  // The name matches but the identity is that of the file in sub, so the name alone must not be
  // enough.
  EXPECT_FALSE(IsOwnFile("ZARN.RPT", IdentityOf("sub/ZARN.RPT")));
}

TEST_F(OwnFilesTest, AFileWithoutANameIsNeverAUsers) {
  platform::HostFile unnamed;
  if (platform::CreateUnnamedFile(".", unnamed) != 0) GTEST_SKIP() << "no O_TMPFILE here";
  platform::HostFile through_proc;
  // Opening the descriptor's entry under /proc reaches the same unnamed file by a path, as a walk
  // over that directory might.
  ASSERT_EQ(platform::OpenForReading("/proc/self/fd/" + std::to_string(unnamed.fd()), through_proc),
            0);
  platform::FileInfo opened;
  ASSERT_EQ(through_proc.Stat(opened), 0);
  EXPECT_TRUE(HasNoName(opened));
  test::WriteBytes("named.txt", "x");
  platform::FileInfo named;
  ASSERT_EQ(platform::StatPath("named.txt", named), 0);
  EXPECT_FALSE(HasNoName(named));
}

TEST_F(OwnFilesTest, TheUsersOwnFilesUnderOwnNamesAreKeptAsideAndTold) {
  test::WriteBytes("ZARN.$$$", "left by a killed run");
  // The link points to a file that does not exist, which is why the checks below ask IsSymlink as
  // well as Exists.
  ASSERT_EQ(symlink("somewhere", "ZARN.RPT"), 0);
  bool report = true;
  ASSERT_TRUE(MakeRoomForOwnFiles(report));
  EXPECT_TRUE(report);
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  EXPECT_FALSE(test::Exists("ZARN.RPT") || test::IsSymlink("ZARN.RPT"));
  std::string told = test::ToldProblems();
  for (const char* name : {"ZARN.$$$", "ZARN.RPT"}) {
    std::string lead = std::string(name) + " in the current directory was in the way";
    std::size_t at = told.find("now named " + std::string(name) + ".");
    ASSERT_NE(told.find(lead), std::string::npos) << told;
    ASSERT_NE(at, std::string::npos) << told;
    // "now named " is 10 characters long, and the new name is the old one with 7 characters added:
    // for "ZARN.RPT" the message yields 8 + 7 = 15 characters.
    std::string aside = told.substr(at + 10, std::string(name).size() + 7);
    EXPECT_TRUE(test::Exists(aside) || test::IsSymlink(aside)) << aside;
    // Kept out of the run's walk as it was under the own name.
    if (!test::IsSymlink(aside)) {
      EXPECT_EQ(test::ReadBytes(aside), "left by a killed run");
      EXPECT_TRUE(IsOwnFile(aside, IdentityOf(aside)));
    }
  }
}

TEST_F(OwnFilesTest, AStrangersTemporaryFileStopsTheRunAStrangersReportOnlyTheReport) {
  test::WriteBytes("ZARN.RPT", "someone else's");
  // Changing a file's owner usually needs root, so the test is skipped for an ordinary user. Once
  // this call has worked, the cases below rely on lchown without checking it.
  if (!GiveAway("ZARN.RPT")) GTEST_SKIP() << "files cannot be given away here";
  bool report = true;
  // A report name that cannot be had costs only the report: the call still succeeds, but sets
  // report to false and leaves the stranger's file as it was.
  ASSERT_TRUE(MakeRoomForOwnFiles(report));
  EXPECT_FALSE(report);
  EXPECT_EQ(test::ReadBytes("ZARN.RPT"), "someone else's");
  EXPECT_NE(test::ToldProblems().find("ZARN.RPT in the current directory belongs to another "
                                      "user: Zarn wrote no report"),
            std::string::npos)
      << test::ToldProblems();

  struct Case {
    const char* what;
    void (*plant)();
    const char* why;
  };
  const Case cases[] = {
      {"a stranger's file",
       [] {
         test::WriteBytes("ZARN.$$$", "someone else's");
         (void)lchown("ZARN.$$$", 65534, 65534);
       },
       "belongs to another user"},
      {"a stranger's link",
       [] {
         (void)symlink("ZARN.RPT", "ZARN.$$$");
         (void)lchown("ZARN.$$$", 65534, 65534);
       },
       "belongs to another user"},
      {"a directory", [] { (void)mkdir("ZARN.$$$", 0755); }, "is a directory"},
      {"a FIFO", [] { (void)mkfifo("ZARN.$$$", 0644); }, "is not a regular file"},
  };
  for (const Case& c : cases) {
    // Without this, a message from the case before could satisfy the search, since the first two
    // cases expect the same words.
    ResetProblems();
    c.plant();
    report = true;
    EXPECT_FALSE(MakeRoomForOwnFiles(report)) << c.what;
    // A refusal must leave whatever stands under the name in place; the test removes it itself,
    // with unlink or, for the directory, rmdir.
    EXPECT_TRUE(test::Exists("ZARN.$$$") || test::IsSymlink("ZARN.$$$")) << c.what;
    EXPECT_NE(test::ToldProblems().find(std::string("ZARN.$$$ in the current directory ") + c.why +
                                        ": Zarn needs that name"),
              std::string::npos)
        << c.what << ": " << test::ToldProblems();
    (void)unlink("ZARN.$$$");
    (void)rmdir("ZARN.$$$");
  }
}

}  // namespace
}  // namespace app
