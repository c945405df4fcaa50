/*
 * Runs the text-file, rename, erase and directory-search routines on real files in a scratch
 * directory, passing names in DOS form and checking the outcome through the host's own view of the
 * files. A text is opened, read line by line with each line's end reported apart, and closed;
 * writing mirrors this. Failures show in the return values and in FileResult, which the tests read
 * right after the call concerned. The heap is reset around each test because the copy helper takes
 * its read buffer from it.
 */
#include "support/runtime_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/heap_arena.h"
#include "platform/test_dir.h"
#include "support/runtime_heap.h"

namespace support {
namespace {

class RuntimeFilesTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    InScratchDir::SetUp();
    platform::ResetHeap();
  }
  void TearDown() override {
    platform::ResetHeap();
    InScratchDir::TearDown();
  }

  // Copies a text as the engine does: line by line with each line's own end, then the rest.
  bool CopyText(std::string_view from, std::string_view to, std::uint16_t buffer_size) {
    void* buffer = AllocBlock(buffer_size);
    EXPECT_NE(buffer, nullptr);
    TextFile in;
    TextFile out;
    EXPECT_TRUE(CreateText(out, to));
    EXPECT_TRUE(OpenTextForReading(in, from, static_cast<char*>(buffer), buffer_size));
    std::string line;
    LineEnd end;
    // ReadLine gives the text without its end and names the end separately, so writing both back
    // reproduces mixed line ends byte for byte.
    while (!AtEndOfText(in)) {
      EXPECT_TRUE(ReadLine(in, line, end));
      WriteText(out, line);
      WriteLineEnd(out, end);
    }
    // Bytes may still follow the place where AtEndOfText turned true; without this step the copy
    // would lose them.
    bool ok = CopyRemainder(in, out);
    // CloseText stands to the left of && so that both files are closed even when an earlier step
    // failed.
    ok = CloseText(in) && ok;
    ok = CloseText(out) && ok;
    // The buffer goes back only after the input is closed, since the input reads through it, and
    // with the same size it was taken with.
    ReleaseBlock(buffer, buffer_size);
    return ok;
  }
};

TEST_F(RuntimeFilesTest, CopyLineByLineGivesBackTheOriginalBytes) {
  // The literal is split after \x1A because the "a" that follows would otherwise be read as
  // another hex digit.
  std::string text = "dos\r\nunix\nmac\rmixed\r\n\r\n" + std::string(5000, 'L') +
                     "\nno end\x1A"
                     "after the Ctrl-Z\r\n\x1A\x1A";
  test::WriteBytes("notes.txt", text);
  // The two small buffers are far shorter than the 5000-byte line, so it has to span many refills;
  // 16384 holds the whole text at once.
  for (std::uint16_t size : {16, 32, 16384}) {
    ASSERT_TRUE(CopyText(".\\NOTES.TXT", "ZARN.$$$", size));
    EXPECT_EQ(test::ReadBytes("ZARN.$$$"), text) << "buffer " << size;
  }
}

// The last line has no end of its own and is still delivered, marked kNone; only the fifth
// ReadLine returns false. The file "t" is opened as "T", so lookup ignores case.
TEST_F(RuntimeFilesTest, LinesAndTheirEnds) {
  test::WriteBytes("t", "a\r\nb\nc\rd");
  TextFile in;
  char buffer[16];
  ASSERT_TRUE(OpenTextForReading(in, "T", buffer, sizeof buffer));
  std::vector<std::pair<std::string, LineEnd>> lines;
  std::string line;
  LineEnd end;
  while (ReadLine(in, line, end)) lines.emplace_back(line, end);
  EXPECT_EQ(
      lines,
      (std::vector<std::pair<std::string, LineEnd>>{
          {"a", LineEnd::kCrLf}, {"b", LineEnd::kLf}, {"c", LineEnd::kCr}, {"d", LineEnd::kNone}}));
  EXPECT_TRUE(AtEndOfText(in));
  EXPECT_TRUE(CloseText(in));
}

TEST_F(RuntimeFilesTest, ReportLinesEndWithCrLf) {
  TextFile report;
  ASSERT_TRUE(CreateText(report, "ZARN.RPT"));
  WriteText(report, "File: ");
  WriteChar(report, 'A');
  EndLine(report);
  // With no text written since the last line end, this adds an empty line, again as CR LF.
  EndLine(report);
  ASSERT_TRUE(CloseText(report));
  EXPECT_EQ(FileResult(), 0);
  EXPECT_EQ(test::ReadBytes("ZARN.RPT"), "File: A\r\n\r\n");
}

TEST_F(RuntimeFilesTest, CreateReplacesALinkInsteadOfWritingThroughIt) {
  test::WriteBytes("target", "untouched");
  ASSERT_EQ(symlink("target", "ZARN.$$$"), 0);
  TextFile temp;
  // Opening the name for writing in the ordinary way would follow the link and empty "target";
  // CreateText must put a new regular file in the link's place.
  ASSERT_TRUE(CreateText(temp, "ZARN.$$$"));
  WriteText(temp, "own");
  ASSERT_TRUE(CloseText(temp));
  EXPECT_FALSE(test::IsSymlink("ZARN.$$$"));
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "own");
  EXPECT_EQ(test::ReadBytes("target"), "untouched");
}

