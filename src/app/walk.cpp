#include "app/walk.h"

#include <string>
#include <vector>

#include "app/engine.h"
#include "app/own_files.h"
#include "app/read_ahead.h"
#include "app/run_settings.h"
#include "app/stop.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "support/list_items.h"
#include "support/wildcard.h"

namespace app {
namespace {

constexpr std::uint8_t kAllEntries = 0x3F;
constexpr std::uint8_t kPassedOver = platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrVolumeLabel;

class Walker {
 public:
  Walker(const FileReceiver& receive, const StopTest& stop) : receive_(receive), stop_(stop) {}

  void Walk(const support::CountedString& list) {
    support::CountedString remaining_directories = list.empty() ? ".\\" : list;
    while (!remaining_directories.empty()) {
      // Paths are built without a length limit from here: a cut path could name another file.
      std::string directory(support::NextListItem(remaining_directories).view());
      if (stop_()) continue;  // the rest of the list is taken off without a search
      if (directory.empty() || (directory.back() != '\\' && directory.back() != '/'))
        directory += '\\';
      // Resolved once here; below, host paths grow by the names the host gave.
      std::string host_directory = platform::ResolveHostPath(directory);
      if (!host_directory.ends_with('/')) host_directory += '/';
      platform::FileInfo info;
      bool known = platform::StatPath(host_directory, info) == 0;
      if (known) entered_.push_back(info.identity);
      WalkOneDirectory(directory, host_directory);
      if (known) entered_.pop_back();
    }
  }

 private:
  bool AlreadyEntered(const platform::FileIdentity& identity) const {
    for (const auto& entered : entered_)
      if (entered == identity) return true;
    return false;
  }

  void WalkOneDirectory(const std::string& directory, const std::string& host_directory) {
    support::CountedString remaining_specs = Settings().file_spec_list;
    bool first_spec = true;
    while (!remaining_specs.empty() && !stop_()) {
      std::string spec(support::NextListItem(remaining_specs).view());
      platform::DirSearch search;
      int status = search.FirstIn(host_directory, "*.*", kAllEntries);
      while (status == 0 && !stop_()) {
        HandleEntry(directory, host_directory, spec, first_spec, search.entry());
        status = search.Next();
      }
      first_spec = false;
    }
  }

  void HandleEntry(const std::string& directory, const std::string& host_directory,
                   const std::string& spec, bool first_spec, const platform::DirEntry& entry) {
    if ((entry.attributes & kPassedOver) != 0) return;
    if ((entry.attributes & platform::kAttrDirectory) == 0) {
      if (support::FileNameMatches(spec, entry.name) && !IsOwnFile(entry.name, entry.identity))
        receive_(FileToProcess{directory + entry.name, host_directory + entry.name, true,
                               entry.identity, entry.size, entry.mtime_seconds,
                               entry.mtime_nanoseconds});
      return;
    }
    if (!first_spec || Settings().subdirectories == 0 || entry.name.starts_with('.')) return;
    // A link back up the path would otherwise be walked without end.
    if (AlreadyEntered(entry.identity)) return;
    entered_.push_back(entry.identity);
    WalkOneDirectory(directory + entry.name + '\\', host_directory + entry.name + '/');
    entered_.pop_back();
  }

  const FileReceiver& receive_;
  const StopTest& stop_;
  std::vector<platform::FileIdentity> entered_;
};

}  // namespace

void WalkDirectoriesInto(const support::CountedString& list, const FileReceiver& receive,
                         const StopTest& stop) {
  Walker(receive, stop).Walk(list);
}

void WalkDirectoriesInto(const support::CountedString& list, const FileReceiver& receive) {
  WalkDirectoriesInto(list, receive, StopRequested);
}

void WalkDirectories(const support::CountedString& list) {
  StartReadAhead(list);
  WalkDirectoriesInto(list, [](const FileToProcess& file) { ProcessFile(file); });
  StopReadAhead();
}

}  // namespace app
