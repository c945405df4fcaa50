/*
 * Checks the file layer on real host files: how the program's own files are created and named, how
 * files are held, read, written and renamed, and which errno value each refusal gives. Writes are
 * buffered, so a failed one may show only at Flush, Sync or Close. Two process-wide switches, for
 * rename flags and for hard links, let the tests act as a host without those features. When an own
 * file is created, what already holds its name is replaced or refused, but not written into.
 */
#include "platform/host_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dir_handle.h"
#include "platform/test_dir.h"

namespace platform {
namespace {

class HostFileTest : public test::InScratchDir {
 protected:
  // Turns both switches back on, since they outlast a test and the next one would otherwise run
  // with the fallbacks.
  void TearDown() override {
    UseRenameFlags(true);
    UseHardLinks(true);
    InScratchDir::TearDown();
  }
};

// Opening the name in the ordinary way would follow the link and overwrite target.txt or create
// "nowhere". Each kind of link must instead be replaced by a regular file, which the loop removes
// so that the next link can be planted.
TEST_F(HostFileTest, OwnFileIsNeverCreatedThroughALinkButInItsPlace) {
  test::WriteBytes("target.txt", "keep me");
  ASSERT_EQ(mkdir("target_dir", 0755), 0);
  struct Case {
    const char* link_to;
  } cases[] = {{"target.txt"}, {"target_dir"}, {"nowhere"}};
  for (const Case& c : cases) {
    ASSERT_EQ(symlink(c.link_to, "ZARN.$$$"), 0);
    HostFile file;
    ASSERT_EQ(CreateOwnFile("ZARN.$$$", file), 0) << c.link_to;
    file.Write("own text");
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(test::IsSymlink("ZARN.$$$")) << c.link_to;
    EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "own text");
    ASSERT_EQ(unlink("ZARN.$$$"), 0);
  }
  EXPECT_EQ(test::ReadBytes("target.txt"), "keep me");
  EXPECT_FALSE(test::Exists("nowhere"));
  EXPECT_FALSE(test::Exists("target_dir/ZARN.$$$"));
}

// Truncating the old file in place would empty other_name as well, as both names lead to one
// inode; the new text must go into a new file.
TEST_F(HostFileTest, OwnFileReplacesAnExistingFileWithoutEmptyingItsContent) {
  test::WriteBytes("ZARN.$$$", "old original");
  ASSERT_EQ(link("ZARN.$$$", "other_name"), 0);  // the same content under another name
  HostFile file;
  ASSERT_EQ(CreateOwnFile("ZARN.$$$", file), 0);
  file.Write("new");
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "new");
  EXPECT_EQ(test::ReadBytes("other_name"), "old original");
}

TEST_F(HostFileTest, OwnFileRefusesADirectoryAndAReadOnlyFile) {
  ASSERT_EQ(mkdir("ZARN.RPT", 0755), 0);
  HostFile file;
  EXPECT_EQ(CreateOwnFile("ZARN.RPT", file), EISDIR);
  test::WriteBytes("ZARN.$$$", "protected");
  ASSERT_EQ(chmod("ZARN.$$$", 0444), 0);  // read-only for root too
  // The refusal has to come from the mode bits, because the superuser could open such a file for
  // writing.
  EXPECT_EQ(CreateOwnFile("ZARN.$$$", file), EACCES);
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "protected");
}

// An O_TMPFILE file, written and then named; false (the test skipped) where the host
// cannot make one.
bool MakeUnnamed(HostFile& file, std::string_view text) {
  // Write may only fill a buffer, so Flush is needed to have the text in the file before it gets a
  // name.
  if (CreateUnnamedFile(".", file) != 0) return false;
  file.Write(text);
  return file.Flush() == 0;
}

TEST_F(HostFileTest, UnnamedFileLeavesNothingUntilItIsNamed) {
  {
    // Leaving the block closes the file while it has no name, which frees it; the directory must
    // then count 0 entries, as the iterator leaves out "." and "..".
    HostFile file;
    if (!MakeUnnamed(file, "dropped")) GTEST_SKIP() << "no O_TMPFILE here";
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."),
                          std::filesystem::directory_iterator()),
            0);
  HostFile file;
  ASSERT_TRUE(MakeUnnamed(file, "kept"));
  ASSERT_EQ(LinkUnnamedFile(file, "ZARN.$$$"), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "kept");
}

