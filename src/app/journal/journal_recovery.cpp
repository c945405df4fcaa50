#include "app/journal/journal_recovery.h"

#include "app/journal/journal_files.h"
#include "app/journal/journal_put_back.h"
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

std::string RunName(const RunHeader& header) {
  return "the run of " + platform::LocalTimeText(header.time_ns) + " in " + header.directory;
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
    std::uint64_t sum = 0;
    if (KeepText(held->fd(), entry.held_name, run_fd, number, ModelOf(entry), &sum) == 0) {
      run.Append(KeptRecord(number, entry.original.size, sum));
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

void CompleteCopy(OpenedRun& run, const JournalEntry& entry, std::vector<std::string>& told) {
  const int run_fd = run.folder->fd();
  const std::uint64_t number = entry.number;
  platform::DeleteAt(run_fd, PartTextName(number));
  if (entry.state == EntryState::kKept && !entry.left_known) {
    platform::SharedDir folder;
    platform::FileInfo info;
    const bool there = platform::OpenFolder(entry.folder, folder) == 0 &&
                       platform::StatAt(folder->fd(), entry.name, info, false) == 0;
    if (there && info.IsRegular() && info.identity != entry.original.identity &&
        TextMatches(folder->fd(), entry.name, entry.left.size, entry.checksum)) {
      run.Append(LeftRecord(number, StateOf(info)));
      return;
    }
    // Neither the original nor the changed text: the run may have replaced the file before
    // someone changed or removed it, so the copy may be the original's one way back. It stays.
    if (!there || info.identity != entry.original.identity) {
      told.push_back(entry.shown_path +
                     ": it is neither its original nor the text Zarn was putting in its place "
                     "when it was stopped, so it was left as it is; its original is kept in " +
                     KeptOriginalPath(run, entry));
      return;
    }
  }
  if (entry.state == EntryState::kKept && entry.left_known) return;
  platform::DeleteAt(run_fd, KeptTextName(number));
  run.Append(SkippedRecord(number));
}

// False when the file holds a mix of the two texts that could not be mended yet.
bool CompleteInPlace(OpenedRun& run, const JournalEntry& entry, std::vector<std::string>& told) {
  const int run_fd = run.folder->fd();
  const std::uint64_t number = entry.number;
  platform::DeleteAt(run_fd, PartTextName(number));
  auto not_made = [&] {
    platform::DeleteAt(run_fd, KeptTextName(number));
    platform::DeleteAt(run_fd, ChangedTextName(number));
    run.Append(SkippedRecord(number));
    return true;
  };
  // Nothing is written over the file before its original's text is kept.
  if (entry.state == EntryState::kAnnounced) return not_made();
  // Whatever stands there now is not provably the run's: it stays, and so does its original.
  auto left = [&](const std::string& why) {
    told.push_back(entry.shown_path + ": " + why +
                   ", so it was left as it is; its original is kept in " +
                   KeptOriginalPath(run, entry));
    return true;
  };
  platform::SharedDir folder;
  platform::FileInfo info;
  if (platform::OpenFolder(entry.folder, folder) != 0 ||
      platform::StatAt(folder->fd(), entry.name, info, false) != 0 || !info.IsRegular() ||
      info.identity != entry.original.identity)
    return left("it is not the file Zarn was changing in place when it was stopped");
  if (TextMatches(folder->fd(), entry.name, entry.left.size, entry.checksum)) {
    run.Append(LeftRecord(number, StateOf(info)));
    platform::DeleteAt(run_fd, ChangedTextName(number));
    return true;
  }
  switch (TellInPlaceMix(folder->fd(), entry.name, run_fd, number)) {
    case InPlaceMix::kOriginal:
      return not_made();
    case InPlaceMix::kMix:
      if (WriteBackInPlace(run_fd, number, entry.original.size, folder->fd(), entry.name,
                           entry.original.identity) != 0)
        return false;
      told.push_back(entry.shown_path +
                     ": Zarn was stopped while it changed it in place; its original text was "
                     "written back");
      return not_made();
    case InPlaceMix::kNeither:
      break;
  }
  return left("it changed after Zarn was stopped while changing it in place");
}

}  // namespace

bool CompleteRun(OpenedRun& run, std::vector<std::string>& told) {
  for (const JournalEntry& entry : run.record.entries) {
    if (!IsOpen(entry)) continue;
    if (entry.kind == EntryKind::kExchange) CompleteExchange(run, entry);
    if (entry.kind == EntryKind::kCopied) CompleteCopy(run, entry, told);
  }
  // The latest first: should one file have been begun twice, its first original is the one
  // written back last.
  bool whole = true;
  for (auto it = run.record.entries.rbegin(); it != run.record.entries.rend(); ++it) {
    if (it->kind == EntryKind::kInPlace && IsOpen(*it) && !CompleteInPlace(run, *it, told))
      whole = false;
  }
  if (!whole) return false;
  run.Append(EndRecord());
  std::string text;
  if (platform::ReadWholeOpenFile(run.log, text) == 0) run.record = ParseRunLog(text);
  // A file's record comes before its changed text may wait in the run's folder for the
  // exchange: one no record tells of is a changed text a kill left there before its record.
  if (run.record.damaged == 0)
    for (const std::string& stray : StrayKeptFiles(run))
      platform::DeleteAt(run.folder->fd(), stray);
  (void)WriteSummary(run.folder, run.record.header, run.record.KeptBytes(), run.record.KeptFiles());
  return true;
}

namespace {

// The put-back a kill cut short in the run finished or tidied, so that nothing of the undo's
// own stays in a user's folder.
void FinishHalfDoneUndo(OpenedRun& run) {
  for (JournalEntry& entry : run.record.entries) {
    if (entry.undo == UndoState::kPutBack || entry.state != EntryState::kKept ||
        !entry.left_known || entry.kind == EntryKind::kNewName)
      continue;
    platform::SharedDir folder;
    if (platform::OpenFolder(entry.folder, folder) == 0) FinishCutShort(run, entry, folder->fd());
  }
}

}  // namespace

std::vector<std::string> RecoverJournal(const OpenedJournal& journal) {
  std::vector<std::string> told;
  const JournalPlace& place = journal.place;
  if (!place.refused.empty())
    told.push_back("the journal was not read where it is not the user's alone (" + place.refused +
                   ")");
  if (journal.error != 0) return told;
  const platform::SharedDir& root = journal.root;
  const std::vector<std::string> ids = TidyJournalFolder(root);
  const std::int64_t now = platform::NowNanoseconds();
  for (const std::string& id : ids) {
    bool summary = HasSummary(root, id);
    bool undoing = IsBeingUndone(root, id);
    if (summary && !undoing) continue;
    OpenedRun run;
    std::string why;
    int error = OpenStoredRun(root, id, run, &why);
    if (error == EPERM) {
      told.push_back("the run " + id + " in " + place.path + " was not read (" + why + ")");
      continue;
    }
    if (error != 0) continue;
    if (!run.record.has_header) {
      if (now - TimeOfRunId(id) > kYoungestUnheadedRunNs) {
        run.log.Close();
        RemoveStoredRun(root, id);
      }
      continue;
    }
    if (!summary) {
      const std::size_t before = told.size();
      const bool whole = CompleteRun(run, told);
      told.insert(told.begin() + static_cast<std::ptrdiff_t>(before),
                  "completed what " + RunName(run.record.header) +
                      " left when it was stopped: " + std::to_string(run.record.KeptFiles()) +
                      (run.record.KeptFiles() == 1 ? " original kept" : " originals kept") +
                      (whole ? " (zarn --runs lists it)"
                             : "; a file it was changing in place is mended by the next run that "
                               "changes files"));
    }
    if (undoing) {
      FinishHalfDoneUndo(run);
      told.push_back("finished what the undo of " + RunName(run.record.header) +
                     " left when it was stopped");
    }
  }
  return told;
}

}  // namespace app
