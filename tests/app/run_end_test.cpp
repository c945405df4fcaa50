#include "app/run_end.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

TEST(RunEndTest, ResultLineTellsWhatTheStatusWindowTold) {
  // changes, files changed, in place, left as designed, failed, anything told, interrupted,
  // undo possible
  struct Case {
    RunResult result;
    std::string line;
  } cases[] = {
      {{0, 0, 0, 0, 0, false, false, false}, "zarn: no changes"},
      {{1, 1, 0, 0, 0, false, false, false}, "zarn: 1 change, 1 file changed"},
      {{12, 3, 0, 0, 0, false, false, false}, "zarn: 12 changes, 3 files changed"},
      // Every change declined at "Overwrite original file?", or none put in place.
      {{4, 0, 0, 0, 0, false, false, false}, "zarn: 4 changes, no files changed"},
      // Notices and failures told apart.
      {{12, 3, 0, 2, 1, true, false, false},
       "zarn: 12 changes, 3 files changed; 2 left as designed, 1 failed (see standard error)"},
      {{12, 3, 0, 2, 0, true, false, false},
       "zarn: 12 changes, 3 files changed; 2 left as designed (see standard error)"},
      {{3, 0, 0, 0, 2, true, false, false},
       "zarn: 3 changes, no files changed; 2 failed (see standard error)"},
      {{0, 0, 0, 1, 0, true, false, false},
       "zarn: no changes; 1 left as designed (see standard error)"},
      // A notice of the run's own (the journal), a file changed in place with its reason.
      {{2, 1, 0, 0, 0, true, false, false}, "zarn: 2 changes, 1 file changed (see standard error)"},
      {{3, 2, 1, 0, 0, true, false, false},
       "zarn: 3 changes, 2 files changed (1 in place) (see standard error)"},
      // A file of several names changed in place: counted, and nothing to tell.
      {{3, 2, 1, 0, 0, false, false, false}, "zarn: 3 changes, 2 files changed (1 in place)"},
      {{3, 2, 2, 0, 1, true, false, false},
       "zarn: 3 changes, 2 files changed (2 in place); 1 failed (see standard error)"},
      {{5, 2, 0, 0, 0, false, true, false}, "zarn: 5 changes, 2 files changed, interrupted"},
      {{0, 0, 0, 0, 0, false, true, false}, "zarn: no changes, interrupted"},
      {{5, 2, 0, 1, 1, true, true, false},
       "zarn: 5 changes, 2 files changed, interrupted; 1 left as designed, 1 failed (see "
       "standard error)"},
      // A run that kept a journal says how to take it back.
      {{2, 1, 0, 0, 0, false, false, true},
       "zarn: 2 changes, 1 file changed; zarn --undo takes the run back"},
      {{3, 2, 0, 0, 1, true, false, true},
       "zarn: 3 changes, 2 files changed; 1 failed (see standard error); zarn --undo takes the run "
       "back"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResultLine(c.result), c.line);
}

TEST(RunEndTest, ExitCodeTellsAScriptWhatBecameOfTheRun) {
  struct Case {
    RunOutcome outcome;
    bool failures_told;
    int code;
  } cases[] = {
      {RunOutcome::kDone, false, 0},
      {RunOutcome::kDone, true, 1},
      {RunOutcome::kNeedsUser, false, 2},
      {RunOutcome::kCouldNotStart, true, 2},
      // The interrupt is what the script must hear of, whatever failed before it.
      {RunOutcome::kInterrupted, false, 130},
      {RunOutcome::kInterrupted, true, 130},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExitCode(c.outcome, c.failures_told), c.code)
        << static_cast<int>(c.outcome) << " " << c.failures_told;
  }
}

}  // namespace
}  // namespace app