// A hard link is never made over an existing name, so whatever holds the name must give way first.
// Regular files and symbolic links do; a directory, a FIFO and a read-only file give an error. The
// second name shares its inode with target.txt, so writing into it would show there.
TEST_F(HostFileTest, UnnamedFileTakesItsNameFromWhatGivesWayAsToAnOwnFile) {
  test::WriteBytes("target.txt", "keep me");
  ASSERT_EQ(mkdir("target_dir", 0755), 0);
  struct Case {
    const char* what;
    std::function<void()> plant;
    int error;  // 0: the name is the new file's
  } cases[] = {
      {"a file of its own", [] { test::WriteBytes("ZARN.$$$", "left over"); }, 0},
      {"a second name", [] { (void)link("target.txt", "ZARN.$$$"); }, 0},
      {"a link to a file", [] { (void)symlink("target.txt", "ZARN.$$$"); }, 0},
      {"a link to a directory", [] { (void)symlink("target_dir", "ZARN.$$$"); }, 0},
      {"a dangling link", [] { (void)symlink("nowhere", "ZARN.$$$"); }, 0},
      {"a directory", [] { (void)mkdir("ZARN.$$$", 0755); }, EISDIR},
      {"a FIFO", [] { (void)mkfifo("ZARN.$$$", 0644); }, EINVAL},
      {"a read-only file",
       [] {
         test::WriteBytes("ZARN.$$$", "protected");
         (void)chmod("ZARN.$$$", 0444);
       },
       EACCES},
  };
  for (const Case& c : cases) {
    c.plant();
    HostFile file;
    if (!MakeUnnamed(file, "new text")) GTEST_SKIP() << "no O_TMPFILE here";
    EXPECT_EQ(LinkUnnamedFile(file, "ZARN.$$$"), c.error) << c.what;
    if (c.error == 0) {
      EXPECT_FALSE(test::IsSymlink("ZARN.$$$")) << c.what;
      EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "new text") << c.what;
    }
    EXPECT_EQ(test::ReadBytes("target.txt"), "keep me") << c.what;
    EXPECT_FALSE(test::Exists("nowhere")) << c.what;
    EXPECT_FALSE(test::Exists("target_dir/ZARN.$$$")) << c.what;
    std::error_code ignored;
    std::filesystem::remove_all("ZARN.$$$", ignored);
  }
}

TEST_F(HostFileTest, UnnamedFileIsNotNamedWithoutHardLinks) {
  HostFile file;
  if (!MakeUnnamed(file, "text")) GTEST_SKIP() << "no O_TMPFILE here";
  // An unnamed file gets its name through a hard link, so with links off the call must fail and
  // the name stay free.
  UseHardLinks(false);
  EXPECT_EQ(LinkUnnamedFile(file, "ZARN.$$$"), EPERM);
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
}

// Restores the umask when it goes.
class UmaskSet {
 public:
  // umask returns the mask it replaces, which is the one the destructor puts back, also when a
  // failed ASSERT leaves the test early.
  explicit UmaskSet(mode_t mask) : previous_(umask(mask)) {}
  ~UmaskSet() { umask(previous_); }

 private:
  mode_t previous_;
};

// A mode passed at creation is cut by the umask: 0600 stays whole under 0022, but under 0777 it
// becomes 0. The report must have 0600 in each case, so its mode cannot rest on the creating call
// alone.
TEST_F(HostFileTest, OwnFilesAreMadePrivateWhateverTheUmask) {
  for (mode_t mask : {0000, 0022, 0777}) {
    UmaskSet set(mask);
    HostFile own;
    ASSERT_EQ(CreateOwnFile("ZARN.RPT", own), 0) << mask;
    EXPECT_EQ(test::StatOf("ZARN.RPT").st_mode & 07777, 0600u) << mask;
    ASSERT_EQ(unlink("ZARN.RPT"), 0);
    HostFile unnamed;
    if (CreateUnnamedFile(".", unnamed) == 0) {
      FileInfo info;
      ASSERT_EQ(unnamed.Stat(info), 0);
      EXPECT_EQ(info.mode & 0077, 0u) << mask;  // nobody else, whatever the umask
    }
  }
}

