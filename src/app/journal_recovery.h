// The journal after a kill: before Zarn does anything else, each run that a killed process
// left half done (no live process holds it) is completed from the files themselves. An
// original's former text still under the temporary file's name goes into the journal; a file
// whose exchange never came is marked as not replaced (and the changed text the run had named
// for it, its own, is removed); a copy cut short is dropped; a put-back cut short is finished.
// Then the run gets its summary, and can be listed and taken back as any other.
#pragma once

#include "app/journal_store.h"

namespace app {

void RecoverJournal();
// The same for one run, opened and held.
void CompleteRun(OpenedRun& run);

}  // namespace app
