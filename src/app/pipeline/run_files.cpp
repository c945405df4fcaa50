#include "app/pipeline/run_files.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "app/pipeline/engine.h"
#include "app/pipeline/file_pool.h"
#include "app/run/passed_over.h"
#include "app/run/stop.h"

namespace app {
namespace {

class RunTurns {
 public:
  explicit RunTurns(Engine& engine) : engine_(engine) {}

  void Take(WalkItem& item, FileLook* look) {
    // What the run tells of this turn, its commits' notes included, has the item's place.
    SetNoteSequence(WalkNoteSequence(item.sequence));
    switch (item.step) {
      case WalkStep::kEnter:
        read_only_.emplace_back();
        return;
      case WalkStep::kLeave:
        for (const FileToProcess& file : read_only_.back().files) {
          if (StopRequested(engine_.tally)) break;
          TellIfReadOnlyHolds(engine_, file);
        }
        read_only_.pop_back();
        return;
      case WalkStep::kNote:
        NoteRunProblem(item.note);
        return;
      case WalkStep::kNotice:
        NoteEntryLeftAsDesigned(item.note);
        return;
      case WalkStep::kReadOnly:
        Defer(item.file);
        return;
      case WalkStep::kFile:
        if (ProcessFile(engine_, item.file, look) == FileOutcome::kReadOnly) Defer(item.file);
        return;
    }
  }

 private:
  void Defer(FileToProcess& file) {
    ReadOnly& level = read_only_.back();
    // A directory may hold a great many read-only files, each met once for every spec.
    if (!level.names.insert(file.name).second) return;
    level.files.push_back(std::move(file));
  }

  struct ReadOnly {
    std::vector<FileToProcess> files;  // in the order the walk met them
    std::unordered_set<std::string> names;
  };
  Engine& engine_;
  std::vector<ReadOnly> read_only_;  // for each level being walked
};

}  // namespace

void WalkDirectories(Engine& engine) {
  WalkPlan plan = RunWalkPlan(engine.plan);
  RunTurns turns(engine);
  FilePool pool;
  // Nothing to look for: every file is only shown, and a look ahead would be read in vain.
  bool ahead = engine.rule.can_match() &&
               pool.Start(plan, RunLookPlan(engine, true),
                          engine.plan.automatic ? PoolReach::kFar : PoolReach::kNear);
  auto stop = [&engine] { return StopRequested(engine.tally); };
  if (!ahead) {
    Walk(
        plan, [&](WalkItem& item) { turns.Take(item, nullptr); }, stop);
    return;
  }
  PoolItem next;
  while (!stop() && pool.Next(next)) turns.Take(next.item, next.looked ? &next.look : nullptr);
  pool.Stop();
}

}  // namespace app
