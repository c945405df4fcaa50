#include "app/start_up.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/main_run.h"
#include "app/passed_over.h"
#include "platform/display.h"
#include "support/console.h"
#include "support/program_end.h"
#include "tui/cursor.h"
#include "tui/kit.h"

namespace app {

int StartUp(int argc, char** argv) {
  // Before anything is touched, so that an interrupt always finds the run at a safe point.
  platform::InstallSignalHandlers();
  support::ResetConsole();
  InitCommandLine(argc, argv);
  tui::InitKit();
  tui::HideCursor();
  RunOutcome outcome = MainRun();
  tui::RestoreCursor();
  platform::StopDisplay();
  TellProblems(stderr);
  support::RunExitChain(0);
  switch (outcome) {
    case RunOutcome::kNeedsUser:
    case RunOutcome::kCouldNotStart:
      return 2;
    case RunOutcome::kInterrupted:
      return 130;
    case RunOutcome::kDone:
      break;
  }
  return 0;
}

}  // namespace app
