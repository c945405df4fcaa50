#include "app/start_up.h"

#include <cstdio>

#include "app/command_line.h"
#include "app/main_run.h"
#include "app/run_end.h"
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
  int exit_code = EndOfRun(outcome);
  support::RunExitChain(0);
  return exit_code;
}

}  // namespace app
