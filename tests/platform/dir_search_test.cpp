/*
 * Checks the DOS-style directory search: wildcard matching and attribute masks through plain
 * tables, then whole searches over host files in a scratch directory. A search starts with First,
 * FirstIn or FirstInOpen and goes on with Next while the status is 0, each step leaving its result
 * in entry(). The tests fix the byte order of names, a listing taken at the start, matching
 * without regard to case, and DOS status codes for failures.
 */
#include "platform/dir_search.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/test_dir.h"

namespace platform {
namespace {

// Name and extension are matched apart, split at the last dot: X.TAR.* against x.tar.gz compares
// X.TAR with x.tar and * with gz. A name without a dot has an empty extension, which * and a run
// of ? accept, while a ? inside a name needs a character, so N?TES misses ntes. Long names count
// in full: CONFIG_PRODUCTION and config_preview share their first eight characters and still
// differ.
TEST(DosWildMatchTest, Patterns) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "notes.txt", true},
      {"*.*", "README", true},
      {"*.*", ".profile", true},
      {"*.TXT", "notes.txt", true},
      {"*.TXT", "notes.v2.txt", true},  // the extension follows the last "."
      {"*.TXT", "notes.txt.bak", false},
      {"*.GZ", "x.tar.gz", true},
      {"X.TAR.*", "x.tar.gz", true},
      {"*", "README", true},
      {"*", "notes.txt", false},  // no "." in the pattern: only names without one
      {"*.", "README", true},
      {"NOTES.TXT", "Notes.Txt", true},
      {"N?TES.TXT", "notes.txt", true},
      {"N?TES.TXT", "ntes.txt", false},
      {"READ.???", "read", true},
      {"READ.???", "read.me", true},
      {"READ.???", "read.text", false},
      {"A*C", "abcxc", true},
      {"A*C", "abcx", false},
      {"CONFIG_PRODUCTION.YML", "config_preview.yml", false},
      {"CONFIG_PRO*.YML", "config_production.yml", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosWildMatch(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
  }
}

// Hidden, system and directory each need their own bit in the mask, so a hidden directory is
// refused when only the directory bit is given. Read-only or archive alone does not bar an entry.
// 0x2F lacks the directory's 0x10; 0x3F adds it.
TEST(AttributesAllowedTest, OrdinaryEntriesAlwaysOthersWhenAskedFor) {
  struct Case {
    std::uint8_t attributes;
    std::uint8_t mask;
    bool allowed;
  } cases[] = {
      {0x00, 0x00, true},
      {kAttrReadOnly, 0x00, true},
      {kAttrArchive, 0x00, true},
      {kAttrHidden, 0x00, false},
      {kAttrHidden, kAttrHidden, true},
      {kAttrSystem, 0x2F, true},
      {kAttrDirectory, 0x2F, false},
      {kAttrDirectory | kAttrHidden, kAttrDirectory, false},
      {kAttrDirectory | kAttrHidden, 0x3F, true},
  };
  for (const Case& c : cases) {
    // Without the casts a std::uint8_t would be streamed as a character, not a number.
    EXPECT_EQ(AttributesAllowed(c.attributes, c.mask), c.allowed)
        << int(c.attributes) << " / " << int(c.mask);
  }
}

class DirSearchTest : public test::InScratchDir {
 protected:
  // Requires the search to end with kDosNoMoreFiles, so a path that could not be searched does not
  // pass for an empty listing.
  std::vector<std::string> Names(std::string_view pattern, std::uint8_t mask = 0x3F) {
    std::vector<std::string> names;
    DirSearch search;
    for (int status = search.First(pattern, mask); status == 0; status = search.Next()) {
      names.push_back(search.entry().name);
    }
    EXPECT_EQ(search.status(), kDosNoMoreFiles);
    return names;
  }

  DirEntry Entry(std::string_view pattern, std::uint8_t mask = 0x3F) {
    DirSearch search;
    EXPECT_EQ(search.First(pattern, mask), 0) << pattern;
    return search.entry();
  }
};

// Names are ordered by their bytes, not by numeric value or alphabet: "10" comes before "9", and
// capitals before "_" before small letters.
TEST_F(DirSearchTest, EntriesComeInByteOrderOfNames) {
  for (const char* name : {"b", "B", "a.txt", "_x", "Z", "10", "9"}) test::WriteBytes(name, "");
  EXPECT_EQ(Names("*.*"), (std::vector<std::string>{"10", "9", "B", "Z", "_x", "a.txt", "b"}));
  EXPECT_EQ(Names(".\\*.TXT"), (std::vector<std::string>{"a.txt"}));
}

TEST_F(DirSearchTest, DotAndDotDotAreNotEntries) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  EXPECT_EQ(Names("SUB\\*.*"), std::vector<std::string>{});
  EXPECT_EQ(Names("*.*"), std::vector<std::string>{"sub"});
}

