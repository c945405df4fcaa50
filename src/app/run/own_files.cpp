#include "app/run/own_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "platform/dos_path.h"
#include "support/file_operations.h"

namespace app {
namespace {

std::mutex registry_mutex;
std::vector<platform::FileIdentity> registry;

bool IsNotedOwnFile(const platform::FileIdentity& identity) {
  std::lock_guard lock(registry_mutex);
  return std::find(registry.begin(), registry.end(), identity) != registry.end();
}

// Why what stands under an own name is not what an earlier run left there (a regular file of
// the user's own with one name); empty when it is.
std::string WhyItStays(const platform::FileInfo& info) {
  if (!platform::OwnedByThisUser(info)) return "belongs to another user";
  if (info.IsDirectory()) return "is a directory";
  if (info.IsLink()) return "is a symbolic link";
  if (!info.IsRegular()) return "is not a regular file";
  if (info.links != 1) return "is a file with more than one name";
  return {};
}

// What stands under the own name, when it may give way to this run's file; false, with why,
// when it may not. free: nothing stands there.
bool MayGiveWay(const char* name, bool& free, std::string& why) {
  platform::FileInfo info;
  free = false;
  if (int error = platform::StatPath(name, info, false); error != 0) {
    free = error == ENOENT;
    if (free) return true;
    why = "could not be examined: " + ErrorText(error);
    return false;
  }
  why = WhyItStays(info);
  return why.empty();
}

void NoteInTheWay(const char* name, const std::string& why, const char* needed_for) {
  NoteRunProblem(std::string(name) + " in the current directory " + why +
                 ": Zarn needs that name for its " + needed_for +
                 ", so it changed nothing; move it away and run Zarn again");
}

}  // namespace

void KeepOwnNamesExact() {
  for (const char* own : {TempFileName, ReportFileName, support::ScratchFileName})
    platform::KeepExactSpelling(own);
}

void NoteOwnFile(const platform::FileIdentity& identity) {
  std::lock_guard lock(registry_mutex);
  registry.push_back(identity);
}

void ForgetOwnFile(const platform::FileIdentity& identity) {
  std::lock_guard lock(registry_mutex);
  auto found = std::find(registry.begin(), registry.end(), identity);
  if (found != registry.end()) registry.erase(found);
}

bool IsOwnFile(std::string_view entry_name, const platform::FileIdentity& identity) {
  if (IsNotedOwnFile(identity)) return true;
  // The identity check runs for the exact names alone, since the temporary file changes inode
  // with every exchange; a case variant of an own name is a file of the user's.
  for (const char* own : {TempFileName, ReportFileName, support::ScratchFileName}) {
    platform::FileInfo info;
    if (entry_name == own && platform::StatPath(own, info) == 0 && info.identity == identity)
      return true;
  }
  return false;
}

bool HasNoName(const platform::FileInfo& opened) { return opened.links == 0; }

bool MakeRoomForOwnFiles(bool report) {
  bool free = false;
  std::string why;
  // Both are asked before either is touched: a run that cannot start changes nothing.
  if (!MayGiveWay(TempFileName, free, why)) {
    NoteInTheWay(TempFileName, why, "temporary file");
    return false;
  }
  bool temp_free = free;
  if (report && !MayGiveWay(ReportFileName, free, why)) {
    NoteInTheWay(ReportFileName, why, "report");
    return false;
  }
  // A temporary file an earlier run left: nothing of value, so it goes. An earlier report is
  // replaced as the new one is made.
  if (!temp_free) {
    if (int error = platform::DeletePath(TempFileName); error != 0 && error != ENOENT) {
      NoteInTheWay(TempFileName, "could not be removed: " + ErrorText(error), "temporary file");
      return false;
    }
  }
  return true;
}

void DealWithLeftoverScratch() {
  const std::string scratch = support::ScratchFileName;
  platform::FileInfo info;
  if (platform::StatPath(scratch, info, false) != 0) return;
  if (info.IsRegular() && info.links > 1 && platform::DeletePath(scratch) == 0) return;
  NoteRunProblem(scratch +
                 " in the current directory was left there by an interrupted run or by someone "
                 "else: it may hold the only copy of a file's original text, so Zarn left it as "
                 "it is; look at it, then move it away");
}

}  // namespace app
