// The end of the program after the run: the terminal restored, the problems told on standard
// error, the run's result told on standard output where the screen showed it (so that it stays
// in the terminal once the screen is gone), and the exit code a script can trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/run/run_outcome.h"
#include "app/run/run_tally.h"

namespace app {

// What the status window told at the end of the run, and what standard error tells.
struct RunResult {
  std::int32_t changes = 0;
  std::int32_t files_changed = 0;
  std::size_t files_in_place = 0;    // of the files changed, those changed where they stand
  std::size_t left_as_designed = 0;  // files and directories told as notices
  std::size_t failed = 0;            // failures told
  bool anything_told = false;        // standard error holds something, notices included
  bool interrupted = false;
  bool undo_possible = false;  // the journal kept the originals of files this run replaced
};

// One line, such as "zarn: 12 changes, 3 files changed (1 in place); 2 left as designed, 1
// failed (see standard error); zarn --undo takes the run back".
std::string ResultLine(const RunResult& result);

// The exit code for the outcome; failures_told: TellProblems told at least one failure.
int ExitCode(RunOutcome outcome, bool failures_told);

// Restores the terminal, tells what there is to tell and returns the exit code; every way out
// of a run ends here.
int EndOfRun(RunOutcome outcome, const RunTally& tally);

}  // namespace app
