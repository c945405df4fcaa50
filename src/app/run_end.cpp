#include "app/run_end.h"

#include <cstdio>

#include "app/journal/journal.h"
#include "app/run/passed_over.h"
#include "app/screens/status_window.h"
#include "platform/display.h"

namespace app {
namespace {

std::string Counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string ResultLine(const RunResult& result) {
  std::string line = "zarn: ";
  if (result.changes == 0) {
    line += "no changes";
  } else {
    line += Counted(result.changes, "change", "changes");
    // Changes the user declined, or that could not be put in place, are counted too: the files
    // tell what reached the disk.
    line += ", ";
    line += result.files_changed == 0 ? "no files changed"
                                      : Counted(result.files_changed, "file", "files") + " changed";
    if (result.files_in_place > 0)
      line += " (" + std::to_string(result.files_in_place) + " in place)";
  }
  if (result.interrupted) line += ", interrupted";
  // What was left by design and what failed are told apart: only a failure asks for action.
  std::string told;
  if (result.left_as_designed > 0)
    told = std::to_string(result.left_as_designed) + " left as designed";
  if (result.failed > 0) {
    if (!told.empty()) told += ", ";
    told += std::to_string(result.failed) + " failed";
  }
  if (!told.empty()) line += "; " + told;
  if (result.anything_told) line += " (see standard error)";
  if (result.undo_possible) line += "; zarn --undo takes the run back";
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

int EndOfRun(RunOutcome outcome, const RunTally& tally) {
  // Whether the screen showed the run can be known only before it is gone; without a terminal
  // nothing is said on standard output.
  bool screen_shown = platform::DisplayActive() && StatusWindowShown();
  platform::StopDisplay();
  TellProblems(stderr);
  if (screen_shown) {
    RunResult result;
    result.changes = tally.total_changes;
    result.files_changed = tally.files_changed;
    result.files_in_place = ChangedInPlaceCount();
    result.left_as_designed = LeftAsDesignedCount();
    result.failed = FailureCount();
    result.anything_told = AnythingTold();
    result.interrupted = outcome == RunOutcome::kInterrupted;
    result.undo_possible = JournalKeptOriginals();
    std::printf("%s\n", ResultLine(result).c_str());
  }
  // The interrupt ends the process without running the exit handlers.
  std::fflush(stdout);
  return ExitCode(outcome, FailureCount() > 0);
}

}  // namespace app
