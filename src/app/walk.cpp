#include "app/walk.h"

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/engine.h"
#include "app/own_files.h"
#include "app/passed_over.h"
#include "app/read_ahead.h"
#include "app/run_settings.h"
#include "app/stop.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "platform/host_thread.h"
#include "support/list_items.h"
#include "support/strings.h"
#include "support/wildcard.h"

namespace app {
namespace {

constexpr std::uint8_t kAllEntries = 0x3F;
constexpr std::uint8_t kPassedOver = platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrVolumeLabel;

bool SameAsListed(const platform::FileInfo& info, const platform::DirEntry& entry) {
  return info.identity == entry.identity && info.size == entry.size &&
         info.mtime_seconds == entry.mtime_seconds &&
         info.mtime_nanoseconds == entry.mtime_nanoseconds;
}

FileToProcess FileAt(std::string path, std::string host_path, const platform::SharedDir& directory,
                     const std::string& name) {
  FileToProcess file;
  file.path = std::move(path);
  file.host_path = std::move(host_path);
  file.directory = directory;
  file.name = name;
  return file;
}

// One scan of a directory's entries: through a directory search of the walk's own, or, for the
// run, through the listing the read-ahead read of the directory while it still holds. Either
// way, regular files may come unexamined and everything else comes looked at, at its turn.
class Scan {
 public:
  Scan(platform::DirSearch& search, const platform::SharedDir& directory)
      : search_(&search), directory_(directory) {}
  Scan(const AheadListing& listing, const platform::SharedDir& directory)
      : listing_(&listing), directory_(directory) {}

  // True while there is an entry.
  bool Start() { return search_ != nullptr ? search_->status() == 0 : Load(); }
  bool Next() {
    if (search_ != nullptr) return search_->Next() == 0;
    ++next_;
    return Load();
  }
  const platform::DirEntry& entry() const { return search_ != nullptr ? search_->entry() : entry_; }
  // Looks at an unexamined entry; false when it is gone.
  bool Examine() {
    if (search_ != nullptr) return search_->Examine();
    return LookAt(listing_->entries[next_].name);
  }
  const platform::FileIdentity& directory() const { return directory_->identity(); }
  // The directory scanned, which its files and subdirectories are reached through.
  const platform::SharedDir& handle() const { return directory_; }
  // The search, for a subdirectory to be opened from it; none when the scan is a listing.
  const platform::DirSearch* search() const { return search_; }
  // The first error (other than its being gone) met in looking at an entry: what could not be
  // looked at was passed over, and the user must hear of it.
  int entry_error() const { return search_ != nullptr ? search_->entry_error() : entry_error_; }

 private:
  bool Load() {
    for (; next_ < listing_->entries.size(); ++next_) {
      const platform::ListedName& listed = listing_->entries[next_];
      if (!listed.regular) {
        if (LookAt(listed.name)) return true;
        continue;  // gone
      }
      entry_ = platform::UnexaminedEntry(listed.name);
      return true;
    }
    return false;
  }

  bool LookAt(const std::string& name) {
    int error = 0;
    if (platform::LookAtEntry(directory_->fd(), name, kAllEntries, entry_, &error)) return true;
    if (entry_error_ == 0) entry_error_ = error;
    return false;
  }

  platform::DirSearch* search_ = nullptr;
  const AheadListing* listing_ = nullptr;
  const platform::SharedDir& directory_;
  std::size_t next_ = 0;
  int entry_error_ = 0;
  platform::DirEntry entry_;
};

// The run's walk, or the read-ahead's (ahead != nullptr): both meet the same files in the same
// order, and the run takes the read-ahead's look at each directory and file it meets.
class Walker {
 public:
  Walker(const FileReceiver& receive, const StopTest& stop) : receive_(&receive), stop_(stop) {}
  Walker(const AheadReceiver& ahead, const ListingReceiver& listed, const StopTest& stop,
         platform::ChangeWatch& watch, DirectoryPreparer* preparer)
      : ahead_(&ahead), listed_(&listed), watch_(&watch), preparer_(preparer), stop_(stop) {}

