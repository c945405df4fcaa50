#include "app/screens/usage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/exit_capture.h"

namespace app {
namespace {

// What a user needs of the screen, not its wording: it names the version first, lists every
// option the command line takes once, with a word on it, and stays within the 80 x 25 screen
// as plain text.
TEST(UsageTest, NamesTheVersionFirst) {
  EXPECT_EQ(UsageLines().front(), "Zarn " + std::string(kVersionText));
}

TEST(UsageTest, ListsEveryOptionOnceWithWhatItDoes) {
  for (char letter : std::string_view("ACDRWFP")) {
    const std::string option = "    /" + std::string(1, letter) + "    - ";
    int listed = 0;
    for (std::string_view line : UsageLines()) {
      if (!line.starts_with(option)) continue;
      ++listed;
      EXPECT_GT(line.size(), option.size()) << "/" << letter << " says nothing of itself";
    }
    EXPECT_EQ(listed, 1) << "/" << letter;
  }
}

TEST(UsageTest, TheSyntaxLineShowsTheListsAndThePair) {
  auto syntax = std::find_if(UsageLines().begin(), UsageLines().end(),
                             [](std::string_view line) { return line.find("ZARN ") != line.npos; });
  ASSERT_NE(syntax, UsageLines().end());
  for (std::string_view part : {"/F", "/P", "=", "/<options>"})
    EXPECT_NE(syntax->find(part), std::string_view::npos) << part;
}

TEST(UsageTest, FitsTheScreenAsPlainText) {
  EXPECT_LT(UsageLines().size(), 25u);
  for (std::string_view line : UsageLines()) {
    EXPECT_LT(line.size(), 80u) << line;
    for (char ch : line) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << line;
  }
}

TEST(UsageTest, ShowUsageWritesEveryLineAndEndsWithCodeZero) {
  std::string expected;
  for (std::string_view line : UsageLines()) expected.append(line).append("\n");
  EXPECT_EXIT_ZERO_WITH_STDOUT(ShowUsage(), expected);
}

TEST(UsageTest, ShowVersionWritesTheFirstLineAlone) {
  EXPECT_EXIT_ZERO_WITH_STDOUT(ShowVersion(), "Zarn " + std::string(kVersionText) + "\n");
}

}  // namespace
}  // namespace app
