/*
 * Tests FileExists and the swap that puts a changed file in the place of an original. The helpers
 * turn two paths into FilePlace values and hand them to SwapPlaces; the tests then compare
 * contents, modes and owners, and look for anything left under the scratch name. SwapTest repeats
 * its tests for each SwapWay by setting two switches that outlive the fixture, so they must be set
 * back afterwards. Tests that need a second file system search for one and are skipped where there
 * is none.
 */
#include "support/file_operations.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/test_dir.h"

namespace support {
namespace {

class FileOperationsTest : public test::InScratchDir {};

// The swap for two host paths, each through the handle of its directory, as the run makes it.
SwapResult SwapHostPaths(const std::string& a, const std::string& b,
                         const platform::FileInfo* expected = nullptr,
                         ChangedText changed = ChangedText::kToPrepare) {
  // The original is looked up first, so when neither path can be used the failure names the
  // original.
  FilePlace a_place;
  FilePlace b_place;
  if (int error = PlaceOfPath(a, a_place); error != 0)
    return {false, SwapFailure::kOriginalUnusable, error};
  if (int error = PlaceOfPath(b, b_place); error != 0)
    return {false, SwapFailure::kChangedUnusable, error};
  // A null expected gives the swap no earlier reading to compare the original with. With
  // kToPrepare the swap itself gives the changed file the original's mode and owner; with kReady
  // it leaves them alone.
  return SwapPlaces(a_place, b_place, expected, changed);
}

// The same for DOS-style paths as a user writes them.
SwapResult SwapDosPaths(std::string_view a, std::string_view b) {
  // Resolving finds the host's file whatever the case of the letters: "DIR\\A.TXT" leads to
  // dir/a.txt.
  return SwapHostPaths(platform::ResolveHostPath(a), platform::ResolveHostPath(b));
}

// Names match without regard to case, and a pattern counts as existing when some file fits it.
// NOPE\NOTES.TXT must be false although notes.txt stands in the current directory: a missing
// folder must not be passed over.
TEST_F(FileOperationsTest, FileExistsForFilesOfEveryKindButNotSubdirectories) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  test::WriteBytes(".hidden", "");
  test::WriteBytes("locked.txt", "");
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  test::WriteBytes("notes.txt", "");
  struct Case {
    const char* name;
    bool exists;
  } cases[] = {
      {"SUB", false},     {".\\SUB", false},          {".HIDDEN", true}, {"LOCKED.TXT", true},
      {"FIFO", true},     {".\\NOTES.TXT", true},     {"*.TXT", true},   {"*.DOC", false},
      {"MISSING", false}, {"NOPE\\NOTES.TXT", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FileExists(c.name), c.exists) << c.name;
}

// Every swap is checked with the host's atomic exchange, with the hard link and one replacing
// rename of a host without it, and with the three renames of a host without hard links either.
enum class SwapWay { kExchange, kLinkAndReplace, kThreeRenames };

// FileOperationsTest supplies the scratch directory and the GoogleTest base class,
// WithParamInterface only the parameter; TEST_P needs both.
class SwapTest : public FileOperationsTest, public ::testing::WithParamInterface<SwapWay> {
 protected:
  void SetUp() override {
    FileOperationsTest::SetUp();
    // The two switches give the three ways: kExchange leaves both on, kLinkAndReplace turns off
    // the rename flags alone, and kThreeRenames turns off both.
    platform::UseRenameFlags(GetParam() == SwapWay::kExchange);
    platform::UseHardLinks(GetParam() != SwapWay::kThreeRenames);
  }
  void TearDown() override {
    // TearDown also runs after a failed test, so a failure in one way cannot leave the switches
    // off for the tests that follow.
    platform::UseRenameFlags(true);
    platform::UseHardLinks(true);
    FileOperationsTest::TearDown();
  }
};

// The original lies in a subdirectory and the changed file in the current one, so the swap has to
// work through two different directory handles.
TEST_P(SwapTest, ExchangesTheContentsOfTheTwoNames) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  test::WriteBytes("dir/a.txt", "original");
  test::WriteBytes("ZARN.$$$", "changed");
  SwapResult result = SwapDosPaths("DIR\\A.TXT", "ZARN.$$$");
  EXPECT_TRUE(result.swapped) << SwapFailureText(result);
  EXPECT_EQ(test::ReadBytes("dir/a.txt"), "changed");
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "original");
  EXPECT_FALSE(test::Exists(ScratchFileName));
}

