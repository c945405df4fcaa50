// The walk: turns the directory list and the file-spec list into the run's files, in the one
// order every run has. Directories in the order of the list; in each, one scan of all entries
// for each file spec, in byte order of names, the listing read before the scan starts; with
// subdirectories on, each subdirectory walked whole when the first spec's scan meets it. Names
// beginning with "." are never entered, a directory already being walked higher up the same
// path is never entered again, and the program's own files are never handed over as far as the
// walk looks at them: a regular file comes as its listing gives it, and the run knows its own
// files by identity.
//
// The walk takes a plan by value and tells what it meets, in order, to a receiver: the files,
// and the notes the user must hear at that point of the run. It reads nothing of the run's
// state, so it may run on a thread of its own ahead of the run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/pipeline/file_to_process.h"
#include "app/pipeline/walk_plan.h"
#include "app/run/run_plan.h"

namespace app {

// The plan of the run's walk.
WalkPlan RunWalkPlan(const RunPlan& run);

struct WalkItem {
  WalkStep step = WalkStep::kFile;
  std::uint64_t sequence = 0;  // counts every item of the walk from 0
  FileToProcess file;          // kFile and kReadOnly
  // kFile: the walk looked at the entry itself and it is a regular file; otherwise only the
  // listing said so, and it may prove anything by its turn.
  bool examined = false;
  std::string note;  // kNote, kNotice
  // kLeave of a subdirectory: what the walk kept of it (its listing, a hold on its descriptor),
  // freed by whoever is done with the item, off the walk's way.
  std::shared_ptr<const void> leftovers;
};

// The receiver may take what the item holds, or swap it with an item of its own: the walk fills
// every field anew for the next item, into the room its strings have.
using WalkReceiver = std::function<void(WalkItem&)>;
using StopTest = std::function<bool()>;

// Threads that list the subdirectories coming up ahead of the walk.
struct Listers {
  unsigned count = 0;
  // Whether the walk waits awake for a moment for a listing under way: as whoever starts the
  // walk judges it for all its threads, only where each that may be awake has a CPU of its own.
  bool stay_awake = false;
};

// Walks the plan, telling receive of each item in order, until stop says so. Each directory is
// listed whole before the walk tells what is in it; with listers, up to that many threads list
// the subdirectories coming up ahead of the walk, which tells the same items in the same order.
void Walk(const WalkPlan& plan, const WalkReceiver& receive, const StopTest& stop,
          const Listers& listers = {});

}  // namespace app
