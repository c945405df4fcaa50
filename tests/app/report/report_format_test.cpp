/*
 * Pins byte for byte what AppendReportHeader and AppendReportEntry add to the end of a string. A
 * header is a path and an empty line; an entry is the old line behind its number, the new line
 * behind blanks, and an empty line, with CR LF throughout. The two share nothing but that string,
 * so the order of the calls is the order of the report.
 */
#include "app/report/report_format.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(ReportFormat, TwoChangesInOneLineGiveTwoEntries) {
  std::string out;
  AppendReportHeader(out, ".\\NOTES.TXT");
  AppendReportEntry(out, 3, "a cat, a cat", "a dog, a cat");
  AppendReportEntry(out, 3, "a dog, a cat", "a dog, a dog");
  EXPECT_EQ(out,
            ".\\NOTES.TXT\r\n"
            "\r\n"
            "     3:a cat, a cat\r\n"
            "      :a dog, a cat\r\n"
            "\r\n"
            "     3:a dog, a cat\r\n"
            "      :a dog, a dog\r\n"
            "\r\n");
}

TEST(ReportFormat, EntriesOfTwoFilesAndAnEmptyReplacement) {
  std::string out;
  AppendReportHeader(out, "DOCS\\A.TXT");
  AppendReportEntry(out, 9, "nine cat", "nine ");
  AppendReportEntry(out, 12, "cat twelve", " twelve");
  AppendReportHeader(out, "DOCS\\B.TXT");
  AppendReportEntry(out, 123456, "", "");
  EXPECT_EQ(out,
            "DOCS\\A.TXT\r\n\r\n"
            "     9:nine cat\r\n"
            "      :nine \r\n\r\n"
            "    12:cat twelve\r\n"
            "      : twelve\r\n\r\n"
            "DOCS\\B.TXT\r\n\r\n"
            "123456:\r\n"
            "      :\r\n\r\n");
}

// The number is padded to six columns and grows beyond them: 3 gets five blanks, 1234567 none,
// while the second line keeps its six. 12345678901 does not fit in 32 bits, so narrowing the line
// number would show here.
TEST(ReportFormat, NumbersOfMoreThanSixDigitsAreNotCut) {
  std::string out;
  AppendReportEntry(out, 1234567, "x", "y");
  EXPECT_EQ(out, "1234567:x\r\n      :y\r\n\r\n");
  std::string big;
  AppendReportEntry(big, 12345678901ULL, "x", "y");
  EXPECT_EQ(big.substr(0, 12), "12345678901:");
}

TEST(ReportFormat, LinesAreCopiedByteForByte) {
  std::string before(300, 'b');
  before += "\x01\xFF\t";
  std::string out;
  AppendReportEntry(out, 1, before, "after");
  EXPECT_EQ(out, "     1:" + before + "\r\n      :after\r\n\r\n");
}

TEST(ReportFormat, ANameCanNeitherForgeAnEntryNorReachTheTerminal) {
  struct Case {
    const char* what;
    std::string path;
    std::string header;
  };
  // The NUL case passes its length, 13, because a string built from the bare literal would end at
  // the NUL.
  const Case cases[] = {
      {"CR LF and a forged entry", ".\\A\r\n\r\n     1:x\r\n      :y\r\n\r\n.\\FAKE.TXT",
       ".\\A\\x0d\\x0a\\x0d\\x0a     1:x\\x0d\\x0a      :y\\x0d\\x0a\\x0d\\x0a.\\FAKE.TXT"},
      {"an escape sequence", ".\\\x1b]2;owned\x07\x1b[2J.TXT", ".\\\\x1b]2;owned\\x07\\x1b[2J.TXT"},
      {"a tab, DEL and a NUL", std::string("SUB\\a\tb\x7f\0.TXT", 13),
       "SUB\\a\\x09b\\x7f\\x00.TXT"},
      {"path separators and UTF-8 stay", "DOCS\\caf\xc3\xa9.TXT", "DOCS\\caf\xc3\xa9.TXT"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendReportHeader(out, c.path);
    EXPECT_EQ(out, c.header + "\r\n\r\n") << c.what;
  }
}

}  // namespace
}  // namespace app