// The names are fixed at First, but each is checked again at its turn: a3 and a4 are gone by then
// and are skipped, while a0, a9, a35 and a6 were not in the listing. That leaves a2 and a5.
TEST_F(DirSearchTest, ListingIsTakenWhenTheSearchStarts) {
  for (const char* name : {"a1", "a2", "a3", "a4", "a5"}) test::WriteBytes(name, "");
  DirSearch search;
  ASSERT_EQ(search.First("*.*", 0x3F), 0);
  EXPECT_EQ(search.entry().name, "a1");
  test::WriteBytes("a0", "");         // created before the position
  test::WriteBytes("a9", "");         // created after it
  ASSERT_EQ(rename("a3", "a35"), 0);  // renamed: the old name is gone, the new one unseen
  ASSERT_EQ(unlink("a4"), 0);         // deleted before its turn
  ASSERT_EQ(rename("a1", "a6"), 0);   // an entry already returned, renamed further on
  std::vector<std::string> rest;
  while (search.Next() == 0) rest.push_back(search.entry().name);
  EXPECT_EQ(rest, (std::vector<std::string>{"a2", "a5"}));
}

TEST_F(DirSearchTest, AttributesFromTheHostFile) {
  test::WriteBytes("plain", "12345");
  test::WriteBytes("locked", "x");
  ASSERT_EQ(chmod("locked", 0444), 0);  // read-only for root as well
  test::WriteBytes(".hidden", "x");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(symlink("plain", "to_plain"), 0);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  ASSERT_EQ(mkdir("frozen", 0555), 0);
  ASSERT_EQ(mkdir(".git", 0755), 0);
  ASSERT_EQ(symlink("dir", "to_dir"), 0);

  struct Case {
    const char* name;
    std::uint8_t attributes;
  } cases[] = {
      {"plain", 0},
      {"locked", kAttrReadOnly},
      {".hidden", kAttrHidden},
      {"fifo", kAttrSystem},
      {"dangling", kAttrSystem},
      {"to_plain", 0},
      {"dir", kAttrDirectory},
      {"frozen", kAttrDirectory | kAttrReadOnly},
      {".git", kAttrDirectory | kAttrHidden},
      {"to_dir", kAttrDirectory},
  };
  for (const Case& c : cases) EXPECT_EQ(Entry(c.name).attributes, c.attributes) << c.name;

  // The identity shows that the link was followed: the size would be 5 for the link itself too,
  // since its text "plain" has five characters.
  DirEntry link = Entry("TO_PLAIN");
  DirEntry target = Entry("PLAIN");
  EXPECT_EQ(link.size, 5u);
  EXPECT_EQ(link.identity, target.identity);
  EXPECT_EQ(target.identity.inode, test::StatOf("plain").st_ino);
  EXPECT_EQ(Entry("DIR").size, 0u);
}

// A mask adds kinds of entry to the ordinary ones and does not narrow the result to them: 0x10
// gives dir and also file and locked.
TEST_F(DirSearchTest, MaskDecidesWhichEntriesComeBack) {
  test::WriteBytes("file", "");
  test::WriteBytes("locked", "");
  ASSERT_EQ(chmod("locked", 0444), 0);
  test::WriteBytes(".hidden", "");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  ASSERT_EQ(mkdir("dir", 0755), 0);
  EXPECT_EQ(Names("*.*", 0x00), (std::vector<std::string>{"file", "locked"}));
  EXPECT_EQ(Names("*.*", 0x2F), (std::vector<std::string>{".hidden", "fifo", "file", "locked"}));
  EXPECT_EQ(Names("*.*", 0x10), (std::vector<std::string>{"dir", "file", "locked"}));
  EXPECT_EQ(Names("*.*", 0x3F),
            (std::vector<std::string>{".hidden", "dir", "fifo", "file", "locked"}));
}

// An exact spelling wins over the others. "notes.TXT" has none among the three files, and the
// answer is NOTES.TXT, the first of them in byte order.
TEST_F(DirSearchTest, NameWithoutWildcardsFindsTheOneItStandsFor) {
  test::WriteBytes("notes.txt", "lower");
  EXPECT_EQ(Names(".\\NOTES.TXT"), std::vector<std::string>{"notes.txt"});
  test::WriteBytes("NOTES.TXT", "upper");
  test::WriteBytes("Notes.txt", "mixed");
  EXPECT_EQ(Names("Notes.txt"), std::vector<std::string>{"Notes.txt"});
  EXPECT_EQ(Names("notes.TXT"), std::vector<std::string>{"NOTES.TXT"});
}