TEST_P(SwapTest, ScratchNameInUseStopsOnlyTheWaysThatNeedIt) {
  test::WriteBytes("a.txt", "original");
  test::WriteBytes("ZARN.$$$", "changed");
  test::WriteBytes(ScratchFileName, "someone's");
  SwapResult result = SwapDosPaths(".\\A.TXT", "ZARN.$$$");
  // Checked before the ways part, since none of them may touch a scratch file that belongs to
  // someone else.
  EXPECT_EQ(test::ReadBytes(ScratchFileName), "someone's");
  if (GetParam() == SwapWay::kExchange) {
    // An exchange needs no third name.
    EXPECT_TRUE(result.swapped) << SwapFailureText(result);
    EXPECT_EQ(test::ReadBytes("a.txt"), "changed");
    return;
  }
  EXPECT_FALSE(result.swapped);
  EXPECT_EQ(result.failure, SwapFailure::kScratchInUse);
  // A second try must be refused too: the first refusal must not have cleared the name in the way.
  EXPECT_FALSE(SwapDosPaths(".\\A.TXT", "ZARN.$$$").swapped);
  EXPECT_EQ(test::ReadBytes("a.txt"), "original");
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "changed");
}

// What another program may do to the original between its reading and its replacement.
struct Meddling {
  const char* what;
  // The lambdas below capture nothing, so they convert to a plain function pointer and work on
  // fixed names in the current directory. A failed ASSERT inside one returns from that lambda
  // only; the test calling it goes on.
  void (*act)();
  const char* left;  // the original's text afterwards, nullptr when it is gone
};

// Puts back the access and modification times. The call cannot put back the change time, which the
// host moves to the present by itself.
void SetMtime(const char* path, const struct stat& like) {
  struct timespec times[2] = {like.st_atim, like.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path, times, 0), 0);
}

// The entries differ in the trace they leave: another size, another inode, another mode, or no
// file at all. The rewrite that sets the time back is the hardest to notice.
const Meddling kMeddlings[] = {
    {"appended to",
     [] {
       std::ofstream out("a.txt", std::ios::binary | std::ios::app);
       out << " and more";
     },
     "original and more"},
    {"rewritten, same size, mtime set back",
     [] {
       // "ORIGINAL" is eight bytes long like "original" and is written into the same inode. With
       // the modification time put back as well, the change time is what still differs in the
       // file's status.
       struct stat before = test::StatOf("a.txt");
       test::WriteBytes("a.txt", "ORIGINAL");
       SetMtime("a.txt", before);
     },
     "ORIGINAL"},
    {"replaced by a rename",
     [] {
       // The new text arrives under the old name as a different file, with an inode of its own.
       test::WriteBytes("newer", "newer text");
       ASSERT_EQ(rename("newer", "a.txt"), 0);
     },
     "newer text"},
    {"truncated", [] { ASSERT_EQ(truncate("a.txt", 0), 0); }, ""},
    {"given other permissions", [] { ASSERT_EQ(chmod("a.txt", 0600), 0); }, "original"},
    {"deleted", [] { ASSERT_EQ(unlink("a.txt"), 0); }, nullptr},
};

TEST_P(SwapTest, OriginalChangedSinceItWasReadIsLeftAsItIs) {
  for (const Meddling& m : kMeddlings) {
    test::WriteBytes("a.txt", "original");
    // Sets the mode regardless of the umask, so that the later change to 0600 really is a change.
    ASSERT_EQ(chmod("a.txt", 0644), 0);
    test::WriteBytes("ZARN.$$$", "changed");
    platform::FileInfo as_read;
    ASSERT_EQ(platform::StatPath("a.txt", as_read), 0);
    // A host may keep file times in ticks of a few milliseconds.
    usleep(20 * 1000);
    m.act();
    // as_read was taken before the meddling, so the swap has to see that the file now under this
    // name is no longer the one that was read.
    SwapResult result = SwapHostPaths("a.txt", "ZARN.$$$", &as_read);
    EXPECT_FALSE(result.swapped) << m.what;
    EXPECT_EQ(result.failure, SwapFailure::kOriginalChanged) << m.what;
    if (m.left != nullptr) {
      EXPECT_EQ(test::ReadBytes("a.txt"), m.left) << m.what;
    } else {
      EXPECT_FALSE(test::Exists("a.txt")) << m.what;
    }
    EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "changed") << m.what;
    // The ways that use a third name must leave nothing under it either when they refuse.
    EXPECT_FALSE(test::Exists(ScratchFileName)) << m.what;
    EXPECT_FALSE(SwapFailureText(result).empty());
    // The next round needs a new original. The result is ignored because the "deleted" entry has
    // already removed the file.
    unlink("a.txt");
  }
}

