// The journal after a kill, before the first change of a command that changes files (a run, an
// undo): each run that a killed process left half done (no live process holds it) is completed
// from the files themselves. An original's former text still under the temporary file's name
// goes into the journal; a file whose exchange never came is marked as not replaced (and the
// changed text the run had named for it, its own, is removed); a copy cut short is dropped, and
// so is a whole copy where the file is still the original, while one whose file is neither the
// original nor the changed text stays kept and is named with where it is; a put-back cut short
// is finished. A file changed in place is mended only where it provably holds Zarn's own mix of
// its two texts, both kept in the run's folder: exactly the changed text (the change is done),
// exactly the original (never touched), or the changed text's start over the rest of the
// original (the original is written back). Any other file was changed since: it stays as it
// is, and its original stays kept and is named with where it is. Then the run gets its summary,
// and can be listed and taken back as any other; a run with a mix that could not be written
// back yet stays open, for the next start to try again. Only a private journal is read
// (journal_store.h); what is refused is told and left as it is.
#pragma once

#include <string>
#include <vector>

#include "app/journal/journal_store.h"

namespace app {

// What it did in the journal's folder as opened, one line for the user each: first what was
// refused on the way to it, then what it completed (nothing when nothing was half done).
std::vector<std::string> RecoverJournal(const OpenedJournal& journal);
// The same for one run, opened and held; false when a file changed in place could not be made
// whole yet (the run is then left open).
bool CompleteRun(OpenedRun& run, std::vector<std::string>& told);

}  // namespace app
