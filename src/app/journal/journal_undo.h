// Taking a run back: `zarn --undo` puts back the newest run in the journal (or, with a name,
// the run `zarn --runs` lists under it). Each file goes back in the reverse order of the run,
// by an exchange of names (through a copy beside the file where the journal lies on another
// file system; for a file the run changed in place, by writing its original's text back over it
// where it stands), and only where the file is still exactly what the run left there (its
// identity, size, time and text), its kept original is what the record says, and no other
// program holds the file open for writing; any other file stays as it is and is named with
// the reason. A file the run kept under a new name is removed when it is unchanged. Every step
// is recorded in the run's log as it is made, so an undo cut short by a kill goes on where it
// stopped the next time. The run leaves the journal once every file of it is back; a file left
// keeps its original, and the next `zarn --undo` tries it again. A newest run that another
// process holds is never passed over for an older one. `zarn --forget` gives a run up.
#pragma once

#include <optional>
#include <string>

#include "app/journal/journal_store.h"

namespace app {

// The whole of `zarn --undo [RUN]` in the journal's folder as opened for the recovery before it
// (which told what was refused on the way): the run told on standard output, the files left on
// standard error; the exit code: 0 every file put back, 1 some left (or the journal damaged),
// 2 nothing taken back.
int TakeBackRun(const std::optional<std::string>& name, const OpenedJournal& journal);
// The whole of `zarn --forget [RUN]`: the run (the newest where none is named) and its kept
// originals removed from the journal; 0 done, 2 nothing given up.
int ForgetRun(const std::optional<std::string>& name);

}  // namespace app