TEST_F(DirSearchTest, DirectoryPartIsResolvedCaseInsensitively) {
  ASSERT_EQ(mkdir("Docs", 0755), 0);
  test::WriteBytes("Docs/a.txt", "");
  EXPECT_EQ(Names(".\\DOCS\\*.*"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(Names("C:DOCS\\*.TXT"), std::vector<std::string>{"a.txt"});
}

// One search object is started again after each failure, so host_error must be set anew: ENOENT
// for the missing directory, then 0 when simply nothing matched. A file standing where a directory
// is needed also gives kDosPathNotFound, and Next after a failed start reports the end.
TEST_F(DirSearchTest, FailuresGiveDosStatus) {
  DirSearch search;
  EXPECT_EQ(search.First(".\\MISSING\\*.*", 0x3F), kDosPathNotFound);
  EXPECT_EQ(search.host_error(), ENOENT);
  EXPECT_EQ(search.First("*.NONE", 0x3F), kDosNoMoreFiles);
  EXPECT_EQ(search.host_error(), 0);
  test::WriteBytes("file", "");
  EXPECT_EQ(search.First("FILE\\*.*", 0x3F), kDosPathNotFound);
  EXPECT_EQ(search.Next(), kDosNoMoreFiles);
}

TEST_F(DirSearchTest, SearchesWithDifferentRecordsAreIndependent) {
  ASSERT_EQ(mkdir("one", 0755), 0);
  ASSERT_EQ(mkdir("two", 0755), 0);
  for (const char* name : {"one/a", "one/b", "two/c", "two/d"}) test::WriteBytes(name, "");
  std::vector<std::string> seen;
  DirSearch outer;
  // Mask 0x10 brings back the two directories; each is searched to its end inside the loop, which
  // must not disturb the outer position.
  for (int status = outer.First("*.*", 0x10); status == 0; status = outer.Next()) {
    DirSearch inner;
    std::string pattern = outer.entry().name + "\\*.*";
    for (int inner_status = inner.First(pattern, 0); inner_status == 0;
         inner_status = inner.Next()) {
      seen.push_back(outer.entry().name + "/" + inner.entry().name);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"one/a", "one/b", "two/c", "two/d"}));
}

// 5 shifted left by 30 is 5368709120, more than 32 bits can hold; a size cut to 32 bits would read
// as 1073741824.
TEST_F(DirSearchTest, SizeBeyondFourGigabytes) {
  int fd = open("big", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  constexpr off_t kFiveGigabytes = off_t{5} << 30;
  ASSERT_EQ(ftruncate(fd, kFiveGigabytes), 0);  // sparse
  close(fd);
  EXPECT_EQ(Entry("BIG").size, static_cast<std::uint64_t>(kFiveGigabytes));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// With deferral a regular file comes back by name alone, so gone.txt is still returned after its
// removal, and only LookAtEntry finds it missing. The test leans on byte order: file.txt has its
// turn before gone.txt, which is removed at that moment.
TEST_F(DirSearchTest, DeferredRegularFilesAreLookedAtOnlyWhenAsked) {
  test::WriteBytes("file.txt", "12345");
  test::WriteBytes(".hidden", "");
  test::WriteBytes("gone.txt", "");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(symlink("file.txt", "link.txt"), 0);
  DirSearch search;
  search.DeferRegularFiles(true);
  std::vector<std::string> unexamined;
  std::vector<std::string> examined;
  for (int status = search.FirstIn(".", "*.*", 0x3F); status == 0; status = search.Next()) {
    const DirEntry& entry = search.entry();
    (entry.examined ? examined : unexamined).push_back(entry.name);
    if (entry.name == ".hidden") {
      EXPECT_EQ(entry.attributes, kAttrHidden);
    }
    if (entry.name == "file.txt") {
      ASSERT_EQ(unlink("gone.txt"), 0);
      DirEntry looked;
      ASSERT_TRUE(LookAtEntry(search.directory_fd(), entry.name, 0x3F, looked));
      EXPECT_EQ(looked.size, 5u);
      EXPECT_TRUE(looked.examined);
    }
    if (entry.name == "gone.txt") {
      DirEntry looked;
      EXPECT_FALSE(LookAtEntry(search.directory_fd(), entry.name, 0x3F, looked));
    }
  }
  // Directories and links are looked at as before.
  EXPECT_EQ(examined, (std::vector<std::string>{"link.txt", "sub"}));
  EXPECT_EQ(unexamined, (std::vector<std::string>{".hidden", "file.txt", "gone.txt"}));
}

TEST_F(DirSearchTest, ASubdirectoryIsSearchedFromItsParentsSearch) {
  ASSERT_EQ(mkdir("outer", 0755), 0);
  ASSERT_EQ(mkdir("outer/sub", 0755), 0);
  test::WriteBytes("outer/sub/inner.txt", "");
  DirSearch parent;
  ASSERT_EQ(parent.FirstIn("outer", "*.*", 0x3F), 0);
  ASSERT_EQ(parent.entry().name, "sub");
  // The path from the current directory no longer leads there; the parent's search still does.
  ASSERT_EQ(rename("outer", "renamed"), 0);
  SharedDir sub;
  ASSERT_EQ(OpenDirectoryAt(parent.directory_fd(), "sub", sub), 0);
  DirSearch child;
  ASSERT_EQ(child.FirstInOpen(sub, "*.*", 0x3F), 0);
  EXPECT_EQ(child.entry().name, "inner.txt");
}

}  // namespace
}  // namespace platform
