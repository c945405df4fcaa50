/*
 * Checks how a path is cut into directory, name and extension by two routines that differ in what
 * separates. SplitPath ends the directory at the last backslash, slash or drive colon, while
 * SplitFileName keeps a backslash or colon inside the name.
 */
#include "support/split_path.h"

#include <gtest/gtest.h>

namespace support {
namespace {

// In each row the three parts joined in order give the path again, so a split neither drops nor
// adds a character.
struct Case {
  std::string_view path;
  std::string_view directory;
  std::string_view name;
  std::string_view extension;
};

TEST(SplitPathTest, DirectoryNameAndLastExtension) {
  // A dot starts an extension only if it comes after the last separator and after some character
  // other than a dot. So "C:\SUB.DIR\FILE" has no extension, "..tar" is all name, and
  // ".config.yml" splits at its second dot.
  const Case cases[] = {
      {"NOTES.TXT", "", "NOTES", ".TXT"},
      {".\\NOTES.TXT", ".\\", "NOTES", ".TXT"},
      {"C:\\DOCS\\A.TXT", "C:\\DOCS\\", "A", ".TXT"},
      {"C:A.TXT", "C:", "A", ".TXT"},
      {"docs/sub/a.txt", "docs/sub/", "a", ".txt"},
      {"a\\b/c", "a\\b/", "c", ""},
      {"C:\\DOCS\\", "C:\\DOCS\\", "", ""},
      {"", "", "", ""},
      {"README", "", "README", ""},
      {"READ.", "", "READ", "."},
      // Long host names: the extension follows the last dot, nothing is cut.
      {"x.tar.gz", "", "x.tar", ".gz"},
      {"notes.v2.txt", "", "notes.v2", ".txt"},
      {"config_production.yml", "", "config_production", ".yml"},
      {"a.verylongextension", "", "a", ".verylongextension"},
      {"C:\\SUB.DIR\\FILE", "C:\\SUB.DIR\\", "FILE", ""},
      // Leading dots belong to the name.
      {".profile", "", ".profile", ""},
      {"dir/.profile", "dir/", ".profile", ""},
      {".config.yml", "", ".config", ".yml"},
      {"..", "", "..", ""},
      {"..tar", "", "..tar", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

TEST(SplitFileNameTest, BackslashAndColonArePartOfAHostName) {
  const Case cases[] = {
      {"a:b.txt", "", "a:b", ".txt"},
      {"x\\y.tar.gz", "", "x\\y.tar", ".gz"},
      {".hidden", "", ".hidden", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PathParts parts = SplitFileName(c.path);
    EXPECT_EQ(parts.directory, c.directory);
    EXPECT_EQ(parts.name, c.name);
    EXPECT_EQ(parts.extension, c.extension);
  }
}

}  // namespace
}  // namespace support