TEST_F(RuntimeFilesTest, FailedOperationDoesNotSpoilTheNext) {
  TextFile in;
  char buffer[16];
  EXPECT_FALSE(OpenTextForReading(in, "MISSING.TXT", buffer, sizeof buffer));
  EXPECT_EQ(FileResult(), ENOENT);
  // Closing a file that never opened also reports failure, yet the next successful open must bring
  // FileResult back to 0.
  EXPECT_FALSE(CloseText(in));
  test::WriteBytes("there.txt", "x");
  EXPECT_TRUE(OpenTextForReading(in, "THERE.TXT", buffer, sizeof buffer));
  EXPECT_EQ(FileResult(), 0);
  EXPECT_TRUE(CloseText(in));
}

TEST_F(RuntimeFilesTest, WriteFailureMakesCloseFail) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A write past the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

  TextFile temp;
  bool created = CreateText(temp, "ZARN.$$$");
  // Five times the limit of 1000 bytes. Nothing is checked here: a failed write is remembered and
  // comes out when the file is closed.
  WriteText(temp, std::string(5000, 'x'));
  bool closed = CloseText(temp);
  int result = FileResult();

  // The limit and the signal handler are put back before the expectations run, so a failing one
  // cannot leave them in force for later tests.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(created);
  EXPECT_FALSE(closed);
  EXPECT_EQ(result, EFBIG);
}

TEST_F(RuntimeFilesTest, RenameNeverReplaces) {
  test::WriteBytes("a.txt", "A");
  test::WriteBytes("b.txt", "B");
  // The host's plain rename would silently replace b.txt, so the refusal has to come from
  // RenameFile.
  EXPECT_FALSE(RenameFile("A.TXT", "B.TXT"));
  EXPECT_EQ(FileResult(), EEXIST);
  EXPECT_EQ(test::ReadBytes("a.txt"), "A");
  EXPECT_EQ(test::ReadBytes("b.txt"), "B");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  // The existing directory is found without regard to case, while the new name is created just as
  // it is spelled.
  EXPECT_TRUE(RenameFile("A.TXT", "SUB\\NEW.TXT"));
  EXPECT_EQ(test::ReadBytes("sub/NEW.TXT"), "A");
}

TEST_F(RuntimeFilesTest, EraseTakesFilesOnly) {
  ASSERT_EQ(mkdir("dir", 0755), 0);
  EXPECT_FALSE(EraseFile("DIR"));
  EXPECT_TRUE(test::Exists("dir"));
  test::WriteBytes("locked", "");
  // On the host, deleting a file depends on the rights of its directory, not on the file's own
  // mode, so EraseFile itself has to refuse a read-only file.
  ASSERT_EQ(chmod("locked", 0444), 0);
  EXPECT_FALSE(EraseFile("LOCKED"));
  EXPECT_EQ(FileResult(), EACCES);
  EXPECT_TRUE(test::Exists("locked"));
  test::WriteBytes("target", "t");
  ASSERT_EQ(symlink("target", "link"), 0);
  // Erasing a link removes the link alone; the file it points to keeps its contents.
  EXPECT_TRUE(EraseFile("LINK"));
  EXPECT_EQ(test::ReadBytes("target"), "t");
  test::WriteBytes("f.txt", "");
  EXPECT_TRUE(EraseFile(".\\F.TXT"));
  EXPECT_FALSE(test::Exists("f.txt"));
}

TEST_F(RuntimeFilesTest, NestedSearchesWithTheirOwnRecords) {
  ASSERT_EQ(mkdir("one", 0755), 0);
  ASSERT_EQ(mkdir("two", 0755), 0);
  test::WriteBytes("one/a", "12");
  test::WriteBytes("two/b", "345");
  std::vector<std::string> seen;
  SearchRec outer;
  // The inner search runs between two steps of the outer one, so each search must keep its
  // position in its own record. The expected list also rules out "." and ".." entries and needs
  // "one" to come before "two".
  for (int status = FindFirstEntry(".\\*.*", 0x3F, outer); status == 0;
       status = FindNextEntry(outer)) {
    ASSERT_EQ(outer.attr, platform::kAttrDirectory);
    SearchRec inner;
    for (int inner_status = FindFirstEntry(".\\" + outer.name + "\\*.*", 0x3F, inner);
         inner_status == 0; inner_status = FindNextEntry(inner)) {
      seen.push_back(outer.name + "/" + inner.name + ":" + std::to_string(inner.size));
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one/a:2", "two/b:3"}));
  SearchRec missing;
  EXPECT_EQ(FindFirstEntry(".\\NONE\\*.*", 0x3F, missing), platform::kDosPathNotFound);
}

TEST_F(RuntimeFilesTest, OpenFileAndItsEntryShareAnIdentity) {
  TextFile temp;
  ASSERT_TRUE(CreateText(temp, "ZARN.$$$"));
  FileIdentity of_file;
  ASSERT_TRUE(TextFileIdentity(temp, of_file));
  SearchRec rec;
  // The temporary file is the directory's only entry, so the first one found must be it, even
  // though the file is still open.
  ASSERT_EQ(FindFirstEntry("*.*", 0x3F, rec), 0);
  EXPECT_EQ(rec.identity, of_file);
  FileIdentity of_name;
  ASSERT_TRUE(IdentityOfName("zarn.$$$", of_name));
  EXPECT_EQ(of_name, of_file);
  EXPECT_TRUE(CloseText(temp));
}

}  // namespace
}  // namespace support