// The counterpart of the test above: the check must not refuse an untouched file. Linking or
// renaming the original during the swap can itself move its change time, and that must not be
// taken for another program's work.
TEST_P(SwapTest, OriginalAsItWasReadIsReplaced) {
  test::WriteBytes("a.txt", "original");
  test::WriteBytes("ZARN.$$$", "changed");
  platform::FileInfo as_read;
  ASSERT_EQ(platform::StatPath("a.txt", as_read), 0);
  SwapResult result = SwapHostPaths("a.txt", "ZARN.$$$", &as_read);
  EXPECT_TRUE(result.swapped) << SwapFailureText(result);
  EXPECT_EQ(test::ReadBytes("a.txt"), "changed");
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "original");
  EXPECT_FALSE(test::Exists(ScratchFileName));
}

// A rename acts on the link itself, so the swap has to find the file behind it first. Otherwise
// link.txt would become a regular file and real/a.txt would keep its old text.
TEST_P(SwapTest, LinkIsFollowedAndStaysALink) {
  ASSERT_EQ(mkdir("real", 0755), 0);
  test::WriteBytes("real/a.txt", "original");
  ASSERT_EQ(symlink("real/a.txt", "link.txt"), 0);
  test::WriteBytes("ZARN.$$$", "changed");
  SwapResult result = SwapDosPaths(".\\LINK.TXT", "ZARN.$$$");
  ASSERT_TRUE(result.swapped) << SwapFailureText(result);
  EXPECT_TRUE(test::IsSymlink("link.txt"));
  EXPECT_EQ(test::ReadBytes("real/a.txt"), "changed");
  EXPECT_EQ(test::ReadBytes("link.txt"), "changed");
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "original");
  EXPECT_FALSE(test::Exists(ScratchFileName));
}

TEST_P(SwapTest, ChangedFileKeepsTheOriginalsPermissionsAndOwner) {
  test::WriteBytes("a.txt", "original");
  // Giving a file away usually needs privileges. Without them the owner is not checked below, and
  // the mode still is.
  bool may_chown = chown("a.txt", 1234, 5678) == 0;
  ASSERT_EQ(chmod("a.txt", 0640), 0);
  test::WriteBytes("ZARN.$$$", "changed");
  // Differs from the original's 0640, so a swap that did not carry the mode over would show 0600.
  ASSERT_EQ(chmod("ZARN.$$$", 0600), 0);
  ASSERT_TRUE(SwapDosPaths("A.TXT", "ZARN.$$$").swapped);
  struct stat changed = test::StatOf("a.txt");
  EXPECT_EQ(test::ReadBytes("a.txt"), "changed");
  EXPECT_EQ(changed.st_mode & 07777, 0640u);
  if (may_chown) {
    EXPECT_EQ(changed.st_uid, 1234u);
    EXPECT_EQ(changed.st_gid, 5678u);
  }
}

// Replacing a name needs write permission on the directory, not on the file, so mode 0444 does not
// prevent the swap; it has to be carried over to the new file.
TEST_P(SwapTest, ReadOnlyOriginalStaysReadOnly) {
  test::WriteBytes("a.txt", "original");
  ASSERT_EQ(chmod("a.txt", 0444), 0);
  test::WriteBytes("ZARN.$$$", "changed");
  ASSERT_TRUE(SwapDosPaths("A.TXT", "ZARN.$$$").swapped);
  EXPECT_EQ(test::StatOf("a.txt").st_mode & 07777, 0444u);
  EXPECT_EQ(test::ReadBytes("a.txt"), "changed");
}

TEST_P(SwapTest, MissingOrUnusableFilesAreRefusedWithoutChange) {
  test::WriteBytes("ZARN.$$$", "changed");
  SwapResult missing = SwapDosPaths("MISSING.TXT", "ZARN.$$$");
  EXPECT_EQ(missing.failure, SwapFailure::kOriginalUnusable);
  EXPECT_EQ(missing.error, ENOENT);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  EXPECT_EQ(SwapDosPaths("DIR", "ZARN.$$$").failure, SwapFailure::kOriginalUnusable);
  test::WriteBytes("a.txt", "original");
  EXPECT_EQ(SwapDosPaths("A.TXT", "GONE.$$$").failure, SwapFailure::kChangedUnusable);
  // Both names lead to one file, which cannot replace itself; the failure is put down to the
  // changed file.
  EXPECT_EQ(SwapDosPaths("A.TXT", "A.TXT").failure, SwapFailure::kChangedUnusable);
  EXPECT_EQ(test::ReadBytes("a.txt"), "original");
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "changed");
  EXPECT_TRUE(test::Exists("dir"));
  EXPECT_FALSE(test::Exists(ScratchFileName));
  EXPECT_FALSE(SwapFailureText(missing).empty());
}

