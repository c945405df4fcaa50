// Read-ahead: while the run works through its files in walk order, a walker thread walks the
// same way ahead of it and worker threads read those files and find whether they hold an
// occurrence. The run thread keeps every decision, the display, the report and the prompts:
// it takes what was found for a file only when the read-ahead met the same file at the same
// place of the walk and the file is unchanged since (same identity, size and modification
// time); otherwise, and for every file that holds an occurrence, it reads the file itself.
// Should the two walks ever part (a directory changed between their looks at it), the
// read-ahead stops and the run goes on alone.
#pragma once

#include <cstdint>

#include "app/file_to_process.h"
#include "support/counted_string.h"

namespace app {

struct AheadFinding {
  bool has_occurrence = false;
  std::uint64_t lines = 0;
};

// Starts walking the list ahead, from the prepared settings and engine; does nothing on a
// machine with a single core.
void StartReadAhead(const support::CountedString& list);
// What was found for the next file of the walk, which must be this one; false when there is
// nothing to go by. Called once for every file the run's walk hands over, in order.
bool TakeReadAhead(const FileToProcess& file, AheadFinding& finding);
// Ends the read-ahead and its threads.
void StopReadAhead();

}  // namespace app
