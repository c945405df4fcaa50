// The journal's folder in the user's state folder ($XDG_STATE_HOME/zarn, else
// ~/.local/state/zarn, made 0700; where the user has no usable home, or a folder on the way is
// not private, /var/tmp/zarn-UID) and the runs in it. Only a private journal is trusted: each
// folder on the way below the state folder, each run's folder, log and summary must be the
// user's own and written by no one else, reached without following a link; anything else is
// refused, never read. Each run is a folder named by when it
// started (so that byte order is the order of the runs) holding its log (see journal_record.h),
// the originals' texts under their entries' numbers, and, once the run is complete, its summary
// (the header and the totals), which is all that listing and pruning need to read. A process
// at work on a run holds its log's lock: no other touches a run that is live.
#pragma once

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/journal/journal_record.h"
#include "platform/dir_handle.h"
#include "platform/host_file.h"

namespace app {

inline constexpr const char* kRunLogName = "log";
inline constexpr const char* kRunSummaryName = "summary";
inline constexpr const char* kRunUndoingName = "undoing";

// False when ZARN_JOURNAL=off keeps no journal.
bool JournalWanted();
// Where the journal is looked for, and what was refused on the way (empty when nothing was).
struct JournalPlace {
  std::string path;
  std::string refused;
};
// Opens the journal's folder, made first (0700) when create is true; EPERM when every folder it
// could be was refused.
int OpenJournalFolder(bool create, platform::SharedDir& folder, JournalPlace* place = nullptr);
// The journal's folder as OpenJournalFolder (not made) left it for a command that reads it: the
// handle where error is 0, where it is, and what was refused on the way.
struct OpenedJournal {
  int error = ENOENT;
  platform::SharedDir root;
  JournalPlace place;
};
OpenedJournal OpenJournal();
// For the journal's folder as OpenJournalFolder opened it (at place), held since: 0 while it is
// still there and private by the same rule, else the error the open would now meet (EPERM,
// ENOENT).
int RecheckJournalFolder(const platform::SharedDir& folder, const JournalPlace& place);
// Opens a run's folder; EPERM (why saying why) where it is not private.
int OpenRunFolder(const platform::SharedDir& root, const std::string& id,
                  platform::SharedDir& folder, std::string& why);

// The runs' folder names, oldest first; none where the folder could not be listed (error, where
// given, says why).
std::vector<std::string> StoredRunIds(const platform::SharedDir& root, int* error = nullptr);
std::string NewRunId(std::int64_t time_ns, int process);
std::int64_t TimeOfRunId(const std::string& id);
// The name under which an original's text is kept, and its copy while it is being made.
std::string KeptTextName(std::uint64_t number);
std::string PartTextName(std::uint64_t number);
// The name under which the text a change in place writes over the file is kept beside its
// original, so that the file's state after a kill can be told from both.
std::string ChangedTextName(std::uint64_t number);

// A run opened: its folder, its log open for appending and locked, and its record read.
struct OpenedRun {
  std::string id;
  platform::SharedDir folder;
  platform::HostFile log;
  RunRecord record;
  // The length of the log's whole records, and whether a record cut short could not be cut back.
  std::uint64_t length = 0;
  bool torn = false;
  bool failed = false;  // a record could not be written: the log does not tell the whole run
  int Append(const std::string& record_line, bool sync = false);
};
// EWOULDBLOCK when a live process holds the run; EPERM (why saying why) when its folder or log
// is not private. A last record cut short (by a kill) is cut back first.
int OpenStoredRun(const platform::SharedDir& root, const std::string& id, OpenedRun& run,
                  std::string* why = nullptr);

bool HasSummary(const platform::SharedDir& root, const std::string& id);
bool IsBeingUndone(const platform::SharedDir& root, const std::string& id);
struct RunSummary {
  RunHeader header;
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  bool off = false;      // the run kept nothing (ZARN_JOURNAL=off)
  bool stopped = false;  // stopped before its end: told by its log, not by a summary
};
// Nothing for a run without a whole summary, or where it could not be read (error, where given,
// says why).
std::optional<RunSummary> ReadSummary(const platform::SharedDir& root, const std::string& id,
                                      int* error = nullptr);
// For a run without a summary that no process holds (a kill, or a shortage of memory, stopped
// it before its end): what its log tells, read only; the next undo or run completes it.
std::optional<RunSummary> ReadStoppedRun(const platform::SharedDir& root, const std::string& id,
                                         int* error = nullptr);
// Short of descriptors or memory: what could not be opened or read now is there all the same.
bool IsShortage(int error);
// Writes the summary of a complete run whole, or not at all.
int WriteSummary(const platform::SharedDir& run_folder, const RunHeader& header,
                 std::uint64_t bytes, std::uint64_t files, bool off = false);

// Removes the run: first its folder's name goes (so that it is gone at once, whatever a kill
// leaves of its files), then its files.
int RemoveStoredRun(const platform::SharedDir& root, const std::string& id);
// Only the first of that: the run's folder under the name of a removed one (aside), its files
// still to go.
int SetStoredRunAside(const platform::SharedDir& root, const std::string& id, std::string& aside);
// Removes what runs removed half-way; called before anything else reads the journal. The runs
// left, as StoredRunIds tells them.
std::vector<std::string> TidyJournalFolder(const platform::SharedDir& root);

// Takes the run's lock without reading its record: EWOULDBLOCK when a live process holds it.
int LockStoredRun(const platform::SharedDir& root, const std::string& id, platform::HostFile& log);

}  // namespace app
