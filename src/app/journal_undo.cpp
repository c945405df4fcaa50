#include "app/journal_undo.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/journal_files.h"
#include "app/journal_recovery.h"
#include "app/passed_over.h"
#include "platform/journal_host.h"

namespace app {
namespace {

constexpr int kAllPutBack = 0;
constexpr int kSomeLeft = 1;
constexpr int kNothingToUndo = 2;

// Where the journal lies on another file system than a file, its original is copied beside
// it under this name first; the name says which run and file it belongs to, so that what a
// kill leaves of it is known.
std::string BesideName(const OpenedRun& run, std::uint64_t number) {
  return ".zarn-undo." + run.id + "." + std::to_string(number);
}

bool IsLeft(int dir_fd, const std::string& name, const JournalEntry& entry) {
  FileState now;
  return StateAt(dir_fd, name, now) == 0 && now == entry.left;
}

// Why the file at the entry's place is not what the run left there; nothing when it is.
std::optional<std::string> ChangedSince(int dir_fd, const JournalEntry& entry) {
  platform::FileInfo info;
  int error = platform::StatAt(dir_fd, entry.name, info, false);
  if (error == ENOENT) return "it was removed or renamed after the run";
  if (error != 0) return "it cannot be examined: " + ErrorText(error);
  if (!info.IsRegular()) return "it is no longer a regular file";
  if (StateOf(info) != entry.left ||
      !TextMatches(dir_fd, entry.name, entry.left.size, entry.checksum))
    return "it was changed after the run";
  return std::nullopt;
}

void PutBackDone(OpenedRun& run, JournalEntry& entry) {
  run.Append(PutBackRecord(entry.number));
  entry.undo = UndoState::kPutBack;
}

// The original's text written back over a file changed in place. Once the record says so, the
// file may be a mix: only writing the whole original over it again makes it whole.
std::optional<std::string> Restore(OpenedRun& run, JournalEntry& entry, int dir_fd) {
  if (!entry.restoring) {
    run.Append(RestoringRecord(entry.number), true);
    entry.restoring = true;
  }
  if (int error = WriteBackInPlace(run.folder->fd(), entry.number, entry.original.size, dir_fd,
                                   entry.name, entry.original.identity);
      error != 0)
    return "cannot put it back: " + ErrorText(error);
  PutBackDone(run, entry);
  platform::DeleteAt(run.folder->fd(), KeptTextName(entry.number));
  return std::nullopt;
}

// Written back where it stands, only where it is still exactly what the run left and no other
// program writes to it.
std::optional<std::string> PutBackInPlace(OpenedRun& run, JournalEntry& entry, int dir_fd) {
  platform::HostFile held;
  platform::FileInfo info;
  if (int error = platform::OpenForReadingAt(dir_fd, entry.name, held, info, false); error != 0)
    return "it cannot be examined: " + ErrorText(error);
  if (StateOf(info) != entry.left) return "it changed while Zarn was putting it back";
  if (platform::HoldAgainstWriters(held) != 0) return "another program has it open for writing";
  // The write back holds the file alone, under a lease where it can.
  held.Close();
  return Restore(run, entry, dir_fd);
}

// A put-back cut short: true when it had got as far as the exchange (and is now finished).
bool FinishCutShort(OpenedRun& run, JournalEntry& entry, int dir_fd) {
  if (entry.kind == EntryKind::kInPlace) return entry.restoring && !Restore(run, entry, dir_fd);
  const int run_fd = run.folder->fd();
  const std::string kept = KeptTextName(entry.number);
  const std::string beside = BesideName(run, entry.number);
  platform::FileInfo info;
  if (platform::StatAt(dir_fd, beside, info, false) == 0) {
    if (info.IsRegular() && StateOf(info) == entry.left) {
      PutBackDone(run, entry);
      platform::DeleteAt(dir_fd, beside);
      platform::DeleteAt(run_fd, kept);
      return true;
    }
    platform::DeleteAt(dir_fd, beside);  // a copy that never took the file's place
  }
  FileState now;
  if (entry.kind == EntryKind::kExchange && StateAt(dir_fd, entry.name, now) == 0 &&
      now.identity == entry.original.identity && IsLeft(run_fd, kept, entry)) {
    PutBackDone(run, entry);
    platform::DeleteAt(run_fd, kept);
    return true;
  }
  return false;
}

// Through a copy beside the file, for a journal on another file system.
std::optional<std::string> PutBackByCopy(OpenedRun& run, JournalEntry& entry, int dir_fd) {
  const int run_fd = run.folder->fd();
  const std::string beside = BesideName(run, entry.number);
  if (int error = CopyText(run_fd, KeptTextName(entry.number), dir_fd, beside, ModelOf(entry));
      error != 0)
    return "its original could not be copied back beside it: " + ErrorText(error);
  if (auto changed = ChangedSince(dir_fd, entry)) {
    platform::DeleteAt(dir_fd, beside);
    return changed;
  }
  int error = platform::ExchangeNamesAt(dir_fd, beside, dir_fd, entry.name);
  if (error == 0 && !IsLeft(dir_fd, beside, entry)) {
    platform::ExchangeNamesAt(dir_fd, beside, dir_fd, entry.name);
    platform::DeleteAt(dir_fd, beside);
    return "it changed while Zarn was putting it back";
  }
  if (error != 0 && platform::ExchangeUnsupported(error))
    error = platform::RenameReplacingAt(dir_fd, beside, dir_fd, entry.name);
  if (error != 0) {
    platform::DeleteAt(dir_fd, beside);
    return "cannot put it back: " + ErrorText(error);
  }
  PutBackDone(run, entry);
  platform::DeleteAt(dir_fd, beside);
  platform::DeleteAt(run_fd, KeptTextName(entry.number));
  return std::nullopt;
}

// Puts one file back; why it stays as it is, or nothing.
std::optional<std::string> PutBack(OpenedRun& run, JournalEntry& entry) {
  if (entry.state == EntryState::kLost) return "its original was not kept in the journal";
  if (entry.state != EntryState::kKept || !entry.left_known) return std::nullopt;
  platform::SharedDir folder;
  if (int error = platform::OpenFolder(entry.folder, folder); error != 0)
    return "its folder cannot be opened: " + ErrorText(error);
  const int dir_fd = folder->fd();
  if (entry.kind == EntryKind::kNewName) {
    if (auto changed = ChangedSince(dir_fd, entry)) return changed;
    if (int error = platform::DeleteAt(dir_fd, entry.name); error != 0)
      return "cannot remove it: " + ErrorText(error);
    PutBackDone(run, entry);
    return std::nullopt;
  }
  // Begun already: the file may be a mix, which only the whole original makes whole again.
  if (entry.kind == EntryKind::kInPlace && entry.restoring) return Restore(run, entry, dir_fd);
  if (FinishCutShort(run, entry, dir_fd)) return std::nullopt;
  if (auto changed = ChangedSince(dir_fd, entry)) return changed;
  if (entry.kind == EntryKind::kInPlace) return PutBackInPlace(run, entry, dir_fd);
  const int run_fd = run.folder->fd();
  const std::string kept = KeptTextName(entry.number);
  platform::FileInfo info;
  if (platform::StatAt(run_fd, kept, info, false) != 0 || !info.IsRegular())
    return "its original is missing from the journal";
  int error = platform::ExchangeNamesAt(run_fd, kept, dir_fd, entry.name);
  if (error == EXDEV || (error != 0 && platform::ExchangeUnsupported(error)))
    return PutBackByCopy(run, entry, dir_fd);
  if (error != 0) return "cannot put it back: " + ErrorText(error);
  // Another program may have changed it in the moment before the exchange.
  if (!IsLeft(run_fd, kept, entry)) {
    platform::ExchangeNamesAt(run_fd, kept, dir_fd, entry.name);
    return "it changed while Zarn was putting it back";
  }
  PutBackDone(run, entry);
  platform::DeleteAt(run_fd, kept);
  return std::nullopt;
}

std::string Describe(const RunHeader& header) {
  return "the run of " + platform::LocalTimeText(header.time_ns) + " in " + header.directory +
         " (" + header.search + "=" + header.replacement + ")";
}

std::string Files(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

void FinishHalfDoneUndo(OpenedRun& run) {
  for (JournalEntry& entry : run.record.entries) {
    if (entry.undo != UndoState::kPending || entry.state != EntryState::kKept ||
        !entry.left_known || entry.kind == EntryKind::kNewName)
      continue;
    platform::SharedDir folder;
    if (platform::OpenFolder(entry.folder, folder) == 0) FinishCutShort(run, entry, folder->fd());
  }
}

int TakeBackLastRun() {
  RecoverJournal();
  platform::SharedDir root;
  std::string path;
  (void)JournalFolderPath(path);
  OpenedRun run;
  bool found = false;
  if (OpenJournalFolder(false, root) == 0) {
    std::vector<std::string> ids = StoredRunIds(root);
    for (auto it = ids.rbegin(); it != ids.rend() && !found; ++it) {
      if (!HasSummary(root, *it)) continue;
      run = OpenedRun{};
      found = OpenStoredRun(root, *it, run) == 0 && run.record.has_header;
    }
  }
  if (!found) {
    std::fprintf(stderr, "zarn: there is no run to take back: the journal%s holds none\n",
                 path.empty() ? "" : (" in " + path).c_str());
    return kNothingToUndo;
  }
  platform::HostFile marker;
  if (platform::CreateNewFileAt(run.folder->fd(), kRunUndoingName, marker) == 0) marker.Close();
  run.Append(UndoRecord(), true);
  std::size_t put_back = 0;
  std::vector<std::string> left;
  for (auto it = run.record.entries.rbegin(); it != run.record.entries.rend(); ++it) {
    JournalEntry& entry = *it;
    if (entry.undo == UndoState::kPending) {
      if (std::optional<std::string> reason = PutBack(run, entry)) {
        run.Append(LeftAsItIsRecord(entry.number, *reason));
        entry.undo = UndoState::kLeft;
        entry.undo_reason = *reason;
      }
    }
    if (entry.undo == UndoState::kPutBack) ++put_back;
    if (entry.undo == UndoState::kLeft) left.push_back(entry.shown_path + ": " + entry.undo_reason);
  }
  std::printf("zarn: took back %s: %s put back\n", Describe(run.record.header).c_str(),
              Files(put_back).c_str());
  if (!left.empty()) {
    std::fprintf(stderr, "zarn: %s left as %s:\n", Files(left.size()).c_str(),
                 left.size() == 1 ? "it is" : "they are");
    for (const std::string& line : left) std::fprintf(stderr, "  %s\n", line.c_str());
  }
  std::fflush(stdout);
  run.log.Close();
  RemoveStoredRun(root, run.id);
  return left.empty() ? kAllPutBack : kSomeLeft;
}

}  // namespace app
