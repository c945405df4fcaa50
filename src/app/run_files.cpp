/*
 * Turns each step of the walk into work on the run thread. Steps come either straight from Walk or
 * through the pool, which may bring a look already made at the file, and both ways end in
 * RunTurns::Take. Read-only files are set aside there until their directory is left.
 */
#include "app/run_files.h"

#include <vector>

#include "app/engine.h"
#include "app/file_pool.h"
#include "app/passed_over.h"
#include "app/run_settings.h"
#include "app/stop.h"

namespace app {
namespace {

// Enter and leave steps must pair: one opens a level, the other empties and drops it.
class RunTurns {
 public:
  void Take(WalkItem& item, FileLook* look) {
    switch (item.step) {
      case WalkStep::kEnter:
        read_only_.emplace_back();
        return;
      case WalkStep::kLeave:
        for (const FileToProcess& file : read_only_.back()) {
          // After a stop the files still waiting go untold, but the level is popped all the same.
          if (StopRequested()) break;
          TellIfReadOnlyHolds(file);
        }
        read_only_.pop_back();
        return;
      case WalkStep::kNote:
        NoteRunProblem(item.note);
        return;
      case WalkStep::kReadOnly:
        Defer(item.file);
        return;
      case WalkStep::kFile:
        if (ProcessFile(item.file, look) == FileOutcome::kReadOnly) Defer(item.file);
        return;
    }
  }

 private:
  // Moves the file out of the item, so the caller must not use it afterwards. A level must be
  // open, and a name already waiting there is dropped.
  void Defer(FileToProcess& file) {
    std::vector<FileToProcess>& level = read_only_.back();
    for (const FileToProcess& known : level)
      if (known.name == file.name) return;
    level.push_back(std::move(file));
  }

  std::vector<std::vector<FileToProcess>> read_only_;  // for each level being walked
};

}  // namespace

void RunFiles(const WalkPlan& plan) {
  RunTurns turns;
  FilePool pool;
  // Nothing to look for: every file is only shown, and a look ahead would be read in vain.
  bool ahead = RunScanRule().can_match() &&
               pool.Start(plan, RunLookPlan(true),
                          Settings().automatic != 0 ? PoolReach::kFar : PoolReach::kNear);
  // Also taken when the pool did not start: the files are then processed without a look.
  if (!ahead) {
    Walk(
        plan, [&](WalkItem&& item) { turns.Take(item, nullptr); }, StopRequested);
    return;
  }
  PoolItem next;
  while (!StopRequested() && pool.Next(next))
    turns.Take(next.item, next.looked ? &next.look : nullptr);
  pool.Stop();
}

}  // namespace app
