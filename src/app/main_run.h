// The one run: settings from the command line (else the settings form), the run state
// prepared, the report created, the status window up, the walk, the final wait of an
// interactive run, and the clean-up.
#pragma once

#include "app/run/run_outcome.h"

namespace app {

// command_line_ready: the command line gave a whole run; else the settings form completes it.
RunOutcome MainRun(bool command_line_ready);
// The run state made from the settings before the walk: the masks, the lists upper-cased (the
// typed directory list kept), the search text folded without exact case.
void PrepareRunState();
// Removes what the run left under "ZARN.$$$" in the current directory.
void DeleteTempFile();

}  // namespace app
