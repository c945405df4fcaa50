#include "app/journal/journal.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/journal/journal_files.h"
#include "app/journal/journal_limits.h"
#include "app/journal/journal_record.h"
#include "app/journal/journal_recovery.h"
#include "app/journal/journal_store.h"
#include "app/journal/journal_sweeper.h"
#include "app/run/own_files.h"
#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "platform/dir_handle.h"
#include "platform/journal_host.h"

namespace app {
namespace {

enum class Status : std::uint8_t { kOff, kReady, kOpen, kFailed };

struct ActiveJournal {
  std::mutex mutex;
  Status status = Status::kOff;
  RunHeader header;
  platform::SharedDir root;
  OpenedRun run;
  std::uint64_t next_number = 1;
  std::uint64_t kept_bytes = 0;
  std::uint64_t kept_files = 0;
  // A file changed in place may hold a mix of two texts: the run's record stays open, so that
  // the next start of Zarn writes the original's text back.
  bool to_mend = false;
  std::vector<StoredRunSize> others;  // the older runs that may go to make room, oldest first
  std::uint64_t others_bytes = 0;
  // The journal's file system's figures as last asked, and the bytes kept by then.
  bool space_known = false;
  SpaceFigures space;
  std::uint64_t kept_when_asked = 0;
  std::string current_path;  // the current directory's path, absolute
  std::string run_path;      // the run's folder's, where the host could tell it
  JournalPlace place;
  bool recovered = false;
  bool kept_any = false;    // the run that ended kept an original   // what killed runs left is
                            // completed once, at the first change
  bool wanted_off = false;  // ZARN_JOURNAL=off, and the run that says so not yet made
  int shortage = 0;         // what the last Begin was short of (an errno), 0 when nothing
  // Records of kept originals not yet written: the run thread leaves them to the next record a
  // commit thread writes, or to the end. Lost to a crash, they are what the next start finds
  // again (each kept original is in the run's folder under its number).
  std::string deferred;
  // Writes to the log counted, and how many of them a flush has put on the disk: one flush
  // serves every record written before it began, however many commit threads wait for it.
  std::atomic<std::uint64_t> writes = 0;
  std::mutex flush_mutex;
  std::uint64_t writes_flushed = 0;  // under flush_mutex
  // Whether the current directory's entries move into the run's folder by a rename.
  bool moves_known = false;
  platform::FileIdentity moves_for;
  bool moves = false;
  // The journal's folders and log, known to the walk as the run's own: no link (one into
  // /proc/self/fd among them) hands the run its own journal to search.
  std::vector<platform::FileIdentity> own;
};

ActiveJournal journal;

std::string OptionLetters(const RunSettings& settings) {
  std::string letters;
  if (settings.automatic != 0) letters += 'A';
  if (settings.exact_case != 0) letters += 'C';
  if (settings.subdirectories != 0) letters += 'D';
  if (settings.summary_report != 0) letters += 'R';
  if (settings.whole_words != 0) letters += 'W';
  return letters;
}

std::string Absolute(const std::string& host_path) {
  if (host_path.starts_with('/')) return host_path;
  std::string_view relative = host_path;
  while (relative.starts_with("./")) relative.remove_prefix(2);
  return journal.current_path + (journal.current_path.ends_with('/') ? "" : "/") +
         std::string(relative);
}

void NoteNoWayBack(const std::string& host_path, const std::string& why) {
  NoteRunNotice(host_path + " was replaced without a way back: " + why);
}

// What the journal tells of itself comes before what it tells of any file, whichever file's
// flush or turn came upon it first.
void NoteOfTheJournal(const std::string& notice) {
  NotesOfSequence whole_run(kWholeRunSequence);
  NoteRunNotice(notice);
}

// Whether a rename can take a file from one folder to the other: the same mount, or where the
// host cannot tell mounts, the same file system.
bool SameMount(const platform::DirHandle& a, const platform::DirHandle& b) {
  std::uint64_t a_mount = 0;
  std::uint64_t b_mount = 0;
  if (a.MountId(a_mount) == 0 && b.MountId(b_mount) == 0) return a_mount == b_mount;
  return a.identity().device == b.identity().device;
}

// A run of the journal goes: out of the journal at once, its files removed later.
void LetStoredRunGo(const std::string& id) {
  std::string aside;
  if (SetStoredRunAside(journal.root, id, aside) == 0) SweepAside(journal.root, aside);
}

void DropOldest() {
  const StoredRunSize oldest = journal.others.front();
  journal.others.erase(journal.others.begin());
  journal.others_bytes -= oldest.bytes;
  platform::HostFile lock;
  if (LockStoredRun(journal.root, oldest.id, lock) == 0) LetStoredRunGo(oldest.id);
}

// The journal's file system's figures are asked again once the run has kept this many bytes
// since they were taken: a question a file costs the run thread a millisecond a thousand files.
constexpr std::uint64_t kSpaceAskedEvery = 4 << 20;

// The journal's file system's figures: those asked last, unless fresh, with what the run kept
// since taken off the room they tell (the changed texts took about as much room again).
int SpaceNow(SpaceFigures& space, bool fresh) {
  if (fresh || !journal.space_known ||
      journal.kept_bytes - journal.kept_when_asked >= kSpaceAskedEvery) {
    journal.space_known = false;
    if (int error = platform::FileSystemSpace(journal.run.folder->fd(), journal.space.total,
                                              journal.space.available);
        error != 0)
      return error;
    journal.space_known = true;
    journal.kept_when_asked = journal.kept_bytes;
  }
  space = journal.space;
  space.available -= std::min(space.available, journal.kept_bytes - journal.kept_when_asked);
  return 0;
}

// Room for one more original, the oldest runs going first where there is none.
bool MakeRoom(std::uint64_t bytes, bool copied) {
  // Figures asked earlier are enough to keep an original, never to let one go or to drop a run.
  bool fresh = false;
  for (;;) {
    SpaceFigures space;
    if (SpaceNow(space, fresh) != 0) return false;
    if (RoomToKeep(bytes, copied, journal.others_bytes + journal.kept_bytes, space,
                   CurrentJournalLimits()))
      return true;
    if (!std::exchange(fresh, true)) continue;
    // The runs already let go of give their room back first.
    if (AnythingAside()) {
      SweepNow();
      continue;
    }
    // Older runs go only where their going makes room: an original too large for the journal
    // even without them is let go, and they stay.
    SpaceFigures without_others{space.total, space.available + journal.others_bytes};
    if (journal.others.empty() ||
        !RoomToKeep(bytes, copied, journal.kept_bytes, without_others, CurrentJournalLimits()))
      return false;
    DropOldest();
  }
}

// The stored runs: those past the limits go, the rest are kept in mind to make room later.
void PruneStoredRuns(std::int64_t now) {
  std::vector<StoredRunSize> complete;
  for (const std::string& id : StoredRunIds(journal.root)) {
    std::optional<RunSummary> summary = ReadSummary(journal.root, id);
    if (summary) complete.push_back({id, TimeOfRunId(id), summary->bytes});
  }
  std::vector<std::string> going = RunsPastLimits(complete, now, CurrentJournalLimits());
  for (const StoredRunSize& run : complete) {
    if (std::find(going.begin(), going.end(), run.id) != going.end()) {
      platform::HostFile lock;
      if (LockStoredRun(journal.root, run.id, lock) == 0) {
        LetStoredRunGo(run.id);
        continue;
      }
    }
    journal.others.push_back(run);
    journal.others_bytes += run.bytes;
  }
}

// The journal's folder as the run's start opened it, while it is still there and private; else
// it is let go, to be opened again by its path.
bool HeldFolderUsable() {
  if (journal.root == nullptr) return false;
  if (RecheckJournalFolder(journal.root, journal.place) == 0) return true;
  journal.root.reset();
  journal.place = JournalPlace{};
  return false;
}

// A run's folder, made new and opened without following a link, checked as any run's folder.
int OpenNewRun(const std::string& first_records) {
  if (!HeldFolderUsable()) {
    if (int error = OpenJournalFolder(true, journal.root, &journal.place); error != 0) return error;
  }
  if (!journal.place.refused.empty())
    NoteOfTheJournal("the journal was refused where it is not the user's alone (" +
                     journal.place.refused + "): it is kept in " + journal.place.path);
  std::int64_t now = platform::NowNanoseconds();
  PruneStoredRuns(now);
  std::string id = NewRunId(now, platform::ProcessNumber());
  if (int error = platform::MakeFolderAt(journal.root->fd(), id); error != 0) return error;
  OpenedRun& run = journal.run;
  run = OpenedRun{};
  run.id = id;
  std::string why;
  int error = OpenRunFolder(journal.root, id, run.folder, why);
  if (error == 0) error = platform::OpenForAppendAt(run.folder->fd(), kRunLogName, run.log);
  if (error == 0) error = platform::TryLockFile(run.log);
  journal.header.time_ns = now;
  journal.header.directory = journal.current_path;
  // A run's first record goes on the disk with its header, by the flush that record waits for:
  // until then, the run's folder without its header is one that a kill just after it was made
  // leaves too. A run that keeps nothing has only its header and first records to flush.
  if (error == 0)
    error = run.Append(HeaderRecord(journal.header) + first_records, !first_records.empty());
  if (error != 0) {
    run.log.Close();
    platform::RemoveTree(journal.root->fd(), id);
  } else if (platform::PathOfFolder(*run.folder, journal.run_path) != 0) {
    // Changed texts then wait for their exchange beside the originals' folders.
    journal.run_path.clear();
  }
  return error;
}

void NoteOwn(const platform::FileIdentity& identity) {
  NoteOwnFile(identity);
  journal.own.push_back(identity);
}

// Before the run's first change: what killed runs left half done is completed first, and told.
void RecoverOnce() {
  if (std::exchange(journal.recovered, true)) return;
  const std::vector<std::string> told = RecoverJournal(
      HeldFolderUsable() ? OpenedJournal{0, journal.root, journal.place} : OpenJournal());
  for (const std::string& line : told) NoteOfTheJournal(line);
}

// The journal's reason for failing, in the user's words.
std::string Unkept(int error) {
  if (error == EPERM) return "it is not the user's alone: " + journal.place.refused;
  return ErrorText(error);
}

// With the journal off, the first change leaves a run that says it kept nothing, so that an
// undo says so rather than taking back an older run in its place.
void BeginWithoutJournal() {
  if (journal.status != Status::kOff || !journal.wanted_off) return;
  journal.wanted_off = false;
  RecoverOnce();
  if (platform::CurrentDirectoryPath(journal.current_path) != 0 || OpenNewRun(OffRecord()) != 0)
    return;
  journal.run.Append(EndRecord());
  (void)WriteSummary(journal.run.folder, journal.header, 0, 0, true);
  journal.run.log.Close();
  journal.run.folder.reset();
  journal.root.reset();
}

// The run's folder, made when the first file is about to be replaced.
bool Begin() {
  if (journal.status == Status::kOpen) return true;
  BeginWithoutJournal();
  if (journal.status != Status::kReady) return false;
  journal.status = Status::kFailed;
  RecoverOnce();
  int error = platform::CurrentDirectoryPath(journal.current_path);
  if (error == 0) error = OpenNewRun({});
  // Short of descriptors or memory for now (another program's, or a walk deep in a tree): not
  // a journal that cannot be had, so no file goes without one; the next file tries again.
  journal.shortage = IsShortage(error) ? error : 0;
  if (journal.shortage != 0) journal.status = Status::kReady;
  if (error != 0 && journal.shortage == 0) {
    NoteOfTheJournal("no journal could be kept" +
                     (journal.place.path.empty() ? std::string() : " in " + journal.place.path) +
                     " (" + Unkept(error) +
                     "): the files this run replaces are named as having no way back");
  }
  if (error != 0) return false;
  journal.status = Status::kOpen;
  platform::FileInfo log;
  if (journal.run.log.Stat(log) == 0) NoteOwn(log.identity);
  NoteOwn(journal.root->identity());
  NoteOwn(journal.run.folder->identity());
  return true;
}

// Begin, for a file: one the journal is short of the means to take for now is not replaced.
bool BeginFor(JournalNote& note) {
  if (Begin()) return true;
  note.shortage = journal.shortage;
  return false;
}

// The note's entry numbered and told what the original is (note.original, named note.name).
// number: one taken beforehand, or 0 for the next.
void DescribeOriginal(const std::string& host_path, std::uint64_t checksum, JournalNote& note,
                      std::uint64_t number = 0) {
  JournalEntry& entry = note.entry;
  entry.number = number != 0 ? number : journal.next_number++;
  entry.shown_path = Absolute(host_path);
  entry.name = note.name;
  entry.original = StateOf(note.original);
  entry.mode = note.original.mode;
  entry.owner = note.original.owner;
  entry.group = note.original.group;
  entry.checksum = checksum;
}

// An original to be copied into the journal before the file is touched needs room of its own
// there. With the journal held.
bool RoomForCopy(JournalNote& note) {
  if (MakeRoom(note.original.size, true)) return true;
  note.why = "the journal has no room for its original";
  return false;
}

// The note's entry as the log is to take it, with the records left to it. With the journal
// held.
std::string EntryRecords(const JournalNote& note) {
  return std::exchange(journal.deferred, {}) + EntryRecord(note.entry);
}

bool AppendEntry(const std::string& records, JournalNote& note) {
  if (int error = journal.run.Append(records); error != 0) {
    note.why = "the journal could not be written: " + ErrorText(error);
    return false;
  }
  return true;
}

// Whether the current directory's entries move into the run's folder by a rename; asked of the
// host once. With the journal held.
bool MovesIntoRun(const platform::DirHandle& from) {
  if (!journal.moves_known || from.identity() != journal.moves_for) {
    journal.moves = SameMount(from, *journal.run.folder);
    journal.moves_for = from.identity();
    journal.moves_known = true;
  }
  return journal.moves;
}

// A changed text named in the run's folder whose record did not follow: the name goes, and
// the exchange is made from the current directory as without it. Always false.
// A file the journal cannot take, since no journal could be kept: named once it is replaced.
std::shared_ptr<JournalNote> Unkeepable() {
  auto note = std::make_shared<JournalNote>();
  note->no_way_back = true;
  note->why = "no journal could be kept";
  return note;
}

bool Unheld(JournalNote& note) {
  // Its name in the run's folder goes only once the changed text has its name in the current
  // directory: a file without a name that was named once and lost that name again can never
  // be named again.
  if (note.held_in_run) note.stray = note.held;
  note.held_in_run = false;
  note.held = {};
  return false;
}

// The file's record; false when the run's journal cannot take it (the note then tells why, for
// a file the swap does replace). With changed (the changed text without a name yet), it is
// named in the run's folder where a rename reaches it from the original's folder and from the
// current directory.
bool WriteAnnouncement(const std::string& host_path, const support::FilePlace& a,
                       const FileState& left, const platform::DirHandle& held_directory,
                       const std::string& held_name, const platform::FileInfo* expected,
                       std::uint64_t checksum, JournalNote& note,
                       const platform::HostFile* changed = nullptr) {
  std::uint64_t number = 0;
  platform::SharedDir run_folder;
  {
    std::lock_guard lock(journal.mutex);
    if (!BeginFor(note)) return false;
    if (changed != nullptr && !journal.run_path.empty() && MovesIntoRun(held_directory)) {
      number = journal.next_number++;
      run_folder = journal.run.folder;
    }
  }
  // Looked up before the journal is held: the run's exchanges wait for it.
  // Where the swap will find the file; should anything here fail, so will the swap.
  if (platform::ResolveEntry(a.directory, a.name, note.folder, note.name) != 0) return false;
  if (platform::StatAt(note.folder->fd(), note.name, note.original, false) != 0 ||
      !note.original.IsRegular())
    return false;
  if (expected != nullptr && expected->identity != note.original.identity) return false;
  bool exchanged = SameMount(*note.folder, held_directory);
  // The run's folder shares the current directory's file system, and so the original's.
  if (run_folder != nullptr && exchanged &&
      platform::LinkUnnamedFileAt(*changed, run_folder->fd(), KeptTextName(number)) == 0) {
    note.held_in_run = true;
    note.held = {run_folder, KeptTextName(number)};
  }
  std::string folder_path;
  std::string held_folder_path;  // the run's folder's is known already
  bool paths_told =
      platform::PathOfFolder(*note.folder, folder_path) == 0 &&
      (note.held_in_run || platform::PathOfFolder(held_directory, held_folder_path) == 0);
  std::string records;
  {
    std::lock_guard lock(journal.mutex);
    note.no_way_back = true;
    note.why = "no journal could be kept";
    if (!BeginFor(note)) return Unheld(note);
    JournalEntry& entry = note.entry;
    DescribeOriginal(host_path, checksum, note, number);
    entry.held_name = held_name;
    entry.left = left;
    if (note.held_in_run) {
      held_folder_path = journal.run_path;
      entry.held_name = note.held.name;
    }
    note.no_way_back = true;
    if (!paths_told) {
      note.why = "its folder's path cannot be told";
      return Unheld(note);
    }
    entry.folder = std::move(folder_path);
    entry.held_folder = std::move(held_folder_path);
    entry.kind = exchanged ? EntryKind::kExchange : EntryKind::kCopied;
    // The changed text's size is known either way; the rest of what the run leaves is known
    // beforehand only where the changed text itself takes the original's place.
    entry.left_known = exchanged;
    if (!exchanged) entry.left = FileState{{}, left.size, 0, 0};
    if (!exchanged && !RoomForCopy(note)) return false;
    records = EntryRecords(note);
  }
  // Written outside the journal's hold too: a write may wait for the file system's own
  // journal, and the run's exchanges would wait with it. Each record is one write to a log
  // open for appending, and the records are found by number.
  return AppendEntry(records, note) || Unheld(note);
}

// Counted after the writes it stands for have returned: a flush begun later holds them.
std::uint64_t CountWrites() { return journal.writes.fetch_add(1) + 1; }

// Every record written before the count was taken is on the disk when this returns 0.
int FlushThrough(std::uint64_t count) {
  std::lock_guard lock(journal.flush_mutex);
  if (journal.writes_flushed >= count) return 0;
  const std::uint64_t through = journal.writes.load();
  if (int error = platform::SyncAppended(journal.run.log); error != 0) return error;
  journal.writes_flushed = through;
  return 0;
}

// No exchange reaches another file system: the original's text would be gone with it, so it
// is copied into the journal first.
bool CopyOriginal(JournalNote& note) {
  const std::uint64_t number = note.entry.number;
  std::uint64_t sum = 0;
  if (int error = CopyIntoRun(note.folder->fd(), note.name, journal.run.folder->fd(), number,
                              note.original, &sum);
      error != 0) {
    journal.run.Append(LostRecord(number));
    note.why = "its original could not be copied into the journal: " + ErrorText(error);
    if (IsShortage(error)) note.shortage = error;
    return false;
  }
  journal.run.Append(KeptRecord(number, note.original.size, sum));
  return true;
}

// The record on the disk before the exchange. Written outside the journal's hold, so that the
// commit threads putting their records on the disk at once have the file system fold them.
// The record written ahead of a changed text that then could not be put on the disk: its
// exchange is not made, so it ends as one that failed.
void DropAnnounced(JournalNote& note) {
  std::lock_guard lock(journal.mutex);
  const int run_fd = journal.run.folder->fd();
  journal.run.Append(SkippedRecord(note.entry.number));
  if (note.entry.kind == EntryKind::kCopied)
    platform::DeleteAt(run_fd, KeptTextName(note.entry.number));
  if (note.held_in_run) platform::DeleteAt(run_fd, note.held.name);
  note.held_in_run = false;
  note.held = {};
}

// flush_changed, where given, puts the changed text on the disk once its record is written,
// before the record itself is flushed: the flushes of the records of commits written meanwhile
// are then folded into one.
std::shared_ptr<JournalNote> Announce(const std::string& host_path, const support::FilePlace& a,
                                      const FileState& left,
                                      const platform::DirHandle& held_directory,
                                      const std::string& held_name,
                                      const platform::FileInfo* expected, std::uint64_t checksum,
                                      const platform::HostFile* changed = nullptr,
                                      const std::function<int()>& flush_changed = {}) {
  auto note = std::make_shared<JournalNote>();
  auto flushed = [&] { return !flush_changed || flush_changed() == 0; };
  if (!WriteAnnouncement(host_path, a, left, held_directory, held_name, expected, checksum, *note,
                         changed)) {
    (void)flushed();
    return note;
  }
  if (note->entry.kind == EntryKind::kCopied && !CopyOriginal(*note)) {
    (void)flushed();
    return note;
  }
  // A record written is ended whatever then fails, so that it never stays without its end.
  const std::uint64_t written = CountWrites();
  if (!flushed()) {
    DropAnnounced(*note);
    return note;
  }
  if (int error = FlushThrough(written); error != 0) {
    note->why = "the journal could not be put on the disk: " + ErrorText(error);
    Unheld(*note);
    return note;
  }
  note->no_way_back = false;
  note->active = true;
  return note;
}

void Settle(const std::string& host_path, JournalNote& pending, const support::SwapResult& result,
            const support::FilePlace& b, bool& old_text_taken) {
  JournalEntry& entry = pending.entry;
  const int run_fd = journal.run.folder->fd();
  if (!result.swapped) {
    journal.run.Append(SkippedRecord(entry.number));
    if (entry.kind == EntryKind::kCopied) platform::DeleteAt(run_fd, KeptTextName(entry.number));
    if (pending.held_in_run) {
      // The changed text stayed, unless an exchange that could not be undone left the text of
      // the original's place there instead: that one stays in the journal.
      if (result.failure != support::SwapFailure::kUndoFailed)
        platform::DeleteAt(run_fd, pending.held.name);
      old_text_taken = true;
    }
    return;
  }
  const std::uint64_t size = pending.original.size;
  if (entry.kind == EntryKind::kCopied) {
    FileState left;
    if (StateAt(pending.folder->fd(), pending.name, left) == 0)
      journal.run.Append(LeftRecord(entry.number, left));
    journal.kept_bytes += size;
    ++journal.kept_files;
    return;
  }
  // Only the original's own file may go into the journal: a swap that had to copy across
  // file systems after all left the changed text at b.
  FileState held;
  if (StateAt(b.directory->fd(), b.name, held) != 0 || held.identity != entry.original.identity) {
    journal.run.Append(LostRecord(entry.number));
    NoteNoWayBack(host_path, "its original could not be kept");
    // Whatever the exchange brought into the run's folder stays there.
    if (pending.held_in_run) old_text_taken = true;
    return;
  }
  // Every commit's b is the same folder: asked of the host once.
  const bool moves = pending.held_in_run || MovesIntoRun(*b.directory);
  if (!MakeRoom(size, !moves)) {
    journal.run.Append(LostRecord(entry.number));
    NoteNoWayBack(host_path, "the journal has no room for its original");
    if (pending.held_in_run) {
      platform::DeleteAt(run_fd, pending.held.name);
      old_text_taken = true;
    }
    return;
  }
  // Held in the run's folder, the exchange itself put the original where it is kept.
  std::uint64_t sum = 0;
  if (int error = pending.held_in_run ? 0
                                      : KeepText(b.directory->fd(), b.name, run_fd, entry.number,
                                                 pending.original, &sum);
      error != 0) {
    journal.run.Append(LostRecord(entry.number));
    NoteNoWayBack(host_path, "its original could not be kept: " + ErrorText(error));
    return;
  }
  journal.deferred += KeptRecord(entry.number, size, sum);
  journal.kept_bytes += size;
  ++journal.kept_files;
  old_text_taken = true;
}

// The record of a change in place, written while the journal is held.
bool WriteInPlaceAnnouncement(const std::string& host_path, const support::FilePlace& place,
                              const platform::FileInfo& as_read, std::uint64_t size,
                              std::uint64_t checksum, JournalNote& note) {
  std::lock_guard lock(journal.mutex);
  if (journal.status == Status::kOff) {
    RecoverOnce();
    note.why = "the journal is off (ZARN_JOURNAL=off)";
    return false;
  }
  if (!Begin()) {
    note.why = "the journal cannot be kept";
    return false;
  }
  note.folder = place.directory;
  note.name = place.name;
  note.original = as_read;
  JournalEntry& entry = note.entry;
  DescribeOriginal(host_path, checksum, note);
  entry.kind = EntryKind::kInPlace;
  // The file stays itself; its time is known once the changed text is in it.
  entry.left = FileState{as_read.identity, size, 0, 0};
  entry.left_known = false;
  if (platform::PathOfFolder(*note.folder, entry.folder) != 0) {
    note.why = "its folder's path cannot be told";
    return false;
  }
  return RoomForCopy(note) && AppendEntry(EntryRecords(note), note);
}

}  // namespace

std::shared_ptr<JournalNote> KeepBeforeInPlace(const std::string& host_path,
                                               const support::FilePlace& place,
                                               const platform::FileInfo& as_read,
                                               platform::HostFile& held,
                                               const platform::HostFile& changed,
                                               std::uint64_t size, std::uint64_t checksum) {
  auto note = std::make_shared<JournalNote>();
  if (!WriteInPlaceAnnouncement(host_path, place, as_read, size, checksum, *note)) return note;
  const int run_fd = journal.run.folder->fd();
  const std::uint64_t number = note->entry.number;
  std::uint64_t sum = 0;
  int error = CopyHeldIntoRun(held, run_fd, number, &sum);
  // With both texts kept, what a kill leaves of the file can be told for a mix of the two.
  if (error == 0) error = KeepChangedText(changed, run_fd, number);
  if (error != 0) {
    journal.run.Append(SkippedRecord(number));
    platform::DeleteAt(run_fd, KeptTextName(number));
    note->why = "its original could not be copied into the journal: " + ErrorText(error);
    return note;
  }
  journal.run.Append(KeptRecord(number, as_read.size, sum));
  // Nothing is written over the file before its record and its original's copy are on the disk.
  if (error = platform::SyncAppended(journal.run.log); error != 0) {
    journal.run.Append(SkippedRecord(number));
    platform::DeleteAt(run_fd, KeptTextName(number));
    platform::DeleteAt(run_fd, ChangedTextName(number));
    note->why = "the journal could not be put on the disk: " + ErrorText(error);
    return note;
  }
  note->active = true;
  return note;
}

bool SettleInPlace(JournalNote& note, InPlaceEnd end, const platform::FileInfo* now,
                   platform::InPlaceWrite* writer) {
  std::lock_guard lock(journal.mutex);
  const std::uint64_t number = note.entry.number;
  const int run_fd = journal.run.folder->fd();
  if (end == InPlaceEnd::kChanged) {
    journal.run.Append(LeftRecord(number, StateOf(*now)));
    platform::DeleteAt(run_fd, ChangedTextName(number));
    journal.kept_bytes += note.original.size;
    ++journal.kept_files;
    return true;
  }
  if (end == InPlaceEnd::kCutShort &&
      WriteBackInPlace(run_fd, number, note.original.size, note.folder->fd(), note.name,
                       note.original.identity, writer) != 0) {
    journal.to_mend = true;
    return false;
  }
  journal.run.Append(SkippedRecord(number));
  platform::DeleteAt(run_fd, KeptTextName(number));
  platform::DeleteAt(run_fd, ChangedTextName(number));
  return true;
}

void StartJournal(const RunSettings& settings) {
  std::lock_guard lock(journal.mutex);
  journal.status = JournalWanted() ? Status::kReady : Status::kOff;
  journal.wanted_off = journal.status == Status::kOff;
  journal.recovered = false;
  journal.kept_any = false;
  journal.shortage = 0;
  journal.place = JournalPlace{};
  journal.header = RunHeader{};
  journal.header.search = settings.search_text.str();
  journal.header.replacement = settings.replacement_text.str();
  journal.header.file_specs = settings.file_spec_list.str();
  journal.header.directories = settings.directory_list.str();
  journal.header.options = OptionLetters(settings);
  journal.next_number = 1;
  journal.writes = 0;
  journal.writes_flushed = 0;
  journal.run_path.clear();
  journal.deferred.clear();
  journal.moves_known = false;
  journal.kept_bytes = 0;
  journal.kept_files = 0;
  journal.to_mend = false;
  journal.others.clear();
  journal.others_bytes = 0;
  journal.space_known = false;
  // Opened once, here, where it exists already, and held for the recovery and the run's folder
  // at the first change; a run that changes nothing makes none.
  journal.root.reset();
  if (journal.status == Status::kReady || journal.wanted_off) {
    if (OpenJournalFolder(false, journal.root, &journal.place) != 0) {
      journal.root.reset();
      journal.place = JournalPlace{};
    } else if (journal.status == Status::kReady) {
      NoteOwn(journal.root->identity());
    }
  }
}

bool JournalKeptOriginals() {
  std::lock_guard lock(journal.mutex);
  return journal.kept_any;
}

void EndJournal() {
  FinishSweeping();
  std::lock_guard lock(journal.mutex);
  journal.kept_any = journal.status == Status::kOpen && journal.kept_files > 0;
  if (journal.status == Status::kOpen) {
    if (!journal.deferred.empty()) journal.run.Append(std::exchange(journal.deferred, {}));
    // A record that could not be written leaves the run open: the next start completes it
    // from the files themselves.
    if (!journal.to_mend && !journal.run.failed) {
      journal.run.Append(EndRecord());
      (void)WriteSummary(journal.run.folder, journal.header, journal.kept_bytes, journal.kept_files,
                         false);
    }
    journal.run.log.Close();
    journal.run.folder.reset();
  }
  journal.root.reset();
  journal.status = Status::kOff;
  for (const platform::FileIdentity& identity : journal.own) ForgetOwnFile(identity);
  journal.own.clear();
}

std::shared_ptr<JournalNote> AnnounceCommit(const std::string& host_path,
                                            const support::FilePlace& original,
                                            const platform::FileInfo& as_read,
                                            const platform::HostFile& changed,
                                            const std::string& changed_name, std::uint64_t checksum,
                                            const std::function<int()>& flush_changed) {
  bool off = false;
  std::shared_ptr<JournalNote> unkeepable;
  {
    std::lock_guard lock(journal.mutex);
    BeginWithoutJournal();
    if (journal.status == Status::kFailed) unkeepable = Unkeepable();
    off = journal.status != Status::kReady && journal.status != Status::kOpen;
  }
  platform::FileInfo info;
  if (unkeepable != nullptr || off || changed.Stat(info) != 0) {
    (void)flush_changed();
    return unkeepable;
  }
  return Announce(host_path, original, StateOf(info), *platform::CurrentDirectory(), changed_name,
                  &as_read, checksum, &changed, flush_changed);
}

support::SwapResult SwapPlacesJournaled(const std::string& host_path, const support::FilePlace& a,
                                        const support::FilePlace& b,
                                        const platform::FileInfo* expected,
                                        support::ChangedText changed, std::uint64_t checksum,
                                        const std::shared_ptr<JournalNote>& announced,
                                        bool& old_text_taken) {
  old_text_taken = false;
  std::shared_ptr<JournalNote> note = announced;
  if (note != nullptr && note->stray.directory != nullptr)
    platform::DeleteAt(note->stray.directory->fd(), note->stray.name);
  if (note == nullptr) {
    bool wanted;
    {
      std::lock_guard lock(journal.mutex);
      BeginWithoutJournal();
      wanted = journal.status == Status::kReady || journal.status == Status::kOpen;
      if (journal.status == Status::kFailed) note = Unkeepable();
    }
    FileState left;
    if (wanted && StateAt(b.directory->fd(), b.name, left) == 0)
      note = Announce(host_path, a, left, *b.directory, b.name, expected, checksum);
  }
  if (note != nullptr && !note->active && note->shortage != 0)
    return {false, support::SwapFailure::kOriginalNotKept, note->shortage};
  support::SwapResult result = support::SwapPlaces(a, b, expected, changed);
  if (note == nullptr) return result;
  std::lock_guard lock(journal.mutex);
  if (note->active) {
    Settle(host_path, *note, result, b, old_text_taken);
  } else if (note->no_way_back && result.swapped) {
    NoteNoWayBack(host_path, note->why);
  }
  return result;
}

void JournalNewName(const std::string& host_path, std::uint64_t checksum) {
  std::lock_guard lock(journal.mutex);
  if (!Begin()) return;
  JournalEntry entry;
  entry.number = journal.next_number++;
  entry.kind = EntryKind::kNewName;
  entry.shown_path = Absolute(host_path);
  std::size_t slash = entry.shown_path.rfind('/');
  entry.folder = slash == 0 ? "/" : entry.shown_path.substr(0, slash);
  entry.name = entry.shown_path.substr(slash + 1);
  entry.checksum = checksum;
  platform::FileInfo info;
  if (platform::StatPath(entry.shown_path, info, false) != 0 || !info.IsRegular()) return;
  entry.left = StateOf(info);
  entry.left_known = true;
  journal.run.Append(EntryRecord(entry) + KeptRecord(entry.number, 0), true);
  ++journal.kept_files;
}

}  // namespace app