  void Walk(const support::CountedString& list) {
    support::CountedString remaining_directories = list.empty() ? ".\\" : list;
    // The list as typed, item for item beside the list as shown: the host is asked for the
    // spelling the user wrote, which the upper-cased list may not be on a host that tells case.
    const support::CountedString& typed = State().typed_directory_list;
    support::CountedString remaining_typed =
        support::UpperCase(typed) == list && !list.empty() ? typed : remaining_directories;
    while (!remaining_directories.empty()) {
      // Paths are built without a length limit from here: a cut path could name another file.
      std::string directory(support::NextListItem(remaining_directories).view());
      std::string typed_directory(support::NextListItem(remaining_typed).view());
      if (stop_()) continue;  // the rest of the list is taken off without a search
      if (directory.empty() || (directory.back() != '\\' && directory.back() != '/'))
        directory += '\\';
      if (typed_directory.empty() ||
          (typed_directory.back() != '\\' && typed_directory.back() != '/'))
        typed_directory += '\\';
      // Resolved once here; below, host paths grow by the names the host gave.
      std::string host_directory = platform::ResolveHostPath(typed_directory);
      if (!host_directory.ends_with('/')) host_directory += '/';
      // Opened once: from here on, everything in it is reached through this handle.
      platform::SharedDir handle;
      if (int error =
              platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(), host_directory, handle);
          error != 0) {
        NoteUnsearchable(host_directory, error);
        continue;
      }
      entered_.push_back(handle->identity());
      WalkOneDirectory(directory, host_directory, handle);
    }
  }

 private:
  bool AlreadyEntered(const platform::FileIdentity& identity) const {
    for (const auto& entered : entered_)
      if (entered == identity) return true;
    return false;
  }

  // Nothing in a directory that cannot be searched is changed: the user must hear of it.
  void NoteUnsearchable(const std::string& host_directory, int error) {
    if (receive_ == nullptr) return;
    NoteRunProblem("the directory " + host_directory +
                   " could not be searched: " + ErrorText(error));
  }

  // A directory being walked, with the scan of it under way. Kept on the heap, one for each
  // level of the path: a tree may be far deeper than any thread's stack would allow.
  struct Level {
    Level(std::string directory_in, std::string host_directory_in, platform::SharedDir handle_in)
        : directory(std::move(directory_in)),
          host_directory(std::move(host_directory_in)),
          handle(std::move(handle_in)),
          remaining_specs(Settings().file_spec_list) {}
    std::string directory;
    std::string host_directory;
    platform::SharedDir handle;
    support::CountedString remaining_specs;
    bool first_spec = true;
    // The read-ahead's listings of this directory, let go of once its scans are done. A list,
    // not a vector: a scan walks its entries by reference.
    std::list<AheadListing> listings;
    std::string spec;
    std::uint64_t scan_number = 0;
    std::optional<platform::DirSearch> search;  // none while the scan is of a listing
    std::optional<Scan> scan;
    bool more = false;        // the scan stands at an entry
    bool next_first = false;  // the entry was dealt with: the scan moves on before going on
    // Read-only files the scans met, looked through once the directory is otherwise done, so
    // that the walk's order and pace stay as they are.
    std::vector<FileToProcess> read_only;
  };

  // Walks the directory and, at their turn, its subdirectories; the directory's identity is the
  // last of entered_, and is taken off it when the walk is done there.
  void WalkOneDirectory(const std::string& directory, const std::string& host_directory,
                        const platform::SharedDir& handle) {
    levels_.push_back(std::make_unique<Level>(directory, host_directory, handle));
    while (!levels_.empty()) {
      Level& level = *levels_.back();
      if (level.scan && level.next_first) {
        level.next_first = false;
        level.more = level.scan->Next();
      }
      if (level.scan && level.more && !stop_()) {
        level.next_first = true;
        // May start a subdirectory's level, walked before this scan goes on.
        HandleEntry(level.directory, level.host_directory, level.spec, level.first_spec,
                    *level.scan, level.scan_number);
        continue;
      }
      if (level.scan) EndScan(level);
      if (StartScan(level)) continue;
      for (const AheadListing& listing : level.listings) LetGoOf(listing);
      for (const FileToProcess& file : level.read_only) {
        if (stop_()) break;
        TellIfReadOnlyHolds(file);
      }
      levels_.pop_back();
      entered_.pop_back();
    }
  }

  // A read-only file that matched a spec: the run cannot change it, but the user must hear of
  // it when it holds the search text. Each once, whatever spec met it.
  void DeferReadOnly(const std::string& directory, const std::string& host_directory,
                     const Scan& scan, const std::string& name) {
    if (receive_ == nullptr || levels_.empty()) return;
    std::vector<FileToProcess>& read_only = levels_.back()->read_only;
    for (const FileToProcess& known : read_only)
      if (known.name == name) return;
    read_only.push_back(FileAt(directory + name, host_directory + name, scan.handle(), name));
  }

