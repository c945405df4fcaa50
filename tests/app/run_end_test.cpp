#include "app/run_end.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(RunEndTest, ResultLineTellsWhatTheStatusWindowTold) {
  struct Case {
    RunTally tally;
    std::string line;
  } cases[] = {
      {{0, 0, 0, false, false}, "zarn: no changes"},
      {{1, 1, 0, false, false}, "zarn: 1 change, 1 file changed"},
      {{12, 3, 0, false, false}, "zarn: 12 changes, 3 files changed"},
      // Every change declined at "Overwrite original file?", or none put in place.
      {{4, 0, 0, false, false}, "zarn: 4 changes, no files changed"},
      {{12, 3, 2, false, false},
       "zarn: 12 changes, 3 files changed, 2 files passed over (see standard error)"},
      {{0, 0, 1, false, false}, "zarn: no changes, 1 file passed over (see standard error)"},
      // A directory that could not be searched, a report that could not be written.
      {{2, 1, 0, true, false}, "zarn: 2 changes, 1 file changed (see standard error)"},
      {{2, 1, 1, true, false},
       "zarn: 2 changes, 1 file changed, 1 file passed over (see standard error)"},
      {{5, 2, 0, false, true}, "zarn: 5 changes, 2 files changed, interrupted"},
      {{0, 0, 0, false, true}, "zarn: no changes, interrupted"},
      // Changed in place: the list on standard error says which and why.
      {{3, 2, 0, false, false, 1},
       "zarn: 3 changes, 2 files changed (1 in place) (see standard error)"},
      {{3, 2, 1, false, false, 2},
       "zarn: 3 changes, 2 files changed (2 in place), 1 file passed over (see standard error)"},
      {{5, 2, 1, false, true},
       "zarn: 5 changes, 2 files changed, 1 file passed over, interrupted (see standard error)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultLine(c.tally), c.line);
}

TEST(RunEndTest, ExitCodeTellsAScriptWhatBecameOfTheRun) {
  struct Case {
    RunOutcome outcome;
    bool problems_told;
    int code;
  } cases[] = {
      {RunOutcome::kDone, false, 0},
      {RunOutcome::kDone, true, 1},
      {RunOutcome::kNeedsUser, false, 2},
      // The interrupt is what the script must hear of, whatever was passed over before it.
      {RunOutcome::kInterrupted, false, 130},
      {RunOutcome::kInterrupted, true, 130},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitCode(c.outcome, c.problems_told), c.code)
        << static_cast<int>(c.outcome) << " " << c.problems_told;
  }
}

}  // namespace
}  // namespace app
