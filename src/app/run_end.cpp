#include "app/run_end.h"

#include <cstdio>

#include "app/journal/journal.h"
#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "app/screens/status_window.h"
#include "platform/display.h"

namespace app {
namespace {

std::string Counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string ResultLine(const RunTally& tally) {
  std::string line = "zarn: ";
  if (tally.changes == 0) {
    line += "no changes";
  } else {
    line += Counted(tally.changes, "change", "changes");
    // Changes the user declined, or that could not be put in place, are counted too: the files
    // tell what reached the disk.
    line += ", ";
    line += tally.files_changed == 0 ? "no files changed"
                                     : Counted(tally.files_changed, "file", "files") + " changed";
    if (tally.files_in_place > 0)
      line += " (" + std::to_string(tally.files_in_place) + " in place)";
  }
  if (tally.interrupted) line += ", interrupted";
  // What was left by design and what failed are told apart: only a failure asks for action.
  std::string told;
  if (tally.left_as_designed > 0)
    told = std::to_string(tally.left_as_designed) + " left as designed";
  if (tally.failed > 0) {
    if (!told.empty()) told += ", ";
    told += std::to_string(tally.failed) + " failed";
  }
  if (!told.empty()) line += "; " + told;
  if (tally.anything_told) line += " (see standard error)";
  if (tally.undo_possible) line += "; zarn --undo takes the run back";
  return line;
}

int ExitCode(RunOutcome outcome, bool failures_told) {
  // No default: a new outcome must be given its code here.
  switch (outcome) {
    case RunOutcome::kDone:
      return failures_told ? kExitFailed : kExitDone;
    case RunOutcome::kNeedsUser:
    case RunOutcome::kCouldNotStart:
      return kExitCouldNotStart;
    case RunOutcome::kInterrupted:
      return kExitInterrupted;
  }
  return kExitCouldNotStart;
}

int EndOfRun(RunOutcome outcome) {
  // Whether the screen showed the run can be known only before it is gone; without a terminal
  // nothing is said on standard output.
  bool screen_shown = platform::DisplayActive() && StatusWindowShown();
  platform::StopDisplay();
  TellProblems(stderr);
  if (screen_shown) {
    RunTally tally;
    tally.changes = State().total_changes;
    tally.files_changed = State().files_changed;
    tally.files_in_place = ChangedInPlaceCount();
    tally.left_as_designed = LeftAsDesignedCount();
    tally.failed = FailureCount();
    tally.anything_told = AnythingTold();
    tally.interrupted = outcome == RunOutcome::kInterrupted;
    tally.undo_possible = JournalKeptOriginals();
    std::printf("%s\n", ResultLine(tally).c_str());
  }
  // The interrupt ends the process without running the exit handlers.
  std::fflush(stdout);
  return ExitCode(outcome, FailureCount() > 0);
}

}  // namespace app
