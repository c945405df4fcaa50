// The one run: settings from the command line (else the settings form), the run state
// prepared, the report created, the status window up, the walk, the final wait of an
// interactive run, and the clean-up.
#pragma once

namespace app {

// What became of the run, for the exit code.
enum class RunOutcome { kDone, kNeedsUser, kInterrupted };

RunOutcome MainRun();
// Removes a "ZARN.$$$" left in the current directory.
void DeleteTempFile();

}  // namespace app