TEST_P(SwapTest, ChangedTextReadyIsTakenAsItIsAndStillLookedAt) {
  test::WriteBytes("a.txt", "original");
  ASSERT_EQ(chmod("a.txt", 0640), 0);
  test::WriteBytes("ZARN.$$$", "changed");
  ASSERT_EQ(chmod("ZARN.$$$", 0600), 0);
  platform::FileInfo as_read;
  ASSERT_EQ(platform::StatPath("a.txt", as_read), 0);
  // Whoever made it ready gave it the owner and mode it is to have.
  SwapResult result = SwapHostPaths("a.txt", "ZARN.$$$", &as_read, ChangedText::kReady);
  ASSERT_TRUE(result.swapped) << SwapFailureText(result);
  EXPECT_EQ(test::ReadBytes("a.txt"), "changed");
  // The mode stays the changed file's own 0600 rather than becoming the original's 0640, which is
  // where kReady differs from kToPrepare.
  EXPECT_EQ(test::StatOf("a.txt").st_mode & 07777, 0600u);

  // The swap has put another file under a.txt, so it is read afresh; the refusals below then
  // cannot come from an outdated reading.
  ASSERT_EQ(platform::StatPath("a.txt", as_read), 0);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  ASSERT_EQ(symlink("a.txt", "link"), 0);
  // Even a file declared ready is looked at: the original itself, a missing name, a directory and
  // a symbolic link are all refused.
  for (const char* changed : {"a.txt", "gone", "dir", "link"}) {
    EXPECT_EQ(SwapHostPaths("a.txt", changed, &as_read, ChangedText::kReady).failure,
              SwapFailure::kChangedUnusable)
        << changed;
  }
  EXPECT_EQ(test::ReadBytes("a.txt"), "changed");
  EXPECT_FALSE(test::Exists(ScratchFileName));
}

INSTANTIATE_TEST_SUITE_P(HostFlags, SwapTest,
                         ::testing::Values(SwapWay::kExchange, SwapWay::kLinkAndReplace,
                                           SwapWay::kThreeRenames),
                         [](const auto& test_info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, which end the test's full name, as in "/exchange". The switch
                           // has no default, so a compiler can warn of a SwapWay added without a
                           // name; the return after it serves the last way.
                           switch (test_info.param) {
                             case SwapWay::kExchange:
                               return "exchange";
                             case SwapWay::kLinkAndReplace:
                               return "link_and_replace";
                             case SwapWay::kThreeRenames:
                               break;
                           }
                           return "three_renames";
                         });

// A directory on another file system than the scratch directory's, or empty when there is none.
std::string OtherFileSystemBase(const std::string& here) {
  // The first candidate that is a directory, has another device number than here and can be
  // written to is taken. Write access matters because the tests make a scratch directory inside
  // it.
  for (const char* candidate : {"/dev/shm", "/run", "/tmp", "/var/tmp"}) {
    struct stat other;
    if (stat(candidate, &other) != 0 || !S_ISDIR(other.st_mode)) continue;
    if (other.st_dev == test::StatOf(here).st_dev) continue;
    if (access(candidate, W_OK) != 0) continue;
    return candidate;
  }
  return {};
}

// A rename cannot cross file systems, so the changed text has to be copied to the original's side
// and the copy renamed over the original.
TEST_P(SwapTest, OriginalOnAnotherFileSystemIsReplacedByACopy) {
  std::string base = OtherFileSystemBase(dir_.path());
  if (base.empty()) GTEST_SKIP() << "no second file system to swap across";
  test::ScratchDir other(base);
  ASSERT_TRUE(other.ok());
  std::string a = other / "a.txt";
  test::WriteBytes(a, "original");
  ASSERT_EQ(chmod(a.c_str(), 0604), 0);
  // Kept to tell a replacement from a rewrite in place, which would leave the inode number as it
  // was.
  ino_t before = test::StatOf(a).st_ino;
  test::WriteBytes("ZARN.$$$", "changed text");

  // The drive letter before an absolute host path makes it a DOS-style path that resolves to that
  // same file.
  SwapResult result = SwapDosPaths("C:" + a, "ZARN.$$$");
  ASSERT_TRUE(result.swapped) << SwapFailureText(result);
  EXPECT_EQ(test::ReadBytes(a), "changed text");
  EXPECT_EQ(test::StatOf(a).st_mode & 07777, 0604u);
  EXPECT_NE(test::StatOf(a).st_ino, before);  // a new file took its place in one step
  EXPECT_FALSE(test::Exists(other / ScratchFileName));
  EXPECT_FALSE(test::Exists(ScratchFileName));
  EXPECT_TRUE(test::Exists("ZARN.$$$"));
}