  // The next file spec's scan of the level's directory; false when the specs are done.
  bool StartScan(Level& level) {
    if (level.remaining_specs.empty() || stop_()) return false;
    level.spec = std::string(support::NextListItem(level.remaining_specs).view());
    // Numbered here: a subdirectory's scans come between this scan's entries.
    level.scan_number = ++scans_;
    const std::string& host_directory = level.host_directory;
    if (ahead_ == nullptr && ReadAheadActive()) {
      // The run's own changes in the scans before must be seen.
      CatchUpWithChanges();
      AheadListing& listing = level.listings.emplace_back();
      if (TakeListing(host_directory, listing) &&
          ListingStillHolds(listing, level.handle->identity())) {
        level.scan.emplace(listing, level.handle);
        level.more = level.scan->Start();
        return true;
      }
    }
    platform::DirSearch& search = level.search.emplace();
    int status = 0;
    if (level.first_spec && preparer_ != nullptr && preparer_->Take(host_directory, search)) {
      status = search.status();
    } else {
      // The read-ahead looks at regular files for both walks, and its watch vouches for them.
      search.DeferRegularFiles(ahead_ != nullptr || ReadAheadActive());
      search.WatchWith(watch_);
      status = search.FirstInOpen(level.handle, "*.*", kAllEntries);
    }
    if (listed_ != nullptr) (*listed_)(host_directory, search);
    if (status != 0 && status != platform::kDosNoMoreFiles && search.host_error() != 0)
      NoteUnsearchable(host_directory, search.host_error());
    if (level.first_spec && preparer_ != nullptr) RequestSubdirectories(host_directory, search);
    level.scan.emplace(search, level.handle);
    level.more = status == 0;
    return true;
  }

  void EndScan(Level& level) {
    if (level.scan->entry_error() != 0)
      NoteUnsearchable(level.host_directory, level.scan->entry_error());
    if (level.search && level.first_spec && preparer_ != nullptr) {
      wanted_.pop_back();
      preparer_->ForgetUnder(level.host_directory);
    }
    level.scan.reset();
    level.search.reset();
    level.more = false;
    level.next_first = false;
    level.first_spec = false;
  }

  // The subdirectories a scan will walk, asked for ahead as far as the preparer takes them.
  struct Wanted {
    std::vector<std::string> host_directories;
    std::size_t asked = 0;
  };

  void RequestSubdirectories(const std::string& host_directory, const platform::DirSearch& search) {
    Wanted& wanted = wanted_.emplace_back();
    if (Settings().subdirectories == 0 || search.status() != 0) return;
    for (const platform::ListedName& listed : search.listing()) {
      if (!listed.regular && listed.name[0] != '.')
        wanted.host_directories.push_back(host_directory + listed.name + '/');
    }
    AskForWanted();
  }

  void AskForWanted() {
    Wanted& wanted = wanted_.back();
    if (wanted.asked < wanted.host_directories.size())
      wanted.asked += preparer_->Request(wanted.host_directories, wanted.asked);
  }

  void HandleEntry(const std::string& directory, const std::string& host_directory,
                   const std::string& spec, bool first_spec, Scan& scan,
                   std::uint64_t scan_number) {
    const platform::DirEntry& entry = scan.entry();
    if (entry.examined) {
      HandleExamined(directory, host_directory, spec, first_spec, scan, scan_number, nullptr);
      return;
    }
    // A regular file as the listing says, not looked at yet.
    if ((entry.attributes & kPassedOver) != 0 || !support::FileNameMatches(spec, entry.name))
      return;
    std::string host_path = host_directory + entry.name;
    if (ahead_ != nullptr) {
      (*ahead_)(FoundAhead{host_path, entry.name, *scan.search(), scan_number, false});
      return;
    }
    AheadLook look;
    bool took = TakeReadAhead(host_path, look);
    if (took && StillAsSeen(look, entry.name, scan.directory())) {
      if (IsOwnFile(entry.name, look.info.identity)) return;
      if (look.read_only) {
        DeferReadOnly(directory, host_directory, scan, entry.name);
        return;
      }
      FileToProcess file =
          FileAt(directory + entry.name, std::move(host_path), scan.handle(), entry.name);
      file.ahead_known = look.usable;
      file.ahead = look.finding;
      (*receive_)(file);
      return;
    }
    if (!scan.Examine()) return;
    HandleExamined(directory, host_directory, spec, first_spec, scan, scan_number,
                   took ? &look : nullptr);
  }

