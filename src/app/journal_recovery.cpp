#include "app/journal_recovery.h"

#include "app/journal_files.h"
#include "app/journal_undo.h"
#include "platform/journal_host.h"

namespace app {
namespace {

// A run's folder without its header may be one a live process has only just made.
constexpr std::int64_t kYoungestUnheadedRunNs = 60LL * 1000000000;

// The run got no further with the file than its record, or than keeping its original while
// what it left there is still to be told (an exchange tells that in its record already).
bool IsOpen(const JournalEntry& entry) {
  return entry.state == EntryState::kAnnounced ||
         (entry.state == EntryState::kKept && !entry.left_known);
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
    if (KeepText(held->fd(), entry.held_name, run_fd, number, ModelOf(entry)) == 0) {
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

// False when the file may still hold a mix of the two texts.
bool CompleteInPlace(OpenedRun& run, const JournalEntry& entry) {
  const int run_fd = run.folder->fd();
  const std::uint64_t number = entry.number;
  platform::DeleteAt(run_fd, PartTextName(number));
  auto not_made = [&] {
    platform::DeleteAt(run_fd, KeptTextName(number));
    run.Append(SkippedRecord(number));
    return true;
  };
  // Nothing is written over the file before its original's text is kept.
  if (entry.state == EntryState::kAnnounced) return not_made();
  platform::SharedDir folder;
  platform::FileInfo info;
  if (platform::OpenFolder(entry.folder, folder) != 0 ||
      platform::StatAt(folder->fd(), entry.name, info, false) != 0 || !info.IsRegular() ||
      info.identity != entry.original.identity)
    return not_made();  // another file stands there now: this one is out of reach
  if (TextMatches(folder->fd(), entry.name, entry.left.size, entry.checksum)) {
    run.Append(LeftRecord(number, StateOf(info)));
    return true;
  }
  // Untouched: the write never began.
  if (StateOf(info) == entry.original) return not_made();
  if (WriteBackInPlace(run_fd, number, entry.original.size, folder->fd(), entry.name,
                       entry.original.identity) != 0)
    return false;
  return not_made();
}

}  // namespace

bool CompleteRun(OpenedRun& run) {
  for (const JournalEntry& entry : run.record.entries) {
    if (!IsOpen(entry)) continue;
    if (entry.kind == EntryKind::kExchange) CompleteExchange(run, entry);
    if (entry.kind == EntryKind::kCopied) CompleteCopy(run, entry);
  }
  // The latest first: should one file have been begun twice, its first original is the one
  // written back last.
  bool whole = true;
  for (auto it = run.record.entries.rbegin(); it != run.record.entries.rend(); ++it) {
    if (it->kind == EntryKind::kInPlace && IsOpen(*it) && !CompleteInPlace(run, *it)) whole = false;
  }
  if (!whole) return false;
  run.Append(EndRecord());
  std::string text;
  if (platform::ReadWholeFileAt(run.folder->fd(), kRunLogName, text) == 0)
    run.record = ParseRunLog(text);
  (void)WriteSummary(run.folder, run.record.header, run.record.KeptBytes(), run.record.KeptFiles());
  return true;
}

void RecoverJournal() {
  platform::SharedDir root;
  if (OpenJournalFolder(false, root) != 0) return;
  const std::vector<std::string> ids = TidyJournalFolder(root);
  const std::int64_t now = platform::NowNanoseconds();
  for (const std::string& id : ids) {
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
