// The end of the program after the run: the terminal restored, the problems told on standard
// error, the run's result told on standard output where the screen showed it (so that it stays
// in the terminal once the screen is gone), and the exit code a script can trust.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/main_run.h"

namespace app {

inline constexpr int kExitDone = 0;           // every file dealt with as the run asked
inline constexpr int kExitPassedOver = 1;     // something passed over, named on standard error
inline constexpr int kExitCouldNotStart = 2;  // the run could not get under way
inline constexpr int kExitInterrupted = 130;

// What the status window told at the end of the run, and what was passed over.
struct RunTally {
  std::int32_t changes = 0;
  std::int32_t files_changed = 0;
  std::size_t files_passed_over = 0;
  bool other_problems = false;  // problems on standard error besides files passed over
  bool interrupted = false;
  std::size_t files_in_place = 0;  // of the files changed, those changed where they stand
};

// One line, such as "zarn: 12 changes, 3 files changed (1 in place), 2 files passed over (see
// standard error)".
std::string ResultLine(const RunTally& tally);

// The exit code for the outcome; problems_told: TellProblems had something to tell.
int ExitCode(RunOutcome outcome, bool problems_told);

// Restores the terminal, tells what there is to tell and returns the exit code; every way out
// of a run ends here.
int EndOfRun(RunOutcome outcome);

}  // namespace app
