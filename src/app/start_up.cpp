#include "app/start_up.h"

#include <cstdio>
#include <new>

#include "app/command_line.h"
#include "app/journal/journal_recovery.h"
#include "app/journal/journal_runs.h"
#include "app/journal/journal_store.h"
#include "app/journal/journal_undo.h"
#include "app/main_run.h"
#include "app/pipeline/commit_queue.h"
#include "app/preview_run.h"
#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "app/run_end.h"
#include "app/screens/usage.h"
#include "platform/display.h"
#include "platform/host_thread.h"
#include "support/console.h"
#include "support/memory_exhaustion.h"
#include "support/program_end.h"
#include "support/strings.h"
#include "tui/cursor.h"
#include "tui/kit.h"

namespace app {
namespace {

constexpr int kOutOfMemoryExitCode = 1;
constexpr char kOutOfMemoryNote[] = "zarn: out of memory: the run was stopped\n";

// Ordinary memory ran out on the main thread and the run has unwound to here: what the run's
// own end does (the changes handed over in place, the temporary file gone, the terminal back),
// then the run-time error's end, whose exit chain adds the heap guard's "Out of memory".
[[noreturn]] void EndRunOutOfMemory() {
  StopCommits();
  DeleteTempFile();
  tui::RestoreCursor();
  platform::StopDisplay();
  TellProblems(stderr);
  std::fputs(kOutOfMemoryNote, stderr);
  support::EndWithOutOfMemory(kOutOfMemoryExitCode);
}

// Ordinary memory ran out on a worker thread, where nothing can unwind and the main thread is
// still running: the terminal restored at once, the temporary file removed, the same words, and
// the process ended without the exit chain, whose routines wait for the workers.
void EndOffMainThreadOutOfMemory() {
  platform::RestoreTerminalNow();
  DeleteTempFile();
  std::fputs("Out of memory\n", stdout);
  std::fputs(kOutOfMemoryNote, stderr);
  std::fflush(nullptr);
  std::_Exit(kOutOfMemoryExitCode);
}

int Run(int argc, char** argv, RunTally& tally) {
  support::ResetConsole();
  InitCommandLine(argc, argv);
  // The journal's own commands need no screen. An undo first completes what a killed run left
  // half done in the journal (a run does so before its first change), and says what it did.
  switch (GivenLongOption()) {
    case LongOption::kUndo: {
      // The journal's folder opened once, for both.
      const OpenedJournal journal = OpenJournal();
      for (const std::string& told : RecoverJournal(journal))
        std::fprintf(stderr, "zarn: %s\n", support::PrintableText(told).c_str());
      return TakeBackRun(GivenRunName(), journal);
    }
    case LongOption::kForget:
      return ForgetRun(GivenRunName());
    case LongOption::kRuns:
      return ListJournalRuns();
    case LongOption::kNone:
    case LongOption::kHelp:
    case LongOption::kVersion:
      break;
  }
  tui::InitKit();
  tui::HideCursor();
  RunSettings settings;
  CommandLineFound found = ParseCommandLine(settings);
  switch (found) {
    case CommandLineFound::kUsage:
      ShowUsage();
    case CommandLineFound::kVersion:
      ShowVersion();
    case CommandLineFound::kMistake:
      ShowUsageForMistake();
    case CommandLineFound::kReady:
    case CommandLineFound::kIncomplete:
      break;
  }
  // A preview's command line is whole by now.
  RunOutcome outcome = PreviewAsked() ? PreviewRun(settings, tally)
                                      : MainRun(settings, found == CommandLineFound::kReady, tally);
  tui::RestoreCursor();
  int exit_code = EndOfRun(outcome, tally);
  support::RunExitChain(0);
  return exit_code;
}

}  // namespace

int StartUp(int argc, char** argv) {
  // Raised, and what was open before the run counted, before it opens any descriptor of its own.
  (void)platform::DescriptorLimit();
  // Before anything is touched, so that an interrupt always finds the run at a safe point.
  platform::InstallSignalHandlers();
  platform::ShareMemoryPools();
  platform::ReserveDescriptors();
  support::InstallMemoryExhaustion(EndOffMainThreadOutOfMemory);
  // Outside the try: a run that ran out of memory still ends its commits, which count into it.
  RunTally tally;
  try {
    return Run(argc, argv, tally);
  } catch (const std::bad_alloc&) {
    EndRunOutOfMemory();
  }
}

}  // namespace app
