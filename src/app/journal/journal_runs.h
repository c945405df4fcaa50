// `zarn --runs`: the runs in the journal that `zarn --undo` can take back, newest first, one a
// line: its name (for `zarn --undo RUN` and `zarn --forget RUN`), when it ran, its current
// directory, search=replacement, how many files it replaced and
// the room their originals take in the journal.
#pragma once

namespace app {

// Lists the runs on standard output; the exit code (0).
int ListJournalRuns();

}  // namespace app
