// The one run: settings from the command line (else the settings form), the run state
// prepared, the report created, the status window up, the walk, the final wait of an
// interactive run, and the clean-up.
#pragma once

#include "app/run/run_outcome.h"
#include "app/run/run_settings.h"
#include "app/run/run_tally.h"

namespace app {

// settings: as the command line left them; command_line_ready: they are a whole run, else the
// settings form completes them. The run counts what it does in tally.
RunOutcome MainRun(RunSettings& settings, bool command_line_ready, RunTally& tally);
// Removes what the run left under "ZARN.$$$" in the current directory.
void DeleteTempFile();

}  // namespace app
