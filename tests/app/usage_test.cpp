/*
 * Pins the program's help text and version line, and checks that printing either of them ends the
 * process with code 0.
 */
#include "app/usage.h"

#include <gtest/gtest.h>

#include <string>

#include "exit_capture.h"

namespace app {
namespace {

TEST(UsageTest, TheSixteenLines) {
  // The size is fixed by kUsageLineCount, so a longer list here would not compile.
  const std::array<std::string_view, kUsageLineCount> expected = {
      "Zarn 1.12",
      "",
      "Syntax:",
      "",
      "    ZARN [/<options>] [/F<filespecs>] [/P<pathspecs>] [\"<word>=<word>\"]",
      "",
      "    /A    - run automatically",
      "    /C    - case sensitive searches",
      "    /D    - span subdirectories",
      "    /R    - create summary report",
      "    /W    - whole words only",
      "    /F    - file specification designator",
      "    /P    - path specification designator",
      "",
      "    See documentation for detailed information on command line options.",
      "",
  };
  EXPECT_EQ(UsageLines(), expected);
}

TEST(UsageTest, ShowUsageWritesEveryLineAndEndsWithCodeZero) {
  std::string expected;
  // Built from UsageLines, whose wording the test above fixes. Blank lines get a newline too,
  // which makes 16 in all.
  for (std::string_view line : UsageLines()) expected.append(line).append("\n");
  EXPECT_EXIT_ZERO_WITH_STDOUT(ShowUsage(), expected);
}

TEST(UsageTest, ShowVersionWritesTheFirstLineAlone) {
  EXPECT_EXIT_ZERO_WITH_STDOUT(ShowVersion(), "Zarn 1.12\n");
}

}  // namespace
}  // namespace app
