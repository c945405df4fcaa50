#include "app/journal/journal_undo.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/journal/journal_files.h"
#include "app/journal/journal_put_back.h"
#include "app/journal/journal_store.h"
#include "app/run/passed_over.h"
#include "platform/journal_host.h"
#include "support/strings.h"

namespace app {
namespace {

constexpr int kAllPutBack = 0;
constexpr int kSomeLeft = 1;
constexpr int kNothingToUndo = 2;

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

// Puts one file back; why it stays as it is, or nothing when it is back or was never replaced.
std::optional<std::string> PutBack(OpenedRun& run, JournalEntry& entry) {
  if (entry.state == EntryState::kSkipped) return std::nullopt;
  if (entry.state == EntryState::kLost) return "its original was not kept in the journal";
  if (entry.state != EntryState::kKept)
    return "the journal does not tell whether the run replaced it";
  if (!entry.left_known)
    return "the journal does not tell what the run left there; its original is kept in " +
           KeptOriginalPath(run, entry);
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
  if (auto doubt = KeptOriginalDoubt(run, entry))
    return *doubt + "; what the journal keeps is in " + KeptOriginalPath(run, entry);
  if (auto changed = ChangedSince(dir_fd, entry)) return changed;
  if (entry.kind == EntryKind::kInPlace) return PutBackInPlace(run, entry, dir_fd);
  // A program writing to the file would go on writing to the text the undo takes away.
  platform::HostFile held;
  platform::FileInfo held_info;
  if (platform::OpenForReadingAt(dir_fd, entry.name, held, held_info, false) != 0 ||
      StateOf(held_info) != entry.left)
    return "it changed while Zarn was putting it back";
  if (platform::HoldAgainstWriters(held) != 0) return "another program has it open for writing";
  const int run_fd = run.folder->fd();
  const std::string kept = KeptTextName(entry.number);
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

std::string Shown(std::string_view text) { return support::PrintableText(text); }

std::string Describe(const std::string& id, const RunHeader& header) {
  return "the run " + id + " of " + platform::LocalTimeText(header.time_ns) + " in " +
         Shown(header.directory) + " (" + Shown(header.search) + "=" + Shown(header.replacement) +
         ")";
}

std::string Files(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files");
}

struct ChosenRun {
  platform::SharedDir root;
  JournalPlace place;
  OpenedRun run;
};

// The run named, or the newest, in the journal as opened: opened and held, or the exit code
// with what was said (what was refused on the way to the journal too, unless refusal_told). A
// run whose first record is damaged is chosen only where it may be given up.
int ChooseRun(const OpenedJournal& journal, bool refusal_told,
              const std::optional<std::string>& name, const char* doing, ChosenRun& chosen,
              bool damaged_too = false) {
  chosen.root = journal.root;
  chosen.place = journal.place;
  const int opened = journal.error;
  if (!chosen.place.refused.empty() && !refusal_told)
    std::fprintf(stderr, "zarn: the journal was not read where it is not the user's alone (%s)\n",
                 Shown(chosen.place.refused).c_str());
  const std::string in = chosen.place.path.empty() ? "" : " in " + Shown(chosen.place.path);
  // A journal there but not read now is never told as holding no run.
  int unread = opened == ENOENT || opened == EPERM ? 0 : opened;
  std::vector<std::string> ids;
  if (opened == 0) ids = StoredRunIds(chosen.root, &unread);
  if (unread != 0) {
    std::fprintf(stderr, "zarn: the journal%s could not be read (%s); nothing was %s\n", in.c_str(),
                 ErrorText(unread).c_str(), doing);
    return kNothingToUndo;
  }
  if (name && std::find(ids.begin(), ids.end(), *name) == ids.end()) {
    std::fprintf(stderr, "zarn: the journal%s holds no run named %s (zarn --runs lists them)\n",
                 in.c_str(), Shown(*name).c_str());
    return kNothingToUndo;
  }
  const std::int64_t now = platform::NowNanoseconds();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    if (name && *it != *name) continue;
    const std::string shown = Shown(*it);
    std::string why;
    chosen.run = OpenedRun{};
    int error = OpenStoredRun(chosen.root, *it, chosen.run, &why);
    if (error == EWOULDBLOCK) {
      // A run that has ended is held only by an undo (or a --forget) of another process.
      if (IsBeingUndone(chosen.root, *it) || HasSummary(chosen.root, *it)) {
        std::fprintf(stderr, "zarn: another undo is at work on the run %s; nothing was %s\n",
                     shown.c_str(), doing);
      } else {
        std::fprintf(stderr, "zarn: the run %s is still at work; nothing was %s\n", shown.c_str(),
                     doing);
      }
      return kNothingToUndo;
    }
    if (error == EPERM) {
      std::fprintf(stderr, "zarn: the run %s%s was not read (%s); nothing was %s\n", shown.c_str(),
                   in.c_str(), Shown(why).c_str(), doing);
      return kNothingToUndo;
    }
    // A run whose first record is damaged though it recorded more is never passed over.
    const RunRecord& record = chosen.run.record;
    if (error == 0 && !record.has_header &&
        (!record.entries.empty() || record.damaged != 0 || HasSummary(chosen.root, *it))) {
      if (damaged_too) return 0;
      std::fprintf(stderr,
                   "zarn: the run %s%s is damaged: its first record cannot be read; nothing was "
                   "%s\n",
                   shown.c_str(), in.c_str(), doing);
      return 1;
    }
    // A folder only just made by a run that has not written its header yet is still at work.
    if (error == 0 && !record.has_header && now - TimeOfRunId(*it) < 60LL * 1000000000) {
      std::fprintf(stderr, "zarn: the run %s is still at work; nothing was %s\n", shown.c_str(),
                   doing);
      return kNothingToUndo;
    }
    if (error == 0 && chosen.run.record.has_header) return 0;
    // Only a folder a run left before its first record is passed over for an older run.
    if (error != 0) {
      std::fprintf(stderr, "zarn: the run %s cannot be read (%s); nothing was %s\n", shown.c_str(),
                   ErrorText(error).c_str(), doing);
      return kNothingToUndo;
    }
    if (name) break;
  }
  std::fprintf(stderr, "zarn: there is no run to take back: the journal%s holds none\n",
               in.c_str());
  return kNothingToUndo;
}

}  // namespace

int TakeBackRun(const std::optional<std::string>& name, const OpenedJournal& journal) {
  ChosenRun chosen;
  if (int code = ChooseRun(journal, true, name, "taken back", chosen); code != 0) return code;
  OpenedRun& run = chosen.run;
  const std::string described = Describe(run.id, run.record.header);
  if (run.record.off) {
    std::fprintf(stderr,
                 "zarn: %s kept no journal (ZARN_JOURNAL=off): nothing of it can be taken back\n",
                 described.c_str());
    return kNothingToUndo;
  }
  platform::HostFile marker;
  if (platform::CreateNewFileAt(run.folder->fd(), kRunUndoingName, marker) == 0) marker.Close();
  run.Append(UndoRecord(), true);
  std::size_t put_back = 0;
  std::vector<std::string> left;
  for (auto it = run.record.entries.rbegin(); it != run.record.entries.rend(); ++it) {
    JournalEntry& entry = *it;
    // What an earlier undo put back is not counted again.
    if (entry.undo == UndoState::kPutBack) continue;
    if (std::optional<std::string> reason = PutBack(run, entry)) {
      run.Append(LeftAsItIsRecord(entry.number, *reason));
      entry.undo = UndoState::kLeft;
      entry.undo_reason = *reason;
      left.push_back(Shown(entry.shown_path) + ": " + Shown(*reason));
    }
    if (entry.undo == UndoState::kPutBack) ++put_back;
  }
  std::vector<std::string> doubts;
  if (run.record.damaged > 0)
    doubts.push_back(std::to_string(run.record.damaged) +
                     " damaged records in its log: the files they told of are not known");
  for (const std::string& stray : UnrecordedKeptFiles(run))
    doubts.push_back("a kept file no record accounts for: " + Shown(stray));
  // Kept while anything of it may still come back: a file whose original is still kept, or a
  // log that does not tell everything.
  bool keep = !doubts.empty();
  for (const JournalEntry& entry : run.record.entries)
    if (entry.state == EntryState::kKept && entry.undo != UndoState::kPutBack) keep = true;
  std::printf("zarn: took back %s: %s put back\n", described.c_str(), Files(put_back).c_str());
  std::fflush(stdout);
  if (!left.empty()) {
    std::fprintf(stderr, "zarn: %s left as %s:\n", Files(left.size()).c_str(),
                 left.size() == 1 ? "it is" : "they are");
    for (const std::string& line : left) std::fprintf(stderr, "  %s\n", line.c_str());
  }
  for (const std::string& doubt : doubts)
    std::fprintf(stderr, "zarn: the journal holds %s\n", doubt.c_str());
  for (const JournalEntry& entry : run.record.entries) {
    if (entry.followed)
      std::fprintf(stderr,
                   "zarn: %s: its original is back; another program wrote to it meanwhile, and "
                   "what it wrote follows the original\n",
                   Shown(entry.shown_path).c_str());
  }
  if (keep) {
    // --runs then tells what the run still keeps, not what it kept when it ended.
    std::uint64_t kept_files = 0;
    std::uint64_t kept_bytes = 0;
    for (const JournalEntry& entry : run.record.entries) {
      if (entry.state != EntryState::kKept || entry.undo == UndoState::kPutBack) continue;
      ++kept_files;
      kept_bytes += entry.kept_bytes;
    }
    if (HasSummary(chosen.root, run.id))
      WriteSummary(run.folder, run.record.header, kept_bytes, kept_files);
    std::fprintf(stderr,
                 "zarn: the run %s stays in the journal with what it keeps: zarn --undo tries "
                 "again, zarn --forget %s gives it up\n",
                 Shown(run.id).c_str(), Shown(run.id).c_str());
    platform::DeleteAt(run.folder->fd(), kRunUndoingName);
    run.log.Close();
  } else {
    run.log.Close();
    RemoveStoredRun(chosen.root, run.id);
  }
  return left.empty() && doubts.empty() ? kAllPutBack : kSomeLeft;
}

int ForgetRun(const std::optional<std::string>& name) {
  ChosenRun chosen;
  if (int code = ChooseRun(OpenJournal(), false, name, "given up", chosen, true); code != 0)
    return code;
  OpenedRun& run = chosen.run;
  const bool damaged = !run.record.has_header;
  const std::string described =
      damaged ? "the damaged run " + Shown(run.id) : Describe(run.id, run.record.header);
  std::size_t kept = 0;
  for (const JournalEntry& entry : run.record.entries)
    if (entry.state == EntryState::kKept && entry.undo != UndoState::kPutBack) ++kept;
  run.log.Close();
  if (int error = RemoveStoredRun(chosen.root, run.id); error != 0) {
    std::fprintf(stderr, "zarn: %s could not be given up: %s\n", described.c_str(),
                 ErrorText(error).c_str());
    return kSomeLeft;
  }
  if (damaged)
    std::printf("zarn: gave up %s and everything it kept\n", described.c_str());
  else
    std::printf("zarn: gave up %s: %zu kept %s gone\n", described.c_str(), kept,
                kept == 1 ? "original is" : "originals are");
  return kAllPutBack;
}

}  // namespace app
