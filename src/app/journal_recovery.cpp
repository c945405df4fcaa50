#include "app/journal_recovery.h"

#include "app/journal_files.h"
#include "app/journal_undo.h"
#include "platform/journal_host.h"

namespace app {
namespace {

// A run's folder without its header may be one a live process has only just made.
constexpr std::int64_t kYoungestUnheadedRunNs = 60LL * 1000000000;

platform::FileInfo ModelOf(const JournalEntry& entry) {
  platform::FileInfo model;
  model.mode = entry.mode;
  model.owner = entry.owner;
  model.group = entry.group;
  return model;
}

void CompleteExchange(OpenedRun& run, const JournalEntry& entry) {
  const int run_fd = run.folder->fd();
  const std::uint64_t number = entry.number;
  platform::DeleteAt(run_fd, PartTextName(number));
  FileState state;
  if (StateAt(run_fd, KeptTextName(number), state) == 0 &&
      state.identity == entry.original.identity) {
    run.Append(KeptRecord(number, entry.original.size));
    return;
  }
  platform::SharedDir held;
  bool held_open = platform::OpenFolder(entry.held_folder, held) == 0;
  FileState held_state;
  bool held_there = held_open && StateAt(held->fd(), entry.held_name, held_state) == 0;
  if (held_there && held_state.identity == entry.original.identity) {
    bool copied = false;
    if (KeepText(held->fd(), entry.held_name, run_fd, number, ModelOf(entry), copied) == 0) {
      run.Append(KeptRecord(number, entry.original.size));
      return;
    }
  }
  platform::SharedDir folder;
  FileState now;
  if (platform::OpenFolder(entry.folder, folder) == 0 &&
      StateAt(folder->fd(), entry.name, now) == 0 && now.identity == entry.original.identity) {
    // Never exchanged: the changed text named for the exchange is the run's own.
    if (held_there && held_state == entry.left) platform::DeleteAt(held->fd(), entry.held_name);
    run.Append(SkippedRecord(number));
    return;
  }
  run.Append(LostRecord(number));
}

void CompleteCopy(OpenedRun& run, const JournalEntry& entry) {
  const int run_fd = run.folder->fd();
  const std::uint64_t number = entry.number;
  platform::DeleteAt(run_fd, PartTextName(number));
  if (entry.state == EntryState::kKept && !entry.left_known) {
    platform::SharedDir folder;
    platform::FileInfo info;
    if (platform::OpenFolder(entry.folder, folder) == 0 &&
        platform::StatAt(folder->fd(), entry.name, info, false) == 0 && info.IsRegular() &&
        info.identity != entry.original.identity &&
        TextMatches(folder->fd(), entry.name, entry.left.size, entry.checksum)) {
      run.Append(LeftRecord(number, StateOf(info)));
      return;
    }
  }
  if (entry.state == EntryState::kKept && entry.left_known) return;
  platform::DeleteAt(run_fd, KeptTextName(number));
  run.Append(SkippedRecord(number));
}

}  // namespace

void CompleteRun(OpenedRun& run) {
  for (const JournalEntry& entry : run.record.entries) {
    bool open =
        entry.state == EntryState::kAnnounced ||
        (entry.kind == EntryKind::kCopied && entry.state == EntryState::kKept && !entry.left_known);
    if (!open) continue;
    if (entry.kind == EntryKind::kExchange) CompleteExchange(run, entry);
    if (entry.kind == EntryKind::kCopied) CompleteCopy(run, entry);
  }
  run.Append(EndRecord());
  std::string text;
  if (platform::ReadWholeFileAt(run.folder->fd(), kRunLogName, text) == 0)
    run.record = ParseRunLog(text);
  (void)WriteSummary(run.folder, run.record.header, run.record.KeptBytes(), run.record.KeptFiles());
}

void RecoverJournal() {
  platform::SharedDir root;
  if (OpenJournalFolder(false, root) != 0) return;
  TidyJournalFolder(root);
  const std::int64_t now = platform::NowNanoseconds();
  for (const std::string& id : StoredRunIds(root)) {
    bool summary = HasSummary(root, id);
    bool undoing = IsBeingUndone(root, id);
    if (summary && !undoing) continue;
    OpenedRun run;
    if (OpenStoredRun(root, id, run) != 0) continue;
    if (!run.record.has_header) {
      if (now - TimeOfRunId(id) > kYoungestUnheadedRunNs) {
        run.log.Close();
        RemoveStoredRun(root, id);
      }
      continue;
    }
    if (!summary) CompleteRun(run);
    if (undoing) FinishHalfDoneUndo(run);
  }
}

}  // namespace app