TEST_F(HostFileTest, AFileStandingUnderAnOwnNameIsNeverWrittenInto) {
  // Someone else's file, open for writing, under the temporary file's name.
  test::WriteBytes("ZARN.$$$", "planted");
  ASSERT_EQ(chmod("ZARN.$$$", 0666), 0);
  int planted = open("ZARN.$$$", O_RDWR);
  ASSERT_GE(planted, 0);
  struct stat before = test::StatOf("ZARN.$$$");
  HostFile own;
  ASSERT_EQ(CreateOwnFile("ZARN.$$$", own), 0);
  own.Write("private text");
  ASSERT_EQ(own.Close(), 0);
  struct stat after = test::StatOf("ZARN.$$$");
  // The open descriptor keeps the old inode in use, so its number cannot be given out again and a
  // different number proves a new file.
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  // The holder neither reads the new text nor can write into it.
  char got[32] = {};
  // One byte fewer than the zeroed buffer is read, which leaves a terminator for the string
  // comparison; 7 is the length of "planted".
  EXPECT_EQ(pread(planted, got, sizeof got - 1, 0), 7);
  EXPECT_STREQ(got, "planted");
  EXPECT_EQ(pwrite(planted, "evil", 4, 0), 4);
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "private text");
  close(planted);
}

TEST_F(HostFileTest, AnOwnFileMadeOverAnotherReplacesOnlyItsName) {
  // An earlier report, with another handle on it: the handle keeps the old text, untouched.
  test::WriteBytes("ZARN.RPT", "an old report");
  int old_fd = open("ZARN.RPT", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old_fd, 0);
  HostFile report;
  ASSERT_EQ(CreateOwnFileOver("ZARN.RPT", report), 0);
  report.Write("new");
  ASSERT_EQ(report.Flush(), 0);
  report.Close();
  EXPECT_EQ(test::ReadBytes("ZARN.RPT"), "new");
  char old[32] = {};
  EXPECT_EQ(pread(old_fd, old, sizeof old - 1, 0), 13);
  EXPECT_STREQ(old, "an old report");
  close(old_fd);
  struct stat st;
  ASSERT_EQ(stat("ZARN.RPT", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  // A link planted under the name is replaced, never followed.
  test::WriteBytes("target", "precious");
  ASSERT_EQ(unlink("ZARN.RPT"), 0);
  ASSERT_EQ(symlink("target", "ZARN.RPT"), 0);
  HostFile again;
  ASSERT_EQ(CreateOwnFileOver("ZARN.RPT", again), 0);
  again.Close();
  EXPECT_FALSE(test::IsSymlink("ZARN.RPT"));
  EXPECT_EQ(test::ReadBytes("target"), "precious");
  // A directory stays, and nothing is left under a private name.
  ASSERT_EQ(unlink("ZARN.RPT"), 0);
  ASSERT_EQ(mkdir("ZARN.RPT", 0700), 0);
  HostFile refused;
  EXPECT_NE(CreateOwnFileOver("ZARN.RPT", refused), 0);
  EXPECT_FALSE(refused.is_open());
  EXPECT_EQ(rmdir("ZARN.RPT"), 0);
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_FALSE(entry.path().filename().string().starts_with("ZARN.RPT")) << entry.path();
}

TEST_F(HostFileTest, AnOwnFileMadeOverAnotherNeverReplacesWhatItMayNotGiveWayTo) {
  // What may stand there only as someone else's (raced in after the run's start looked): a
  // FIFO, and a file no one may write; each stays, and nothing is left under a private name.
  struct Case {
    const char* what;
    int (*plant)();
    int error;
  };
  const Case cases[] = {
      {"a FIFO", [] { return mkfifo("ZARN.RPT", 0600); }, EINVAL},
      {"a read-only file",
       [] {
         test::WriteBytes("ZARN.RPT", "planted");
         return chmod("ZARN.RPT", 0444);
       },
       EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.plant(), 0);
    struct stat before;
    ASSERT_EQ(lstat("ZARN.RPT", &before), 0);
    HostFile report;
    EXPECT_EQ(CreateOwnFileOver("ZARN.RPT", report), c.error);
    EXPECT_FALSE(report.is_open());
    struct stat after;
    ASSERT_EQ(lstat("ZARN.RPT", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    // The trailing dot in "ZARN.RPT." leaves out the planted file itself, which still stands
    // there, and catches only longer names made from it.
    for (const auto& entry : std::filesystem::directory_iterator("."))
      EXPECT_NE(entry.path().filename().string().rfind("ZARN.RPT.", 0), 0u) << entry.path();
    ASSERT_EQ(unlink("ZARN.RPT"), 0);
  }
}

TEST_F(HostFileTest, OwnedByThisUserTellsTheUsersFilesFromOthers) {
  test::WriteBytes("mine", "x");
  FileInfo info;
  ASSERT_EQ(StatPath("mine", info, false), 0);
  EXPECT_TRUE(OwnedByThisUser(info));
  info.owner = geteuid() + 1;
  EXPECT_FALSE(OwnedByThisUser(info));
}

// An open descriptor keeps a file alive after its last name is gone: the link count is 0 and the
// size still 4. Opening it by name then fails with ENOENT.
TEST_F(HostFileTest, AHeldFileOutlivesItsLastName) {
  test::WriteBytes("a", "text");
  ASSERT_EQ(symlink("a", "link"), 0);
  HostFile held;
  HostFile link;
  ASSERT_EQ(OpenToHold("a", held), 0);
  ASSERT_EQ(OpenToHold("link", link), 0);
  ASSERT_EQ(unlink("a"), 0);
  FileInfo info;
  ASSERT_EQ(held.Stat(info), 0);
  EXPECT_EQ(info.links, 0u);
  EXPECT_EQ(info.size, 4u);
  ASSERT_EQ(link.Stat(info), 0);
  EXPECT_TRUE(info.IsLink());  // the link itself, not where it leads
  EXPECT_EQ(held.Close(), 0);
  EXPECT_EQ(OpenToHold("a", held), ENOENT);
}

// Short pieces may wait in a buffer, and a long piece must not overtake them on its way to the
// file. Each round gives 6 + 1 + 200000 bytes; three rounds and the 70000 single characters make
// 670021.
TEST_F(HostFileTest, BufferedWritesComeOutInOrder) {
  HostFile file;
  ASSERT_EQ(CreateOwnFile("out", file), 0);
  std::string expected;
  std::string big(200000, 'b');
  for (int round = 0; round < 3; ++round) {
    file.Write("line\r\n");
    file.Write("x");
    file.Write(big);
    expected += "line\r\nx" + big;
  }
  for (int i = 0; i < 70000; ++i) file.Write(std::string(1, static_cast<char>('a' + i % 26)));
  for (int i = 0; i < 70000; ++i) expected += static_cast<char>('a' + i % 26);
  EXPECT_EQ(file.Sync(), 0);
  EXPECT_EQ(file.Close(), 0);
  EXPECT_EQ(test::ReadBytes("out"), expected);
}

// Writing to /dev/full fails with ENOSPC. The error must be kept until Close and returned there,
// or a caller that checks only Close would take lost text for written.
TEST_F(HostFileTest, WriteFailureIsReportedAtClose) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  HostFile file;
  file.Adopt(fd);
  file.Write("lost");
  EXPECT_EQ(file.Close(), ENOSPC);
}

TEST_F(HostFileTest, ReadingRefusesWhatIsNotARegularFile) {
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  HostFile file;
  EXPECT_EQ(OpenForReading("fifo", file), EINVAL);  // at once: no writer is waited for
  EXPECT_EQ(OpenForReading("dir", file), EISDIR);
  EXPECT_EQ(OpenForReading("missing", file), ENOENT);
  test::WriteBytes("real", "abc");
  ASSERT_EQ(symlink("real", "link"), 0);
  EXPECT_EQ(OpenForReading("link", file, false), ELOOP);
  ASSERT_EQ(OpenForReading("link", file), 0);
  char buffer[8];
  std::size_t got = 0;
  EXPECT_EQ(file.Read(buffer, sizeof buffer, got), 0);
  EXPECT_EQ(std::string(buffer, got), "abc");
  FileInfo info;
  ASSERT_EQ(file.Stat(info), 0);
  EXPECT_EQ(info.size, 3u);
  EXPECT_EQ(info.identity.inode, test::StatOf("real").st_ino);
}

// Every rename is checked with the host's own flags and with the fallbacks of a host that has
// none.
class RenameTest : public HostFileTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The base SetUp comes first, to enter the scratch directory; the parameter then picks flags or
  // fallbacks, and the base TearDown turns the flags on again.
  void SetUp() override {
    HostFileTest::SetUp();
    UseRenameFlags(GetParam());
  }
};

// A plain rename would replace b without a word. The dangling link counts as a taken name too,
// though a check that follows links would find nothing there.
TEST_P(RenameTest, NoReplaceRefusesAnExistingName) {
  test::WriteBytes("a", "A");
  test::WriteBytes("b", "B");
  EXPECT_EQ(RenameNoReplace("a", "b"), EEXIST);
  EXPECT_EQ(test::ReadBytes("a"), "A");
  EXPECT_EQ(test::ReadBytes("b"), "B");
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  EXPECT_EQ(RenameNoReplace("a", "dangling"), EEXIST);
  EXPECT_TRUE(test::IsSymlink("dangling"));
}

TEST_P(RenameTest, NoReplaceMovesIntoAnotherDirectory) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  test::WriteBytes("a", "A");
  ASSERT_EQ(RenameNoReplace("a", "sub/c"), 0);
  EXPECT_FALSE(test::Exists("a"));
  EXPECT_EQ(test::ReadBytes("sub/c"), "A");
}

// Linux makes no hard links to directories, so a fallback that links the new name and removes the
// old one cannot serve here.
TEST_P(RenameTest, NoReplaceRenamesADirectory) {
  ASSERT_EQ(mkdir("d1", 0755), 0);
  EXPECT_EQ(RenameNoReplace("d1", "d2"), 0);
  EXPECT_TRUE(test::Exists("d2"));
}

// Swapping two names has no fallback: without the flags the call must return a value
// ExchangeUnsupported accepts, and leave "a" as it was.
TEST_P(RenameTest, ExchangeSwapsTheContentsOrSaysItCannot) {
  test::WriteBytes("a", "A");
  test::WriteBytes("b", "B");
  int result = ExchangeNamesAt(AT_FDCWD, "a", AT_FDCWD, "b");
  if (GetParam()) {
    ASSERT_EQ(result, 0);
    EXPECT_EQ(test::ReadBytes("a"), "B");
    EXPECT_EQ(test::ReadBytes("b"), "A");
  } else {
    EXPECT_TRUE(ExchangeUnsupported(result));
    EXPECT_EQ(test::ReadBytes("a"), "A");
  }
}

INSTANTIATE_TEST_SUITE_P(HostFlags, RenameTest, ::testing::Values(true, false),
                         [](const auto& test_info) {
                           return test_info.param ? "renameat2" : "fallback";
                         });

TEST_F(HostFileTest, DeleteNeverRemovesADirectoryOrALinksTarget) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  EXPECT_EQ(DeletePath("dir"), EISDIR);
  EXPECT_TRUE(test::Exists("dir"));
  test::WriteBytes("target", "t");
  ASSERT_EQ(symlink("target", "link"), 0);
  EXPECT_EQ(DeletePath("link"), 0);
  EXPECT_FALSE(test::Exists("link"));
  EXPECT_EQ(test::ReadBytes("target"), "t");
  EXPECT_EQ(DeletePath("missing"), ENOENT);
}

