#include "app/own_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app/passed_over.h"
#include "app/run_settings.h"
#include "platform/dos_path.h"
#include "support/file_operations.h"

namespace app {
namespace {

std::mutex registry_mutex;
std::vector<platform::FileIdentity> registry;
// What stood under an own name when the run started, by its new name in the current directory.
std::vector<std::string> kept_aside;

bool IsNotedOwnFile(const platform::FileIdentity& identity) {
  std::lock_guard lock(registry_mutex);
  return std::find(registry.begin(), registry.end(), identity) != registry.end();
}

// Why what stands under an own name may not be moved aside; empty when it may.
std::string WhyItStays(const platform::FileInfo& info) {
  if (!platform::OwnedByThisUser(info)) return "belongs to another user";
  if (info.IsDirectory()) return "is a directory";
  if (!info.IsRegular() && !info.IsLink()) return "is not a regular file";
  return {};
}

enum class Room : std::uint8_t { kFree, kInTheWay };

// The own name made free, or why it could not be (why).
Room MakeRoom(const std::string& name, std::string& why) {
  platform::FileInfo info;
  if (int error = platform::StatPath(name, info, false); error != 0) {
    if (error == ENOENT) return Room::kFree;
    why = "could not be examined: " + ErrorText(error);
    return Room::kInTheWay;
  }
  why = WhyItStays(info);
  if (!why.empty()) return Room::kInTheWay;
  std::string aside;
  if (int error = platform::MoveAside(name, aside); error != 0) {
    why = "could not be moved aside: " + ErrorText(error);
    return Room::kInTheWay;
  }
  {
    // Kept out of this run's walk, as it was under the own name.
    std::lock_guard lock(registry_mutex);
    kept_aside.push_back(aside);
  }
  NoteRunNotice(name +
                " in the current directory was in the way of Zarn's own file of that "
                "name: it is kept, now named " +
                aside);
  return Room::kFree;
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
  auto holds = [&](const std::string& name) {
    platform::FileInfo info;
    return entry_name == name && platform::StatPath(name, info) == 0 && info.identity == identity;
  };
  for (const char* own : {TempFileName, ReportFileName, support::ScratchFileName}) {
    if (holds(own)) return true;
  }
  std::vector<std::string> aside;
  {
    std::lock_guard lock(registry_mutex);
    if (kept_aside.empty()) return false;
    aside = kept_aside;
  }
  return std::any_of(aside.begin(), aside.end(), holds);
}

bool HasNoName(const platform::FileInfo& opened) { return opened.links == 0; }

bool MakeRoomForOwnFiles(bool& report) {
  std::string why;
  if (MakeRoom(TempFileName, why) == Room::kInTheWay) {
    NoteRunProblem(std::string(TempFileName) + " in the current directory " + why +
                   ": Zarn needs that name for its temporary file, so it changed nothing; move "
                   "it away and run Zarn again");
    return false;
  }
  if (report && MakeRoom(ReportFileName, why) == Room::kInTheWay) {
    NoteRunProblem(std::string(ReportFileName) + " in the current directory " + why +
                   ": Zarn wrote no report, so as not to write into it");
    report = false;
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
