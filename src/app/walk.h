// The walk: turns the directory list and the file-spec list into files, handing each to the
// engine the moment it is found. Directories in the order of the list; in each, one scan of all
// entries for each file spec, in byte order of names; with subdirectories on, each subdirectory
// walked whole when the first spec's scan meets it. Names beginning with "." are never entered, a
// directory already being walked higher up the same path is never entered again, and the
// program's own files are never handed over. Stops as soon as the run is told to stop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_to_process.h"
#include "platform/change_watch.h"
#include "platform/dir_search.h"
#include "support/counted_string.h"

namespace app {

// Walks the list (";"-separated directories, empty for the current one), calling ProcessFile.
void WalkDirectories(const support::CountedString& list);

// The same walk with another receiver of the files (tests).
using FileReceiver = std::function<void(const FileToProcess&)>;
void WalkDirectoriesInto(const support::CountedString& list, const FileReceiver& receive);
// The same walk, stopping when stop says so instead of when the run is told to stop: for a walk
// on another thread, which must not look at the run's state.
using StopTest = std::function<bool()>;
void WalkDirectoriesInto(const support::CountedString& list, const FileReceiver& receive,
                         const StopTest& stop);

// What the read-ahead's walk tells of a file it meets.
struct FoundAhead {
  const std::string& host_path;
  const std::string& name;            // the entry's name in its directory
  const platform::DirSearch& search;  // the scan under way: its directory, identity and watch
  std::uint64_t scan;                 // the same number for every file of one scan
  bool looked_at;  // the walk looked at the file itself; else only its listing said it is a
                   // regular file, and it may yet prove read-only or one of the own files
};
using AheadReceiver = std::function<void(const FoundAhead&)>;
// Told of every scan the read-ahead's walk starts, right after its search started (whether or
// not the directory could be listed).
using ListingReceiver =
    std::function<void(const std::string& host_directory, const platform::DirSearch& search)>;
// Lists directories for the read-ahead's walk on other threads, before the walk comes to them.
class DirectoryPreparer {
 public:
  virtual ~DirectoryPreparer() = default;
  // Asks for the directories at host_directories[from...] to be searched as the walk would, in
  // that order, as many as can be asked for now; how many were.
  virtual std::size_t Request(const std::vector<std::string>& host_directories,
                              std::size_t from) = 0;
  // The search asked for, started; false when there is none to take (it was not asked for, or
  // had not begun: it is then dropped).
  virtual bool Take(const std::string& host_directory, platform::DirSearch& search) = 0;
  // Drops whatever was listed below host_directory and not taken: the walk is done there.
  virtual void ForgetUnder(const std::string& host_directory) = 0;
};

// Starts the read-ahead's search of a directory: regular files deferred, the directory watched
// before it is listed; the search's status.
int StartAheadSearch(platform::DirSearch& search, const std::string& host_directory,
                     platform::ChangeWatch& watch);

// The read-ahead's walk: the same scans, files and order as the run's walk, but regular files go
// to receive without being looked at, and every directory is watched before it is listed.
// Subdirectories are asked of preparer (if any) ahead of the walk's coming to them.
void WalkAheadInto(const support::CountedString& list, const AheadReceiver& receive,
                   const ListingReceiver& listed, const StopTest& stop,
                   platform::ChangeWatch& watch, DirectoryPreparer* preparer = nullptr);

}  // namespace app
