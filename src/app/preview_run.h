// `zarn --diff`: an automatic run that only shows what it would change. The same settings, the
// same walk in the same order, the same looks and the same rewrite as the run; each change is
// printed on standard output as a patch (file_patch.h) instead of made. Nothing is written,
// created, locked or kept: no temporary file, no report, no journal, no screen, so another run
// may use the same directory meanwhile. What the run would tell on standard error (binary,
// read-only and unreadable files, links not followed) is told the same, with the same exit code.
#pragma once

#include "app/main_run.h"

namespace app {

// settings: a whole run, as the command line gave it; tally: what the run counts.
RunOutcome PreviewRun(const RunSettings& settings, RunTally& tally);

}  // namespace app
