// The engine: searches one file and replaces the search text in it. A file without an
// occurrence is only read (never rewritten); one with an occurrence is copied line by line into
// a temporary file in the current directory with each accepted change made, every line keeping
// its own line end and everything after a Ctrl-Z carried over unchanged. The finished temporary
// file takes the original's place only when it was written and flushed without error, the user
// agreed, and the original did not change meanwhile: through the commit pipeline while it runs
// and the host allows (the temporary file has no name until it is named "ZARN.$$$" on its way
// into the original's place), else by the engine itself through "ZARN.$$$".
#pragma once

#include <string>

#include "app/file_scan.h"
#include "app/file_to_process.h"

namespace app {

// Makes the run's search plan from the prepared settings; once, before the walk.
void PrepareEngine();
// The rule by which the run's files are searched; after PrepareEngine.
const ScanRule& RunScanRule();
void ProcessFile(const FileToProcess& file);
// For a read-only file the walk met: the user is told when it holds the search text, since the
// run cannot change it.
void TellIfReadOnlyHolds(const FileToProcess& file);
// The same for a path alone, resolved on the host here.
void ProcessFile(const std::string& path);

}  // namespace app
