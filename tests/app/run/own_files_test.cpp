/*
 * Checks how the run tells its own files from the user's and how it frees their names before it
 * starts. A file counts as own by an identity noted with NoteOwnFile, or by an exact own name
 * together with the identity of the file at that name; HasNoName covers files that no directory
 * lists. MakeRoomForOwnFiles either clears the way or refuses and notes a problem. Own names are
 * looked up in the current directory, so the tests work with relative paths in a scratch
 * directory.
 */
#include "app/run/own_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "app/told_problems.h"
#include "platform/host_file.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class OwnFilesTest : public test::InScratchDir {
 protected:
  // Noted problems outlive a test, so they are dropped on both sides of it; otherwise ToldProblems
  // could return text of another test.
  void SetUp() override {
    InScratchDir::SetUp();
    ResetProblems();
  }
  void TearDown() override {
    ResetProblems();
    InScratchDir::TearDown();
  }
  // Follows symbolic links, so innocent.txt yields the identity of the report it points to.
  static platform::FileIdentity IdentityOf(const std::string& path) {
    platform::FileInfo info;
    EXPECT_EQ(platform::StatPath(path, info), 0) << path;
    return info.identity;
  }
  // Gives the file to user nobody; false where that is not allowed.
  static bool GiveAway(const char* path) { return lchown(path, 65534, 65534) == 0; }
};

TEST_F(OwnFilesTest, ANotedFileIsOwnUnderWhateverName) {
  test::WriteBytes("report", "x");
  ASSERT_EQ(symlink("report", "innocent.txt"), 0);
  platform::FileIdentity report = IdentityOf("report");
  EXPECT_FALSE(IsOwnFile("innocent.txt", report));
  NoteOwnFile(report);
  NoteOwnFile(report);  // noted twice, forgotten twice
  EXPECT_TRUE(IsOwnFile("innocent.txt", IdentityOf("innocent.txt")));
  // Notes are counted, not merged: after two notes and one forget the file is still own, and only
  // the second forget releases it.
  ForgetOwnFile(report);
  EXPECT_TRUE(IsOwnFile("innocent.txt", report));
  ForgetOwnFile(report);
  EXPECT_FALSE(IsOwnFile("innocent.txt", report));
}

TEST_F(OwnFilesTest, OnlyTheExactOwnNamesAreOwn) {
  // Names that differ only in case must be separate files here, which takes a case-sensitive file
  // system.
  for (const char* name : {"ZARN.$$$", "ZARN.RPT", "zarn.rpt", "Zarn.$$$", "!000qmv!.$$$"})
    test::WriteBytes(name, "x");
  EXPECT_TRUE(IsOwnFile("ZARN.$$$", IdentityOf("ZARN.$$$")));
  EXPECT_TRUE(IsOwnFile("ZARN.RPT", IdentityOf("ZARN.RPT")));
  for (const char* users : {"zarn.rpt", "Zarn.$$$", "!000qmv!.$$$"})
    EXPECT_FALSE(IsOwnFile(users, IdentityOf(users))) << users;
  // An own name in another directory is a file of the user's.
  ASSERT_EQ(mkdir("sub", 0755), 0);
  test::WriteBytes("sub/ZARN.RPT", "x");
  // ZARN.RPT exists in the current directory too, yet the identity passed is that of the file in
  // sub, so a matching name alone is not enough.
  EXPECT_FALSE(IsOwnFile("ZARN.RPT", IdentityOf("sub/ZARN.RPT")));
}

