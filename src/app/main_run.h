// The one run: settings from the command line (else the settings form), the run state
// prepared, the report created, the status window up, the walk, the final wait of an
// interactive run, and the clean-up.
#pragma once

#include "app/run/run_outcome.h"

namespace app {

RunOutcome MainRun();
// The run state made from the settings before the walk: the masks, the lists upper-cased (the
// typed directory list kept), the search text folded without exact case.
void PrepareRunState();
// Removes what the run left under "ZARN.$$$" in the current directory.
void DeleteTempFile();

}  // namespace app
