#include "app/main_run.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "app/journal/journal.h"
#include "app/pipeline/commit_queue.h"
#include "app/pipeline/engine.h"
#include "app/pipeline/run_files.h"
#include "app/pipeline/walk.h"
#include "app/report/report.h"
#include "app/run/own_files.h"
#include "app/run/passed_over.h"
#include "app/run/run_plan.h"
#include "app/run_end.h"
#include "app/screens/settings_form.h"
#include "app/screens/status_window.h"
#include "platform/directory_lock.h"
#include "platform/display.h"
#include "platform/host_file.h"
#include "platform/host_thread.h"
#include "platform/key_queue.h"
#include "support/file_operations.h"
#include "support/runtime_keys.h"
#include "support/strings.h"
#include "tui/screen.h"

namespace app {
namespace {

// The settings from the command line, else from the settings form; false when nothing is to run.
bool SettingsReady(RunSettings& settings, bool command_line_ready, RunOutcome& outcome) {
  if (command_line_ready) return true;
  if (!platform::TerminalAvailable()) {
    std::fputs(
        "zarn: this command line is not complete (a run without the settings form needs /A, a "
        "\"search=replacement\" pair and a file spec), and without a terminal the settings form "
        "cannot be shown\n",
        stderr);
    outcome = RunOutcome::kNeedsUser;
    return false;
  }
  outcome = RunOutcome::kDone;
  return SettingsForm(settings);
}

void WaitForAnyKey() {
  tui::PutTextAttr(30, 20, 0x4F, " Press any key to exit ");
  while (!support::KeyWaiting()) {
  }
  support::ReadKeyCode();
}

// Below this many open files the run cannot hold at once what a change needs (the standard
// streams, the current directory and its lock, the journal's folder, run folder and log, the
// report, the temporary file, the file, its former text, and a directory or two of the walk), so
// it would leave files for want of a descriptor, or replace them without a way back.
constexpr unsigned kFewestDescriptors = 16;

bool EnoughDescriptors() {
  const unsigned usable = platform::DescriptorLimit();
  if (usable >= kFewestDescriptors) return true;
  const unsigned held = platform::DescriptorsHeldAtStart();
  const std::string limit = std::to_string(usable + held);
  const std::string fewest = std::to_string(kFewestDescriptors);
  if (held == 0) {
    NoteRunProblem("the limit on open files (ulimit -n) is " + limit +
                   ", and a run needs at least " + fewest +
                   ", so it changed nothing; raise the limit and run Zarn again");
  } else {
    NoteRunProblem("the limit on open files (ulimit -n) is " + limit + ", of which " +
                   std::to_string(held) + (held == 1 ? " was" : " were") +
                   " open before the run, leaving " + std::to_string(usable) +
                   ", and a run needs at least " + fewest +
                   ", so it changed nothing; raise the limit or close those, and run Zarn again");
  }
  return false;
}

// One run at a time in a current directory: two would mix their own files there. A file system
// without such locks does not stop the run.
bool LockCurrentDirectory(platform::HostFile& lock) {
  int error = platform::LockDirectory(".", lock);
  if (error != EWOULDBLOCK) return true;
  NoteRunProblem(
      "another run of Zarn is at work in this current directory, and its own files (the "
      "temporary file and the report) would be mixed with this run's: nothing was changed; run "
      "Zarn again once that run has ended, or from another directory");
  return false;
}

// What every run that got under way ends with, however it ends.
void EndRun(const RunPlan& plan, const RunTally& tally) {
  // Every file handed over is in place, or left with its note, before anything is told.
  StopCommits();
  EndJournal();
  if (plan.summary_report) CloseReport(tally.total_changes != 0);
  CloseStatusWindow();
  DeleteTempFile();
}

}  // namespace

void DeleteTempFile() {
  // The name exactly as spelled; only what the run left under it, never a directory.
  platform::FileInfo info;
  if (platform::StatPath(TempFileName, info, false) == 0 && !info.IsDirectory())
    platform::DeletePath(TempFileName);
}

RunOutcome MainRun(RunSettings& settings, bool command_line_ready, RunTally& tally) {
  RunOutcome outcome = RunOutcome::kDone;
  if (!SettingsReady(settings, command_line_ready, outcome)) return outcome;
  KeepOwnNamesExact();
  if (!EnoughDescriptors()) return RunOutcome::kCouldNotStart;
  // Nothing is changed before the run holds the current directory and its own names there.
  platform::HostFile directory_lock;
  if (!LockCurrentDirectory(directory_lock)) return RunOutcome::kCouldNotStart;
  if (!MakeRoomForOwnFiles(settings.summary_report != 0)) return RunOutcome::kCouldNotStart;
  StartJournal(settings);
  const RunPlan plan = PrepareRun(settings);
  Engine engine(plan, tally);
  DealWithLeftoverScratch();
  if (plan.summary_report) CreateReport();
  OpenStatusWindow();
  // An interrupt while the run waits for a key ends it there, cleaned up like any other end.
  platform::SetInterruptHandler([&plan, &tally] {
    EndRun(plan, tally);
    std::_Exit(EndOfRun(RunOutcome::kInterrupted, tally));
  });
  StartCommits(tally);
  WalkDirectories(engine);
  StopCommits();
  bool interrupted = platform::InterruptRequested();
  if (!plan.automatic && !interrupted) WaitForAnyKey();
  EndRun(plan, tally);
  platform::SetInterruptHandler(nullptr);
  return interrupted ? RunOutcome::kInterrupted : RunOutcome::kDone;
}

}  // namespace app