TEST_P(SwapTest, ScratchNameInTheWayOnAnotherFileSystemStaysAndTheCopyIsMadeAllTheSame) {
  std::string base = OtherFileSystemBase(dir_.path());
  if (base.empty()) GTEST_SKIP() << "no second file system to swap across";
  test::ScratchDir other(base);
  ASSERT_TRUE(other.ok());
  std::string a = other / "a.txt";
  test::WriteBytes(a, "original");
  test::WriteBytes(other / ScratchFileName, "left by a killed run");
  test::WriteBytes("ZARN.$$$", "changed text");
  SwapResult result = SwapDosPaths("C:" + a, "ZARN.$$$");
  ASSERT_TRUE(result.swapped) << SwapFailureText(result);
  EXPECT_EQ(test::ReadBytes(a), "changed text");
  EXPECT_EQ(test::ReadBytes(other / ScratchFileName), "left by a killed run");
  std::size_t entries = 0;
  // Counting the entries finds a forgotten copy whatever name it was given.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(other.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 2u);  // a.txt and the file in the way: no copy left over
}

// The link lies on the same file system as ZARN.$$$, but the file it leads to does not. The swap
// must go by the target's place, not the link's, to see that a copy is needed.
TEST_P(SwapTest, LinkToAnotherFileSystemChangesTheFileItLeadsTo) {
  std::string base = OtherFileSystemBase(dir_.path());
  if (base.empty()) GTEST_SKIP() << "no second file system to swap across";
  test::ScratchDir other(base);
  ASSERT_TRUE(other.ok());
  std::string a = other / "a.txt";
  test::WriteBytes(a, "original");
  ASSERT_EQ(symlink(a.c_str(), "link.txt"), 0);
  test::WriteBytes("ZARN.$$$", "changed");
  ASSERT_TRUE(SwapDosPaths("LINK.TXT", "ZARN.$$$").swapped);
  EXPECT_TRUE(test::IsSymlink("link.txt"));
  EXPECT_EQ(test::ReadBytes(a), "changed");
}

TEST_F(FileOperationsTest, FailedRenameIsUndoneSoNothingStaysUnderTheScratchName) {
  // Without an atomic exchange, A goes to the scratch name first; B then cannot follow into
  // A's place from another file system, and A must come back.
  std::string base = OtherFileSystemBase(dir_.path());
  if (base.empty()) GTEST_SKIP() << "no second file system";
  test::ScratchDir other(base);
  ASSERT_TRUE(other.ok());
  std::string b = other / "changed.$$$";
  test::WriteBytes(b, "changed");
  test::WriteBytes("a.txt", "original");
  // Covers both ways that do without the exchange, since each has its own steps to undo.
  for (bool hard_links : {true, false}) {
    platform::UseRenameFlags(false);
    platform::UseHardLinks(hard_links);
    SwapResult result = SwapDosPaths("A.TXT", "C:" + b);
    // This fixture does not restore the switches as SwapTest does, so they are set back here,
    // before any check.
    platform::UseRenameFlags(true);
    platform::UseHardLinks(true);
    EXPECT_FALSE(result.swapped);
    EXPECT_EQ(result.failure, SwapFailure::kRenameRefused);
    // EXDEV is the host's answer to a rename between file systems; it must reach the caller and
    // not be replaced by an error from the undoing.
    EXPECT_EQ(result.error, EXDEV);
    EXPECT_EQ(test::ReadBytes("a.txt"), "original");
    EXPECT_EQ(test::ReadBytes(b), "changed");
    EXPECT_FALSE(test::Exists(ScratchFileName));
  }
}

TEST(SwapFailureTextTest, NamesTheReason) {
  EXPECT_EQ(SwapFailureText({true, SwapFailure::kNone, 0}), "");
  EXPECT_NE(SwapFailureText({false, SwapFailure::kScratchInUse, EEXIST}).find(ScratchFileName),
            std::string::npos);
  // For a refused rename the text must also tell the system's reason, here the "denied" of EACCES.
  EXPECT_NE(SwapFailureText({false, SwapFailure::kRenameRefused, EACCES}).find("denied"),
            std::string::npos);
}

}  // namespace
}  // namespace support
