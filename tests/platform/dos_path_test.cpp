/*
 * Checks how DOS paths become host paths. HostPathSyntax rewrites only the text, while
 * ResolveHostPath also looks on disk for names that differ in case. The lookups run in a scratch
 * directory, so the files a test writes there decide the result.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/test_dir.h"

namespace platform {
namespace {

// A drive followed by a separator leads to the root, and one without it to a relative path, so
// C:\DOCS\A.TXT and C:DOCS\A.TXT give different results.
TEST(HostPathSyntaxTest, SeparatorsAndDrives) {
  struct Case {
    const char* dos;
    const char* host;
  } cases[] = {
      {".\\NOTES.TXT", "./NOTES.TXT"},
      {"C:\\DOCS\\A.TXT", "/DOCS/A.TXT"},
      {"C:\\", "/"},
      {"c:/", "/"},
      {"C:", "."},
      {"C:DOCS\\A.TXT", "DOCS/A.TXT"},
      {"\\", "/"},
      {"DOCS/SUB\\A.TXT", "DOCS/SUB/A.TXT"},
      {"", ""},
      {"1:\\A", "1:/A"},  // not a drive
  };
  for (const Case& c : cases) EXPECT_EQ(HostPathSyntax(c.dos), c.host) << c.dos;
}

TEST(SameNameIgnoringCaseTest, OnlyAsciiLettersFold) {
  EXPECT_TRUE(SameNameIgnoringCase("notes.txt", "NOTES.TXT"));
  EXPECT_TRUE(SameNameIgnoringCase("a_1", "A_1"));
  EXPECT_FALSE(SameNameIgnoringCase("notes.txt", "NOTES.TX"));
  EXPECT_FALSE(SameNameIgnoringCase("\xe4", "\xc4"));  // bytes above 7Fh compare exactly
  // These two are 32 apart, just like 'A' and 'a', so folding by that bit alone would match them.
  EXPECT_FALSE(SameNameIgnoringCase("[", "{"));
}

class ResolveHostPathTest : public test::InScratchDir {};

TEST_F(ResolveHostPathTest, UpperCasedNameFindsTheHostsSpelling) {
  test::WriteBytes("notes.txt", "x");
  EXPECT_EQ(ResolveHostPath(".\\NOTES.TXT"), "./notes.txt");
  EXPECT_EQ(ResolveHostPath("NOTES.TXT"), "notes.txt");
}

TEST_F(ResolveHostPathTest, AnOwnNameIsNeverResolvedToAUsersCaseVariant) {
  test::WriteBytes("zarn.rpt", "the user's");
  test::WriteBytes("Keep.Txt", "the user's");
  KeepExactSpelling("ZARN.RPT");
  // The repeat must change nothing.
  KeepExactSpelling("ZARN.RPT");
  EXPECT_EQ(ResolveHostPath("ZARN.RPT"), "ZARN.RPT");
  EXPECT_EQ(ResolveHostPath("KEEP.TXT"), "Keep.Txt");  // any other name still is
}

TEST_F(ResolveHostPathTest, EveryComponentIsResolved) {
  ASSERT_EQ(mkdir("Docs", 0755), 0);
  ASSERT_EQ(mkdir("Docs/sub", 0755), 0);
  test::WriteBytes("Docs/sub/Read.Me", "x");
  EXPECT_EQ(ResolveHostPath(".\\DOCS\\SUB\\READ.ME"), "./Docs/sub/Read.Me");
  EXPECT_EQ(ResolveHostPath("DOCS\\SUB\\"), "Docs/sub/");
}

TEST_F(ResolveHostPathTest, ExactSpellingWinsElseFirstInByteOrder) {
  test::WriteBytes("notes.txt", "lower");
  test::WriteBytes("Notes.txt", "mixed");
  test::WriteBytes("NOTES.TXT", "upper");
  EXPECT_EQ(ResolveHostPath("Notes.txt"), "Notes.txt");
  EXPECT_EQ(ResolveHostPath("notes.txt"), "notes.txt");
  EXPECT_EQ(ResolveHostPath("nOTES.TXT"), "NOTES.TXT");  // "NOTES.TXT" < "Notes.txt" < "notes.txt"
}

TEST_F(ResolveHostPathTest, MissingNamesAreKeptAsWritten) {
  ASSERT_EQ(mkdir("docs", 0755), 0);
  // The directory is found and takes its host spelling; the file is not, and keeps its upper case.
  EXPECT_EQ(ResolveHostPath("DOCS\\NEW.TXT"), "docs/NEW.TXT");
  EXPECT_EQ(ResolveHostPath("NOPE\\DOCS\\X"), "NOPE/DOCS/X");
  EXPECT_EQ(ResolveHostPath("ZARN.$$$"), "ZARN.$$$");
}

TEST_F(ResolveHostPathTest, DanglingLinkCountsAsAnExistingName) {
  // The target does not exist, so a lookup that follows links would miss this name.
  ASSERT_EQ(symlink("nowhere", "Link"), 0);
  EXPECT_EQ(ResolveHostPath("LINK"), "Link");
}

TEST_F(ResolveHostPathTest, AbsoluteUpperCasedPathFromTheRoot) {
  test::WriteBytes("data.txt", "x");
  // A scratch path such as /tmp/x becomes C:\TMP\X\DATA.TXT, so each component from the root down
  // has to be matched without regard to case.
  std::string upper = "C:" + dir_.path() + "\\DATA.TXT";
  for (char& ch : upper) {
    if (ch == '/') ch = '\\';
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  EXPECT_EQ(ResolveHostPath(upper), dir_.path() + "/data.txt");
}

TEST_F(ResolveHostPathTest, LongPathsAreNeverCut) {
  // Three levels give a path of 1 + 3 * 201 + 6 = 610 characters, while each name stays below the
  // usual limit of 255.
  std::string name(200, 'a');
  std::string dos = ".";
  std::string host = ".";
  for (int level = 0; level < 3; ++level) {
    host += "/" + name;
    ASSERT_EQ(mkdir(host.c_str(), 0755), 0);
    dos += "\\" + std::string(200, 'A');
  }
  test::WriteBytes(host + "/f.txt", "x");
  EXPECT_EQ(ResolveHostPath(dos + "\\F.TXT"), host + "/f.txt");
}

}  // namespace
}  // namespace platform