TEST_F(HostFileTest, CopiesModeOwnerAndGroup) {
  test::WriteBytes("model", "m");
  ASSERT_EQ(chmod("model", 04750), 0);
  // Giving a file to another user takes privilege, so the result decides which checks apply: all
  // of 04750 with the new owner and group, or only 0750, the permission bits without set-user-ID.
  bool may_chown = chown("model", 1234, 5678) == 0;
  ASSERT_EQ(chmod("model", 04750), 0);  // chown clears set-user-ID
  FileInfo model;
  ASSERT_EQ(StatPath("model", model), 0);

  HostFile file;
  ASSERT_EQ(CreateOwnFile("copy", file), 0);
  // As chown clears set-user-ID, the mode has to be set after the owner for 04750 to survive the
  // copy.
  EXPECT_EQ(CopyOwnerAndMode(model, file), 0);
  ASSERT_EQ(file.Close(), 0);
  struct stat copy = test::StatOf("copy");
  if (may_chown) {
    EXPECT_EQ(copy.st_uid, 1234u);
    EXPECT_EQ(copy.st_gid, 5678u);
    EXPECT_EQ(copy.st_mode & 07777, 04750u);
  } else {
    EXPECT_EQ(copy.st_mode & 0777, 0750u);
  }
}

// The chain runs from second to first to real/a.txt, so the answer is the directory real and the
// name a.txt. The directory is compared by identity, because the handle returned carries no path
// to compare here.
TEST_F(HostFileTest, AnEntryResolvesToTheDirectoryAndNameOfWhereItsLinksLead) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  test::WriteBytes("real/a.txt", "x");
  ASSERT_EQ(symlink("real/a.txt", "first"), 0);
  ASSERT_EQ(symlink("first", "second"), 0);
  SharedDir here;
  ASSERT_EQ(OpenDirectoryAt(CurrentDirectory()->fd(), ".", here), 0);
  SharedDir where;
  std::string name;
  ASSERT_EQ(ResolveEntry(here, "second", where, name), 0);
  EXPECT_EQ(name, "a.txt");
  FileInfo real;
  ASSERT_EQ(StatPath("real", real), 0);
  EXPECT_EQ(where->identity(), real.identity);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  EXPECT_EQ(ResolveEntry(here, "dangling", where, name), ENOENT);
}

}  // namespace
}  // namespace platform