  // An entry looked at; taken is what the read-ahead saw of it, when already taken.
  void HandleExamined(const std::string& directory, const std::string& host_directory,
                      const std::string& spec, bool first_spec, const Scan& scan,
                      std::uint64_t scan_number, const AheadLook* taken) {
    const platform::DirEntry& entry = scan.entry();
    if (entry.attributes == platform::kAttrReadOnly && support::FileNameMatches(spec, entry.name) &&
        !IsOwnFile(entry.name, entry.identity)) {
      DeferReadOnly(directory, host_directory, scan, entry.name);
      return;
    }
    if (entry.attributes == (platform::kAttrDirectory | platform::kAttrReadOnly) && first_spec &&
        Settings().subdirectories != 0 && !entry.name.starts_with('.') && receive_ != nullptr) {
      NoteRunProblem("the directory " + host_directory + entry.name +
                     "/ is read-only for this user, so it was not searched");
    }
    if ((entry.attributes & kPassedOver) != 0) return;
    if ((entry.attributes & platform::kAttrDirectory) == 0) {
      if (!support::FileNameMatches(spec, entry.name) || IsOwnFile(entry.name, entry.identity))
        return;
      std::string host_path = host_directory + entry.name;
      if (ahead_ != nullptr) {
        (*ahead_)(FoundAhead{host_path, entry.name, *scan.search(), scan_number, true});
        return;
      }
      FileToProcess file =
          FileAt(directory + entry.name, std::move(host_path), scan.handle(), entry.name);
      AheadLook look;
      if (taken == nullptr && ReadAheadActive() && TakeReadAhead(file.host_path, look))
        taken = &look;
      // The file must be the one the worker read, as it was then.
      if (taken != nullptr && taken->usable && SameAsListed(taken->info, entry)) {
        file.ahead_known = true;
        file.ahead = taken->finding;
      }
      (*receive_)(file);
      return;
    }
    if (!first_spec || Settings().subdirectories == 0 || entry.name.starts_with('.')) return;
    // A link back up the path would otherwise be walked without end; the journal's folders are
    // the run's own.
    if (AlreadyEntered(entry.identity) || IsOwnFile(entry.name, entry.identity)) return;
    // Every level of the path holds a descriptor: the read-ahead, which the run can do without,
    // goes no deeper than a quarter of them allows, and leaves the deeper levels to the run (the
    // walks part there).
    if (ahead_ != nullptr && entered_.size() >= platform::DescriptorLimit() / 4) return;
    std::string host_subdirectory = host_directory + entry.name + '/';
    platform::SharedDir subdirectory;
    if (int error = platform::OpenDirectoryAt(scan.handle()->fd(), entry.name, subdirectory);
        error != 0) {
      NoteUnsearchable(host_subdirectory, error);
      return;
    }
    // What the name leads to now is what is walked, and must not be up the path either.
    if (AlreadyEntered(subdirectory->identity())) return;
    entered_.push_back(subdirectory->identity());
    if (preparer_ != nullptr && !wanted_.empty()) AskForWanted();
    // Walked next, before the scan goes on.
    levels_.push_back(std::make_unique<Level>(directory + entry.name + '\\',
                                              std::move(host_subdirectory), subdirectory));
  }

  const FileReceiver* receive_ = nullptr;
  const AheadReceiver* ahead_ = nullptr;
  const ListingReceiver* listed_ = nullptr;
  platform::ChangeWatch* watch_ = nullptr;
  DirectoryPreparer* preparer_ = nullptr;
  const StopTest& stop_;
  std::vector<Wanted> wanted_;                  // one for each first scan under way
  std::vector<std::unique_ptr<Level>> levels_;  // the path being walked, from the top
  std::vector<platform::FileIdentity> entered_;
  std::uint64_t scans_ = 0;
};

}  // namespace

void WalkDirectoriesInto(const support::CountedString& list, const FileReceiver& receive,
                         const StopTest& stop) {
  Walker(receive, stop).Walk(list);
}

void WalkDirectoriesInto(const support::CountedString& list, const FileReceiver& receive) {
  WalkDirectoriesInto(list, receive, StopRequested);
}

int StartAheadSearch(platform::DirSearch& search, const std::string& host_directory,
                     platform::ChangeWatch& watch) {
  search.DeferRegularFiles(true);
  search.WatchWith(&watch);
  return search.FirstIn(host_directory, "*.*", kAllEntries);
}

void WalkAheadInto(const support::CountedString& list, const AheadReceiver& receive,
                   const ListingReceiver& listed, const StopTest& stop,
                   platform::ChangeWatch& watch, DirectoryPreparer* preparer) {
  Walker(receive, listed, stop, watch, preparer).Walk(list);
}

void WalkDirectories(const support::CountedString& list) {
  StartReadAhead(list);
  WalkDirectoriesInto(list, [](const FileToProcess& file) { ProcessFile(file); });
  StopReadAhead();
}

}  // namespace app
