/*
 * Checks what PrepareRun makes of the user's settings: the search text and both lists come out in
 * upper case, the directory list is also kept as typed, and the flags and the replacement text
 * pass through as they are.
 */
#include "app/run/run_plan.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(PrepareRunTest, FoldsTheListsAndTheSearchTextAndKeepsWhatTheHostIsAskedFor) {
  RunSettings settings;
  settings.search_text = "Old Text";
  settings.replacement_text = "New Text";
  settings.directory_list = "Docs;c:\\Work";
  settings.file_spec_list = "*.txt";
  settings.whole_words = 1;
  settings.summary_report = 1;
  const RunPlan plan = PrepareRun(settings);
  EXPECT_EQ(plan.search_text, "OLD TEXT");
  EXPECT_EQ(plan.replacement_text, "New Text");  // inserted as typed
  EXPECT_EQ(plan.directory_list, "DOCS;C:\\WORK");
  EXPECT_EQ(plan.typed_directory_list, "Docs;c:\\Work");
  EXPECT_EQ(plan.file_spec_list, "*.TXT");
  EXPECT_TRUE(plan.whole_words && plan.summary_report);
  EXPECT_FALSE(plan.exact_case || plan.subdirectories || plan.automatic);
  // The settings themselves stay as the user left them.
  EXPECT_EQ(settings.search_text, "Old Text");
  EXPECT_EQ(settings.file_spec_list, "*.txt");

  // Exact case turns the folding off; the search text must still be in mixed case here for this to
  // prove it.
  settings.exact_case = 1;
  EXPECT_EQ(PrepareRun(settings).search_text, "Old Text");
}

}  // namespace
}  // namespace app
