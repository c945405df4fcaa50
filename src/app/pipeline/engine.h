// The engine: the run's turn of each file, in the walk's order. A file without an occurrence is
// only read (never rewritten); one with an occurrence is copied line by line into a temporary
// file in the current directory with each accepted change made, every line keeping its own line
// end and everything after a Ctrl-Z carried over unchanged. The finished temporary file takes
// the original's place only when it was written and flushed without error, the user agreed, and
// the original did not change meanwhile: through the commits where the host allows (the
// temporary file has no name until it is named "ZARN.$$$" on its way into the original's place),
// else by the engine itself through "ZARN.$$$".
//
// A file may come with a look made ahead of the run (file_look.h): the engine takes it as long
// as nothing the run did since, nor the file's own change, may have made it stale, and else
// looks at the file again itself. An automatic run's change made ahead is put in place as the
// engine's own rewrite would have been.
#pragma once

#include <cstdint>
#include <string>

#include "app/pipeline/file_look.h"
#include "app/pipeline/file_to_process.h"
#include "app/run/run_plan.h"
#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"

namespace app {

// Makes the run's search plan from the run's plan; once, before the walk.
void PrepareEngine(const RunPlan& run);
// The rule by which the run's files are searched; after PrepareEngine.
const ScanRule& RunScanRule();
// How the run's files are looked at: with ahead_changes, an automatic run's looks also make the
// changed text.
LookPlan RunLookPlan(bool ahead_changes);

enum class FileOutcome : std::uint8_t {
  kDone,
  // The file is read-only for this user: it is only looked through once its directory is
  // otherwise done (TellIfReadOnlyHolds), so that the walk's order and pace stay as they are.
  kReadOnly,
};

// The run's turn of a file the walk listed; ahead is what was seen of it ahead of the run, or
// nullptr.
FileOutcome ProcessFile(const FileToProcess& file, FileLook* ahead);
// For a read-only file: the user is told when it holds the search text, since the run cannot
// change it.
void TellIfReadOnlyHolds(const FileToProcess& file);
// A path alone, resolved on the host here.
void ProcessFile(const std::string& path);

}  // namespace app
