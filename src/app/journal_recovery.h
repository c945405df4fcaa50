// The journal after a kill: before Zarn does anything else, each run that a killed process
// left half done (no live process holds it) is completed from the files themselves. An
// original's former text still under the temporary file's name goes into the journal; a file
// whose exchange never came is marked as not replaced (and the changed text the run had named
// for it, its own, is removed); a copy cut short is dropped; a put-back cut short is finished.
// A file changed in place is made whole: where it holds exactly the changed text, the change
// is done; otherwise (the write was cut short) its original's text is written back over it,
// so that it is never left a mix of the two. Then the run gets its summary, and can be listed
// and taken back as any other; a run with a file that could not be made whole yet stays open,
// for the next start to try again.
#pragma once

#include "app/journal_store.h"

namespace app {

void RecoverJournal();
// The same for one run, opened and held; false when a file changed in place could not be made
// whole yet (the run is then left open).
bool CompleteRun(OpenedRun& run);

}  // namespace app