TEST_F(OwnFilesTest, AFileWithoutANameIsNeverAUsers) {
  platform::HostFile unnamed;
  if (platform::CreateUnnamedFile(".", unnamed) != 0) GTEST_SKIP() << "no O_TMPFILE here";
  platform::HostFile through_proc;
  // Opening through /proc/self/fd reaches the unnamed file by a path although no directory holds
  // an entry for it, so the check runs on a second, independent descriptor.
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

TEST_F(OwnFilesTest, WhatAnEarlierRunLeftGivesWayAndNothingIsKeptAside) {
  test::WriteBytes("ZARN.$$$", "left by a killed run");
  test::WriteBytes("ZARN.RPT", "an earlier report");
  ASSERT_TRUE(MakeRoomForOwnFiles(true));
  // The temporary file is gone; the report stays until the new one is made over it.
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  EXPECT_EQ(test::ReadBytes("ZARN.RPT"), "an earlier report");
  EXPECT_EQ(test::ToldProblems(), "");
  // A leftover renamed to something like ZARN.BAK would be caught here: ZARN.RPT is the one name
  // beginning with ZARN. that may remain.
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "ZARN.RPT" || !name.starts_with("ZARN.")) << name;
  }
  // Without /R the name of the report is none of the run's business.
  ASSERT_EQ(unlink("ZARN.RPT"), 0);
  // The same directory makes a run with a report refuse to start, as the next test shows; here the
  // argument is false and it is ignored.
  ASSERT_EQ(mkdir("ZARN.RPT", 0755), 0);
  EXPECT_TRUE(MakeRoomForOwnFiles(false));
  EXPECT_EQ(test::ToldProblems(), "");
}

TEST_F(OwnFilesTest, AnythingElseUnderAnOwnNameStopsTheRunAndStays) {
  struct Case {
    const char* what;
    const char* name;
    void (*plant)(const char* name);
    const char* why;
  };
  const Case cases[] = {
      {"a stranger's file", "ZARN.$$$",
       [](const char* name) {
         // Giving a file away needs privilege. The result is dropped because the loop reads the
         // owner back from the planted file.
         test::WriteBytes(name, "someone else's");
         (void)lchown(name, 65534, 65534);
       },
       "belongs to another user"},
      {"a stranger's report", "ZARN.RPT",
       [](const char* name) {
         test::WriteBytes(name, "someone else's");
         (void)lchown(name, 65534, 65534);
       },
       "belongs to another user"},
      {"a stranger's link", "ZARN.$$$",
       [](const char* name) {
         (void)symlink("elsewhere", name);
         (void)lchown(name, 65534, 65534);
       },
       "belongs to another user"},
      {"a link of the user's own", "ZARN.RPT", [](const char* name) { (void)symlink("x", name); },
       "is a symbolic link"},
      {"a second name of a file", "ZARN.$$$",
       [](const char* name) {
         // A hard link makes ZARN.$$$ a second name of mine.txt, so the file is regular and the
         // user's own but has a link count of 2.
         test::WriteBytes("mine.txt", "x");
         (void)link("mine.txt", name);
       },
       "is a file with more than one name"},
      {"a directory", "ZARN.RPT", [](const char* name) { (void)mkdir(name, 0755); },
       "is a directory"},
      {"a FIFO", "ZARN.$$$", [](const char* name) { (void)mkfifo(name, 0644); },
       "is not a regular file"},
  };
  for (const Case& c : cases) {
    ResetProblems();
    // Beside it, what an earlier run left: it stays too, since the run does not start.
    const char* other = std::string(c.name) == "ZARN.$$$" ? "ZARN.RPT" : "ZARN.$$$";
    test::WriteBytes(other, "left by an earlier run");
    c.plant(c.name);
    platform::FileInfo planted;
    // The false makes StatPath look at the link itself. The planted links point to names that do
    // not exist, so following them would fail.
    ASSERT_EQ(platform::StatPath(c.name, planted, false), 0) << c.what;
    if (std::string(c.why) == "belongs to another user" && planted.owner != 65534) {
      (void)unlink(c.name);
      continue;  // files cannot be given away here
    }
    EXPECT_FALSE(MakeRoomForOwnFiles(true)) << c.what;
    EXPECT_TRUE(test::Exists(c.name) || test::IsSymlink(c.name)) << c.what;
    // Refusal must come before any removal: with a directory at ZARN.RPT, even a ZARN.$$$ that
    // would otherwise be deleted has to survive. Removing one name before checking the other would
    // break this.
    EXPECT_EQ(test::ReadBytes(other), "left by an earlier run") << c.what;
    EXPECT_NE(test::ToldProblems().find(std::string(c.name) + " in the current directory " + c.why +
                                        ": Zarn needs that name"),
              std::string::npos)
        << c.what << ": " << test::ToldProblems();
    // unlink fails on a directory and rmdir on anything else, so trying both removes either kind.
    for (const char* name : {"ZARN.$$$", "ZARN.RPT", "mine.txt"}) {
      (void)unlink(name);
      (void)rmdir(name);
    }
  }
}

}  // namespace
}  // namespace app
