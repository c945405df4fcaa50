/*
 * Runs the text file and directory search calls against real files in a scratch directory.
 * WriteText's outcome is not checked where it is called: a failed write shows up as a false
 * CloseText, with its error code in FileResult. That code must be read before the next file call,
 * since a later success sets it back to 0.
 */
#include "support/runtime_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/test_dir.h"

namespace support {
namespace {

class RuntimeFilesTest : public test::InScratchDir {};

TEST_F(RuntimeFilesTest, CreateReplacesALinkInsteadOfWritingThroughIt) {
  test::WriteBytes("target", "untouched");
  ASSERT_EQ(symlink("target", "ZARN.$$$"), 0);
  TextFile temp;
  ASSERT_TRUE(CreateText(temp, "ZARN.$$$"));
  WriteText(temp, "own");
  ASSERT_TRUE(CloseText(temp));
  EXPECT_FALSE(test::IsSymlink("ZARN.$$$"));
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "own");
  EXPECT_EQ(test::ReadBytes("target"), "untouched");
}

TEST_F(RuntimeFilesTest, FailedOperationDoesNotSpoilTheNext) {
  // A directory already holding the name makes creation fail. The same TextFile is then used
  // again, so neither the failed create nor the failed close may leave anything behind in it.
  ASSERT_EQ(mkdir("ZARN.RPT", 0755), 0);
  TextFile file;
  EXPECT_FALSE(CreateText(file, "ZARN.RPT"));
  EXPECT_EQ(FileResult(), EISDIR);
  EXPECT_FALSE(CloseText(file));
  EXPECT_TRUE(CreateText(file, "ZARN.$$$"));
  EXPECT_EQ(FileResult(), 0);
  EXPECT_TRUE(CloseText(file));
}

TEST_F(RuntimeFilesTest, WriteFailureMakesCloseFail) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ kills the process; once it is ignored, the write past the limit fails with
  // EFBIG instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit drops, so the saved value can be put back without privileges. The 5000
  // bytes written below exceed it.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  TextFile temp;
  bool created = CreateText(temp, "ZARN.$$$");
  WriteText(temp, std::string(5000, 'x'));
  bool closed = CloseText(temp);
  int result = FileResult();

  // Limit and signal are restored before the expectations, so a failing one cannot leave them
  // changed for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(created);
  EXPECT_FALSE(closed);
  EXPECT_EQ(result, EFBIG);
}

TEST_F(RuntimeFilesTest, OpenFileAndItsEntryShareAnIdentity) {
  TextFile temp;
  ASSERT_TRUE(CreateText(temp, "ZARN.$$$"));
  FileIdentity of_file;
  ASSERT_TRUE(TextFileIdentity(temp, of_file));
  SearchRec rec;
  ASSERT_EQ(FindFirstEntry("*.*", 0x3F, rec), 0);
  EXPECT_EQ(rec.identity, of_file);
  EXPECT_TRUE(CloseText(temp));
}

TEST_F(RuntimeFilesTest, ASearchFindsTheFirstEntryInADirectoryOrSaysThePathIsMissing) {
  ASSERT_EQ(mkdir("one", 0755), 0);
  test::WriteBytes("one/a", "12");
  SearchRec found;
  // The directory was made as "one": the search takes backslashes and matches the name whatever
  // its case.
  ASSERT_EQ(FindFirstEntry(".\\ONE\\*.*", 0x3F, found), 0);
  EXPECT_EQ(found.name, "a");
  EXPECT_EQ(found.size, 2u);
  SearchRec missing;
  EXPECT_EQ(FindFirstEntry(".\\NONE\\*.*", 0x3F, missing), platform::kDosPathNotFound);
}

}  // namespace
}  // namespace support
