/*
 * Keeps runs as folders under one root and finds them again by the shape of their names. A run is
 * opened by locking its log and then reading it, while listing needs just the small summary, which
 * is put in place by a rename. Removal starts with a rename too: the new name is no run id, so the
 * run drops out of listings before its files are deleted. Functions that return an int hand on the
 * first host error, 0 meaning success.
 */
#include "app/journal_store.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/journal_sweeper.h"
#include "platform/journal_host.h"

namespace app {
namespace {

constexpr std::string_view kRemovedSuffix = ".gone";
constexpr std::size_t kTimeDigits = 20;

// Accepts 20 digits, a dash and at least one more digit, so 22 characters is the shortest id. A
// name ending in .gone fails on its letters, which keeps removed runs out of the lists.
bool IsRunId(const std::string& name) {
  if (name.size() < kTimeDigits + 2 || name[kTimeDigits] != '-') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == kTimeDigits) continue;
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

// Keeps the order of the names it is given.
std::vector<std::string> RunIdsAmong(std::vector<std::string> names) {
  std::vector<std::string> ids;
  for (std::string& name : names)
    if (IsRunId(name)) ids.push_back(std::move(name));
  return ids;
}

}  // namespace

int OpenedRun::Append(const std::string& record_line, bool sync) {
  return platform::AppendRecord(log, record_line, sync);
}

bool JournalWanted() {
  const char* setting = std::getenv("ZARN_JOURNAL");
  // Just the exact text "off" turns the journal off; unset, empty or "OFF" leaves it on.
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

int JournalFolderPath(std::string& path) {
  if (int error = platform::UserStateFolder(path); error != 0) return error;
  path += "/zarn";
  return 0;
}

int OpenJournalFolder(bool create, platform::SharedDir& folder) {
  std::string path;
  if (int error = JournalFolderPath(path); error != 0) return error;
  if (create) {
    if (int error = platform::MakeFolders(path); error != 0) return error;
  }
  return platform::OpenFolder(path, folder);
}

std::vector<std::string> StoredRunIds(const platform::SharedDir& root) {
  std::vector<std::string> names;
  if (platform::ListFolder(root->fd(), names) != 0) return {};
  return RunIdsAmong(std::move(names));
}

std::string NewRunId(std::int64_t time_ns, int process) {
  char id[64];
  // Zero padding makes byte order equal time order: time 1700000000000000000 and process 42 give
  // 01700000000000000000-42. A 64-bit time has at most 19 digits, so a time that is not negative
  // fits the 20 places IsRunId expects.
  std::snprintf(id, sizeof id, "%020lld-%d", static_cast<long long>(time_ns), process);
  return id;
}

std::int64_t TimeOfRunId(const std::string& id) {
  // Base 10 is given outright, since base 0 would take the leading zeros for octal.
  return std::strtoll(id.substr(0, kTimeDigits).c_str(), nullptr, 10);
}

std::string KeptTextName(std::uint64_t number) { return std::to_string(number); }
std::string PartTextName(std::uint64_t number) { return std::to_string(number) + ".part"; }

int OpenStoredRun(const platform::SharedDir& root, const std::string& id, OpenedRun& run) {
  run.id = id;
  if (int error = platform::OpenDirectoryAt(root->fd(), id, run.folder); error != 0) return error;
  if (int error = platform::OpenForAppendAt(run.folder->fd(), kRunLogName, run.log); error != 0)
    return error;
  // The lock comes before the read: otherwise a live process could append records after the text
  // was taken, and run.record would be out of date. On an error run is left partly filled, without
  // its record.
  if (int error = platform::TryLockFile(run.log); error != 0) return error;
  std::string text;
  if (int error = platform::ReadWholeFileAt(run.folder->fd(), kRunLogName, text); error != 0)
    return error;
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

std::optional<RunSummary> ReadSummary(const platform::SharedDir& root, const std::string& id) {
  std::string text;
  if (platform::ReadWholeFileAt(root->fd(), id + "/" + kRunSummaryName, text) != 0)
    return std::nullopt;
  RunRecord record = ParseRunLog(text);
  // A header without totals is not enough: both must have been read whole for the summary to
  // count.
  if (!record.has_header || !record.has_totals) return std::nullopt;
  return RunSummary{record.header, record.total_bytes, record.total_files};
}

int WriteSummary(const platform::SharedDir& run_folder, const RunHeader& header,
                 std::uint64_t bytes, std::uint64_t files) {
  std::string text = HeaderRecord(header) + TotalsRecord(files, bytes);
  const std::string part = std::string(kRunSummaryName) + ".new";
  // Clears what an earlier write cut short may have left under this name, before the file is
  // created anew.
  platform::DeleteAt(run_folder->fd(), part);
  platform::HostFile file;
  if (int error = platform::CreateNewFileAt(run_folder->fd(), part, file); error != 0) return error;
  file.Write(text);
  int error = file.Sync();
  // The file is closed even when the sync failed, and the first error is the one kept.
  if (int closed = file.Close(); error == 0) error = closed;
  // The summary gets its real name once sync and close have succeeded; until then readers find the
  // earlier one, or none.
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
  // Should this stop half-way, the folder keeps its .gone name and the next TidyJournalFolder
  // picks it up.
  return platform::RemoveTree(root->fd(), removed);
}

std::vector<std::string> TidyJournalFolder(const platform::SharedDir& root) {
  std::vector<std::string> names;
  if (platform::ListFolder(root->fd(), names) != 0) return {};
  // SweepAside just queues the folder; SweepNow or FinishSweeping deletes it later.
  for (const std::string& name : names) {
    // What a run that ended before it was swept left aside.
    if (name.ends_with(kRemovedSuffix)) SweepAside(root, name);
  }
  // A removed run's name ends in a suffix no run's name has: what is left is the rest.
  return RunIdsAmong(std::move(names));
}

int LockStoredRun(const platform::SharedDir& root, const std::string& id, platform::HostFile& log) {
  if (int error = platform::OpenForAppendAt(root->fd(), id + "/" + kRunLogName, log); error != 0)
    return error;
  return platform::TryLockFile(log);
}

}  // namespace app
