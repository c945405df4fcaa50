#include "app/walk.h"

#include <fcntl.h>

#include <list>
#include <string>
#include <vector>

#include "app/engine.h"
#include "app/own_files.h"
#include "app/passed_over.h"
#include "app/read_ahead.h"
#include "app/run_settings.h"
#include "app/stop.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "support/list_items.h"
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

FileToProcess FileAt(std::string path, std::string host_path) {
  FileToProcess file;
  file.path = std::move(path);
  file.host_path = std::move(host_path);
  return file;
}

// One scan of a directory's entries: through a directory search of the walk's own, or, for the
// run, through the listing the read-ahead read of the directory while it still holds. Either
// way, regular files may come unexamined and everything else comes looked at, at its turn.
class Scan {
 public:
  explicit Scan(platform::DirSearch& search) : search_(&search) {}
  Scan(const AheadListing& listing, const std::string& host_directory)
      : listing_(&listing), host_directory_(&host_directory) {}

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
  const platform::FileIdentity& directory() const {
    return search_ != nullptr ? search_->directory() : listing_->directory;
  }
  // The search, for a subdirectory to be opened from it; none when the scan is a listing.
  const platform::DirSearch* search() const { return search_; }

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
    if (!platform::LookAtEntry(AT_FDCWD, *host_directory_ + name, kAllEntries, entry_))
      return false;
    entry_.name = name;
    return true;
  }

  platform::DirSearch* search_ = nullptr;
  const AheadListing* listing_ = nullptr;
  const std::string* host_directory_ = nullptr;
  std::size_t next_ = 0;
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
      WalkOneDirectory(directory, host_directory, nullptr, {}, known ? &info.identity : nullptr);
      if (known) entered_.pop_back();
    }
  }

 private:
  bool AlreadyEntered(const platform::FileIdentity& identity) const {
    for (const auto& entered : entered_)
      if (entered == identity) return true;
    return false;
  }

  // parent is the search that met the directory as its entry name, if any; identity is what
  // the walk knows the directory to be, if anything.
  void WalkOneDirectory(const std::string& directory, const std::string& host_directory,
                        const platform::DirSearch* parent, const std::string& name,
                        const platform::FileIdentity* identity) {
    support::CountedString remaining_specs = Settings().file_spec_list;
    bool first_spec = true;
    // The read-ahead's listings of this directory, let go of once its scans are done. A list,
    // not a vector: a scan walks its entries by reference.
    std::list<AheadListing> listings;
    while (!remaining_specs.empty() && !stop_()) {
      std::string spec(support::NextListItem(remaining_specs).view());
      // Numbered here: a subdirectory's scans come between this scan's entries.
      std::uint64_t scan_number = ++scans_;
      if (ahead_ == nullptr && ReadAheadActive()) {
        // The run's own changes in the scans before must be seen.
        CatchUpWithChanges();
        AheadListing& listing = listings.emplace_back();
        if (TakeListing(host_directory, listing) && identity != nullptr &&
            ListingStillHolds(listing, *identity)) {
          Scan scan(listing, host_directory);
          for (bool more = scan.Start(); more && !stop_(); more = scan.Next())
            HandleEntry(directory, host_directory, spec, first_spec, scan, scan_number);
          first_spec = false;
          continue;
        }
      }
      platform::DirSearch search;
      int status = 0;
      if (first_spec && preparer_ != nullptr && preparer_->Take(host_directory, search)) {
        status = search.status();
      } else {
        // The read-ahead looks at regular files for both walks, and its watch vouches for them.
        search.DeferRegularFiles(ahead_ != nullptr || ReadAheadActive());
        search.WatchWith(watch_);
        status = parent != nullptr ? search.FirstInSubdirectory(*parent, name, "*.*", kAllEntries)
                                   : search.FirstIn(host_directory, "*.*", kAllEntries);
      }
      if (listed_ != nullptr) (*listed_)(host_directory, search);
      // Nothing in a directory that cannot be searched is changed: the user must hear of it.
      if (receive_ != nullptr && status != 0 && status != platform::kDosNoMoreFiles &&
          search.host_error() != 0) {
        NoteRunProblem("the directory " + directory +
                       " could not be searched: " + ErrorText(search.host_error()));
      }
      if (first_spec && preparer_ != nullptr) RequestSubdirectories(host_directory, search);
      Scan scan(search);
      for (bool more = status == 0; more && !stop_(); more = scan.Next())
        HandleEntry(directory, host_directory, spec, first_spec, scan, scan_number);
      if (first_spec && preparer_ != nullptr) {
        wanted_.pop_back();
        preparer_->ForgetUnder(host_directory);
      }
      first_spec = false;
    }
    for (const AheadListing& listing : listings) LetGoOf(listing);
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
      if (look.read_only || IsOwnFile(entry.name, look.info.identity)) return;
      FileToProcess file = FileAt(directory + entry.name, std::move(host_path));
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
    if ((entry.attributes & kPassedOver) != 0) return;
    if ((entry.attributes & platform::kAttrDirectory) == 0) {
      if (!support::FileNameMatches(spec, entry.name) || IsOwnFile(entry.name, entry.identity))
        return;
      std::string host_path = host_directory + entry.name;
      if (ahead_ != nullptr) {
        (*ahead_)(FoundAhead{host_path, entry.name, *scan.search(), scan_number, true});
        return;
      }
      FileToProcess file = FileAt(directory + entry.name, std::move(host_path));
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
    // A link back up the path would otherwise be walked without end.
    if (AlreadyEntered(entry.identity)) return;
    entered_.push_back(entry.identity);
    if (preparer_ != nullptr && !wanted_.empty()) AskForWanted();
    WalkOneDirectory(directory + entry.name + '\\', host_directory + entry.name + '/',
                     scan.search(), entry.name, &entry.identity);
    entered_.pop_back();
  }

  const FileReceiver* receive_ = nullptr;
  const AheadReceiver* ahead_ = nullptr;
  const ListingReceiver* listed_ = nullptr;
  platform::ChangeWatch* watch_ = nullptr;
  DirectoryPreparer* preparer_ = nullptr;
  const StopTest& stop_;
  std::vector<Wanted> wanted_;  // one for each first scan under way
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
