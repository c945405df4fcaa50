// Taking a run back: `zarn --undo` puts back the most recent run in the journal that no live
// process holds. Each file goes back in the reverse order of the run, by an exchange of names
// (through a copy beside the file where the journal lies on another file system), and only
// where the file is still exactly what the run left there (its identity, size, time and text);
// a file changed since stays as it is and is named with the reason. A file the run kept under
// a new name is removed when it is unchanged. Every step is recorded in the run's log as it is
// made, so an undo cut short by a kill goes on where it stopped the next time; once every file
// is dealt with, the run leaves the journal.
#pragma once

#include "app/journal_store.h"

namespace app {

// The whole of `zarn --undo`: the run told on standard output, the files left on standard
// error; the exit code: 0 every file put back, 1 some left, 2 nothing to take back.
int TakeBackLastRun();
// For the start of Zarn: the put-back a kill cut short in the run finished or tidied, so that
// nothing of the undo's own stays in a user's folder.
void FinishHalfDoneUndo(OpenedRun& run);

}  // namespace app
