#include "app/journal/journal_put_back.h"

#include <unistd.h>

#include "app/journal/journal_files.h"
#include "app/run/passed_over.h"
#include "platform/journal_host.h"

namespace app {

bool IsLeft(int dir_fd, const std::string& name, const JournalEntry& entry) {
  FileState now;
  return StateAt(dir_fd, name, now) == 0 && now == entry.left;
}

std::string BesideName(const OpenedRun& run, std::uint64_t number) {
  return ".zarn-undo." + run.id + "." + std::to_string(number);
}

void PutBackDone(OpenedRun& run, JournalEntry& entry) {
  run.Append(PutBackRecord(entry.number));
  entry.undo = UndoState::kPutBack;
}

std::optional<std::string> Restore(OpenedRun& run, JournalEntry& entry, int dir_fd) {
  // Recorded only once the file is held: a later undo writes over a file recorded as begun
  // without asking whether it changed, so one that could not be had must not be recorded so.
  auto begun = [&] {
    if (entry.restoring) return;
    run.Append(RestoringRecord(entry.number), true);
    entry.restoring = true;
  };
  if (int error =
          WriteBackInPlace(run.folder->fd(), entry.number, entry.original.size, dir_fd, entry.name,
                           entry.original.identity, nullptr, begun, &entry.followed);
      error != 0)
    return "cannot put it back: " + ErrorText(error);
  PutBackDone(run, entry);
  platform::DeleteAt(run.folder->fd(), KeptTextName(entry.number));
  platform::DeleteAt(run.folder->fd(), ChangedTextName(entry.number));
  return std::nullopt;
}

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

std::optional<std::string> KeptOriginalDoubt(const OpenedRun& run, const JournalEntry& entry) {
  const int run_fd = run.folder->fd();
  const std::string kept = KeptTextName(entry.number);
  platform::FileInfo info;
  if (platform::StatAt(run_fd, kept, info, false) != 0)
    return "its original is missing from the journal";
  if (!info.IsRegular()) return "what the journal keeps as its original is not a regular file";
  // Kept by an exchange, the original keeps its owner; a copy is the user's own.
  const std::uint32_t me = static_cast<std::uint32_t>(geteuid());
  if ((info.owner != me && info.owner != entry.owner) || (info.mode & 002 & ~entry.mode) != 0)
    return "its kept original is not the user's alone";
  if (info.size != entry.original.size)
    return "its kept original is " + std::to_string(info.size) + " bytes, not the " +
           std::to_string(entry.original.size) + " the journal recorded";
  if (info.identity == entry.original.identity) {
    if (StateOf(info) != entry.original) return "its kept original changed after the run";
    return std::nullopt;
  }
  if (entry.kind == EntryKind::kExchange && entry.kept_checksum == 0)
    return "its kept original is not the file the run replaced";
  if (entry.kept_checksum != 0 && !TextMatches(run_fd, kept, info.size, entry.kept_checksum))
    return "its kept original does not hold the text the journal recorded";
  return std::nullopt;
}

// Files in the run's folder that no record accounts for: not the journal's own, and no kept
// text of a file still to be put back.
namespace {

// Files in the run's folder, not the journal's own, that no entry for which counts names.
template <typename Counts>
std::vector<std::string> KeptFilesNoEntryNames(const OpenedRun& run, Counts counts) {
  std::vector<std::string> names;
  if (platform::ListFolder(run.folder->fd(), names) != 0) return {};
  std::vector<std::string> unnamed;
  for (const std::string& name : names) {
    if (name.empty() || name[0] < '0' || name[0] > '9') continue;  // the journal's own
    bool named = false;
    for (const JournalEntry& entry : run.record.entries) {
      if (counts(entry) &&
          (name == KeptTextName(entry.number) || name == ChangedTextName(entry.number)))
        named = true;
    }
    if (!named) unnamed.push_back(name);
  }
  return unnamed;
}

}  // namespace

std::vector<std::string> StrayKeptFiles(const OpenedRun& run) {
  return KeptFilesNoEntryNames(run, [](const JournalEntry& entry) {
    return entry.state == EntryState::kKept && entry.undo != UndoState::kPutBack;
  });
}

std::vector<std::string> UnrecordedKeptFiles(const OpenedRun& run) {
  return KeptFilesNoEntryNames(run, [](const JournalEntry&) { return true; });
}

std::string KeptOriginalPath(const OpenedRun& run, const JournalEntry& entry) {
  std::string folder;
  if (platform::PathOfFolder(*run.folder, folder) != 0) folder = run.id;
  return folder + "/" + KeptTextName(entry.number);
}

}  // namespace app
