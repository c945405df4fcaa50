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

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/pipeline/file_look.h"
#include "app/pipeline/file_to_process.h"
#include "app/run/run_plan.h"
#include "app/run/run_tally.h"
#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"

namespace app {

// The engine's state for one run: the run's plan and what is made of it once (the search rule,
// the replace plan, how the run thread looks at files), the run thread's own look buffer, and
// the tally the engine counts into. Made before the walk; every turn of a file takes it.
struct Engine {
  Engine(const RunPlan& run, RunTally& run_tally);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const RunPlan plan;
  RunTally& tally;
  const ReplacePlan replace;
  const ScanRule rule;
  // Set once the run has made an O_TMPFILE temporary file: the pool may make such files too.
  // Learnt at the first change, so that a run that changes nothing leaves the current directory
  // untouched.
  const std::shared_ptr<std::atomic<bool>> unnamed_temporaries_work;
  const LookPlan look_plan;  // the run thread's
  std::vector<char> look_buffer;
};

// How the run's files are looked at: with ahead_changes, an automatic run's looks also make the
// changed text.
LookPlan RunLookPlan(const Engine& engine, bool ahead_changes);

enum class FileOutcome : std::uint8_t {
  kDone,
  // The file is read-only for this user: it is only looked through once its directory is
  // otherwise done (TellIfReadOnlyHolds), so that the walk's order and pace stay as they are.
  kReadOnly,
};

// The run's turn of a file the walk listed; ahead is what was seen of it ahead of the run, or
// nullptr.
FileOutcome ProcessFile(Engine& engine, const FileToProcess& file, FileLook* ahead);
// For a read-only file: the user is told when it holds the search text, since the run cannot
// change it.
void TellIfReadOnlyHolds(Engine& engine, const FileToProcess& file);
// A path alone, resolved on the host here.
void ProcessFile(Engine& engine, const std::string& path);

}  // namespace app
