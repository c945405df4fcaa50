#include "app/journal/journal_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "app/journal/journal_sweeper.h"
#include "platform/journal_host.h"

namespace app {
namespace {

constexpr std::string_view kRemovedSuffix = ".gone";
constexpr std::size_t kTimeDigits = 20;

bool IsRunId(const std::string& name) {
  if (name.size() < kTimeDigits + 2 || name[kTimeDigits] != '-') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == kTimeDigits) continue;
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

std::vector<std::string> RunIdsAmong(std::vector<std::string> names) {
  std::vector<std::string> ids;
  for (std::string& name : names)
    if (IsRunId(name)) ids.push_back(std::move(name));
  return ids;
}

// One append at a time, so that a failed one is cut back to where it began.
std::mutex append_mutex;

int ReadPrivateFileAt(int dir_fd, const std::string& name, std::string& text) {
  platform::HostFile file;
  platform::FileInfo info;
  if (int error = platform::OpenForReadingAt(dir_fd, name, file, info, false); error != 0)
    return error;
  std::string why;
  if (int error = platform::CheckPrivateFile(file, why); error != 0) return error;
  return platform::ReadWholeOpenFile(file, text);
}

// The whole text of the run's file name, the run's folder left open in folder; error, where
// given, the reason it could not be read.
bool ReadRunFile(const platform::SharedDir& root, const std::string& id, const char* name,
                 platform::SharedDir& folder, std::string& text, int* error) {
  std::string why;
  int failed = OpenRunFolder(root, id, folder, why);
  if (failed == 0) failed = ReadPrivateFileAt(folder->fd(), name, text);
  if (error != nullptr) *error = failed;
  return failed == 0;
}

}  // namespace

int OpenedRun::Append(const std::string& record_line, bool sync) {
  std::lock_guard lock(append_mutex);
  int error = platform::AppendRecord(log, length, torn, record_line, sync);
  if (error != 0) failed = true;
  return error;
}

bool JournalWanted() {
  const char* setting = std::getenv("ZARN_JOURNAL");
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

int OpenJournalFolder(bool create, platform::SharedDir& folder, JournalPlace* place) {
  JournalPlace here;
  JournalPlace& at = place != nullptr ? *place : here;
  at = JournalPlace{};
  std::string root;
  std::string below;
  int error = ENOENT;
  if (platform::UserStateFolder(root, below) == 0) {
    below += below.empty() ? "zarn" : "/zarn";
    at.path = root + (root.ends_with('/') ? "" : "/") + below;
    std::string why;
    // A state folder the user named is made where it is missing; a home is not.
    if (create && below == "zarn") (void)platform::MakeFolders(root);
    platform::SharedDir usable;
    const int opened = platform::OpenFolder(root, usable);
    if (opened == 0) {
      error = platform::OpenPrivatePath(usable, root, below, create, folder, why);
      if (error == 0) return 0;
      if (error == EPERM) at.refused = why;
      // A usable home without a journal yet has none anywhere.
      if (error == ENOENT && !create) return error;
    }
    // Short of descriptors or memory: the home's journal is there all the same.
    for (int failed : {opened, error})
      if (failed == EMFILE || failed == ENFILE || failed == ENOMEM) return failed;
  }
  // No usable home, or a journal there that is not the user's alone: the user's own folder
  // under /var/tmp, made new or else checked for its owner and mode.
  const std::string fallback = platform::FallbackStateFolder();
  // What is read or made from here on is the folder under /var/tmp, and named as such.
  at.path = fallback;
  const std::size_t slash = fallback.rfind('/');
  platform::SharedDir parent;
  std::string why;
  int fallen = platform::OpenFolder(fallback.substr(0, slash), parent);
  if (fallen == 0)
    fallen = platform::OpenPrivateFolderAt(parent->fd(), fallback.substr(slash + 1), create, true,
                                           folder, why);
  if (fallen == 0) return 0;
  if (fallen == EPERM) {
    at.refused += (at.refused.empty() ? "" : "; ") + fallback + ": " + why;
    return EPERM;
  }
  return error == EPERM ? EPERM : (create ? fallen : error);
}

OpenedJournal OpenJournal() {
  OpenedJournal journal;
  journal.error = OpenJournalFolder(false, journal.root, &journal.place);
  return journal;
}

int RecheckJournalFolder(const platform::SharedDir& folder, const JournalPlace& place) {
  // Only the folder under /var/tmp is held to let no one else reach it, as it was opened.
  std::string why;
  return platform::CheckPrivateFolder(*folder, place.path == platform::FallbackStateFolder(), why);
}

int OpenRunFolder(const platform::SharedDir& root, const std::string& id,
                  platform::SharedDir& folder, std::string& why) {
  return platform::OpenPrivateFolderAt(root->fd(), id, false, false, folder, why);
}

std::vector<std::string> StoredRunIds(const platform::SharedDir& root, int* error) {
  std::vector<std::string> names;
  const int listed = platform::ListFolder(root->fd(), names);
  if (error != nullptr) *error = listed;
  if (listed != 0) return {};
  return RunIdsAmong(std::move(names));
}

std::string NewRunId(std::int64_t time_ns, int process) {
  char id[64];
  std::snprintf(id, sizeof id, "%020lld-%d", static_cast<long long>(time_ns), process);
  return id;
}

std::int64_t TimeOfRunId(const std::string& id) {
  return std::strtoll(id.substr(0, kTimeDigits).c_str(), nullptr, 10);
}

std::string KeptTextName(std::uint64_t number) { return std::to_string(number); }
std::string PartTextName(std::uint64_t number) { return std::to_string(number) + ".part"; }
std::string ChangedTextName(std::uint64_t number) { return std::to_string(number) + ".new"; }

int OpenStoredRun(const platform::SharedDir& root, const std::string& id, OpenedRun& run,
                  std::string* why) {
  std::string refused;
  run.id = id;
  int error = OpenRunFolder(root, id, run.folder, refused);
  if (error == 0) error = platform::OpenForAppendAt(run.folder->fd(), kRunLogName, run.log);
  if (error == EPERM && refused.empty()) {
    refused = "its log is not the user's own, or others may write to it";
  }
  if (error != 0) {
    if (why != nullptr) *why = refused;
    return error;
  }
  if (error = platform::TryLockFile(run.log); error != 0) return error;
  std::string text;
  if (error = platform::ReadWholeOpenFile(run.log, text); error != 0) return error;
  // A record a kill cut short was never finished: whoever writes next begins where it began.
  const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
  if (whole < text.size()) {
    if (platform::CutBack(run.log, whole) != 0) run.torn = true;
    text.resize(whole);
  }
  run.length = whole;
  run.record = ParseRunLog(text);
  return 0;
}

bool HasSummary(const platform::SharedDir& root, const std::string& id) {
  platform::FileInfo info;
  return platform::StatAt(root->fd(), id + "/" + kRunSummaryName, info, false) == 0;
}

bool IsBeingUndone(const platform::SharedDir& root, const std::string& id) {
  platform::FileInfo info;
  return platform::StatAt(root->fd(), id + "/" + kRunUndoingName, info, false) == 0;
}

std::optional<RunSummary> ReadSummary(const platform::SharedDir& root, const std::string& id,
                                      int* error) {
  std::string text;
  platform::SharedDir folder;
  if (!ReadRunFile(root, id, kRunSummaryName, folder, text, error)) return std::nullopt;
  RunRecord record = ParseRunLog(text);
  if (!record.has_header || !record.has_totals) return std::nullopt;
  return RunSummary{record.header, record.total_bytes, record.total_files, record.off};
}

std::optional<RunSummary> ReadStoppedRun(const platform::SharedDir& root, const std::string& id,
                                         int* error) {
  std::string text;
  platform::SharedDir folder;
  if (!ReadRunFile(root, id, kRunLogName, folder, text, error)) return std::nullopt;
  // Read before the lock is tried: a run takes its lock before it writes its first record.
  RunRecord record = ParseRunLog(text);
  if (!record.has_header) return std::nullopt;
  platform::HostFile log;
  int failed = platform::OpenForAppendAt(folder->fd(), kRunLogName, log);
  if (failed == 0) failed = platform::TryLockFile(log);
  if (error != nullptr && failed != EWOULDBLOCK) *error = failed;
  if (failed != 0) return std::nullopt;
  RunSummary stopped{record.header, 0, 0, record.off};
  stopped.stopped = true;
  return stopped;
}

bool IsShortage(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

int WriteSummary(const platform::SharedDir& run_folder, const RunHeader& header,
                 std::uint64_t bytes, std::uint64_t files, bool off) {
  std::string text = HeaderRecord(header) + (off ? OffRecord() : "") + TotalsRecord(files, bytes);
  const std::string part = std::string(kRunSummaryName) + ".new";
  platform::DeleteAt(run_folder->fd(), part);
  platform::HostFile file;
  if (int error = platform::CreateNewFileAt(run_folder->fd(), part, file); error != 0) return error;
  file.Write(text);
  int error = file.Sync();
  if (int closed = file.Close(); error == 0) error = closed;
  if (error == 0)
    error = platform::RenameReplacingAt(run_folder->fd(), part, run_folder->fd(), kRunSummaryName);
  if (error != 0) platform::DeleteAt(run_folder->fd(), part);
  return error;
}

int SetStoredRunAside(const platform::SharedDir& root, const std::string& id, std::string& aside) {
  aside = id + std::string(kRemovedSuffix);
  return platform::RenameNoReplaceAt(root->fd(), id, root->fd(), aside);
}

int RemoveStoredRun(const platform::SharedDir& root, const std::string& id) {
  std::string removed;
  if (int error = SetStoredRunAside(root, id, removed); error != 0) return error;
  return platform::RemoveTree(root->fd(), removed);
}

std::vector<std::string> TidyJournalFolder(const platform::SharedDir& root) {
  std::vector<std::string> names;
  if (platform::ListFolder(root->fd(), names) != 0) return {};
  for (const std::string& name : names) {
    // What a run that ended before it was swept left aside.
    if (name.ends_with(kRemovedSuffix)) SweepAside(root, name);
  }
  // A removed run's name ends in a suffix no run's name has: what is left is the rest.
  return RunIdsAmong(std::move(names));
}

int LockStoredRun(const platform::SharedDir& root, const std::string& id, platform::HostFile& log) {
  platform::SharedDir folder;
  std::string why;
  if (int error = OpenRunFolder(root, id, folder, why); error != 0) return error;
  if (int error = platform::OpenForAppendAt(folder->fd(), kRunLogName, log); error != 0)
    return error;
  return platform::TryLockFile(log);
}

}  // namespace app
