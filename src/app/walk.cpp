#include "app/walk.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/own_files.h"
#include "app/passed_over.h"
#include "app/run_settings.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "support/list_items.h"
#include "support/strings.h"
#include "support/wildcard.h"

namespace app {
namespace {

constexpr std::uint8_t kAllEntries = 0x3F;
constexpr std::uint8_t kPassedOver = platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrVolumeLabel;

std::string WithSeparator(std::string directory) {
  if (directory.empty() || (directory.back() != '\\' && directory.back() != '/')) directory += '\\';
  return directory;
}

class Walker {
 public:
  Walker(const WalkPlan& plan, const WalkReceiver& receive, const StopTest& stop)
      : plan_(plan), receive_(receive), stop_(stop) {}

  void Walk() {
    support::CountedString remaining = plan_.directory_list.empty() ? ".\\" : plan_.directory_list;
    // The list as typed, item for item beside the list as shown: the host is asked for the
    // spelling the user wrote, which the upper-cased list may not be on a host that tells case.
    support::CountedString remaining_typed =
        support::UpperCase(plan_.typed_list) == plan_.directory_list && !remaining.empty() &&
                !plan_.directory_list.empty()
            ? plan_.typed_list
            : remaining;
    while (!remaining.empty()) {
      // Paths are built without a length limit from here: a cut path could name another file.
      std::string directory = WithSeparator(std::string(support::NextListItem(remaining).view()));
      std::string typed = WithSeparator(std::string(support::NextListItem(remaining_typed).view()));
      if (stop_()) continue;  // the rest of the list is taken off without a search
      // Resolved once here; below, host paths grow by the names the host gave.
      std::string host_directory = platform::ResolveHostPath(typed);
      if (!host_directory.ends_with('/')) host_directory += '/';
      // Opened once: from here on, everything in it is reached through this handle.
      platform::SharedDir handle;
      if (int error =
              platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(), host_directory, handle);
          error != 0) {
        NoteUnsearchable(host_directory, error);
        continue;
      }
      WalkTree(directory, host_directory, handle);
    }
  }

 private:
  // A directory being walked, with the scan of it under way. Kept on the heap, one for each
  // level of the path: a tree may be far deeper than any thread's stack would allow.
  struct Level {
    Level(std::string directory_in, std::string host_directory_in, platform::SharedDir handle_in,
          const support::CountedString& specs)
        : directory(std::move(directory_in)),
          host_directory(std::move(host_directory_in)),
          handle(std::move(handle_in)),
          remaining_specs(specs) {}
    std::string directory;
    std::string host_directory;
    platform::SharedDir handle;
    support::CountedString remaining_specs;
    bool first_spec = true;
    std::string spec;
    std::optional<platform::DirSearch> search;
    bool next_first = false;  // the entry was dealt with: the scan moves on before going on
  };

  void Tell(WalkItem item) {
    item.sequence = sequence_++;
    receive_(std::move(item));
  }

  // Nothing in a directory that cannot be searched is changed: the user must hear of it.
  void NoteUnsearchable(const std::string& host_directory, int error) {
    Note("the directory " + host_directory + " could not be searched: " + ErrorText(error));
  }

  void Note(std::string text) {
    WalkItem item;
    item.step = WalkStep::kNote;
    item.note = std::move(text);
    Tell(std::move(item));
  }

  void TellFile(WalkStep step, const Level& level, const platform::DirEntry& entry) {
    WalkItem item;
    item.step = step;
    item.file.path = level.directory + entry.name;
    item.file.host_path = level.host_directory + entry.name;
    item.file.directory = level.handle;
    item.file.name = entry.name;
    item.examined = entry.examined;
    Tell(std::move(item));
  }

  bool AlreadyEntered(const platform::FileIdentity& identity) const {
    for (const auto& level : levels_)
      if (level->handle->identity() == identity) return true;
    return false;
  }

  void Enter(std::string directory, std::string host_directory, platform::SharedDir handle) {
    WalkItem item;
    item.step = WalkStep::kEnter;
    Tell(std::move(item));
    levels_.push_back(std::make_unique<Level>(std::move(directory), std::move(host_directory),
                                              std::move(handle), plan_.file_spec_list));
  }

  void Leave() {
    levels_.pop_back();
    WalkItem item;
    item.step = WalkStep::kLeave;
    Tell(std::move(item));
  }

  // Walks the directory and, at their turn, its subdirectories.
  void WalkTree(std::string directory, std::string host_directory, platform::SharedDir handle) {
    Enter(std::move(directory), std::move(host_directory), std::move(handle));
    while (!levels_.empty()) {
      Level& level = *levels_.back();
      bool more = false;
      if (level.search) {
        more = level.search->status() == 0;
        if (more && level.next_first) more = level.search->Next() == 0;
        level.next_first = true;
      }
      if (more && !stop_()) {
        // May start a subdirectory's level, walked before this scan goes on.
        HandleEntry(level);
        continue;
      }
      if (level.search) EndScan(level);
      if (!stop_() && StartScan(level)) continue;
      Leave();
    }
  }

  // The next file spec's scan of the level's directory; false when the specs are done.
  bool StartScan(Level& level) {
    if (level.remaining_specs.empty()) return false;
    level.spec = std::string(support::NextListItem(level.remaining_specs).view());
    platform::DirSearch& search = level.search.emplace();
    // The listing's entry types spare a look at every regular file: whoever opens it learns
    // the rest.
    search.DeferRegularFiles(true);
    int status = search.FirstInOpen(level.handle, "*.*", kAllEntries);
    if (status != 0 && status != platform::kDosNoMoreFiles && search.host_error() != 0)
      NoteUnsearchable(level.host_directory, search.host_error());
    level.next_first = false;
    return true;
  }

  void EndScan(Level& level) {
    if (level.search->entry_error() != 0)
      NoteUnsearchable(level.host_directory, level.search->entry_error());
    level.search.reset();
    level.first_spec = false;
  }

  void HandleEntry(Level& level) {
    const platform::DirEntry& entry = level.search->entry();
    if (!entry.examined) {
      // A regular file as the listing says.
      if ((entry.attributes & kPassedOver) == 0 && support::FileNameMatches(level.spec, entry.name))
        TellFile(WalkStep::kFile, level, entry);
      return;
    }
    if (entry.attributes == platform::kAttrReadOnly &&
        support::FileNameMatches(level.spec, entry.name) &&
        !IsOwnFile(entry.name, entry.identity)) {
      TellFile(WalkStep::kReadOnly, level, entry);
      return;
    }
    if (entry.attributes == (platform::kAttrDirectory | platform::kAttrReadOnly) &&
        level.first_spec && plan_.subdirectories && !entry.name.starts_with('.')) {
      Note("the directory " + level.host_directory + entry.name +
           "/ is read-only for this user, so it was not searched");
    }
    if ((entry.attributes & kPassedOver) != 0) return;
    if ((entry.attributes & platform::kAttrDirectory) == 0) {
      if (support::FileNameMatches(level.spec, entry.name) &&
          !IsOwnFile(entry.name, entry.identity))
        TellFile(WalkStep::kFile, level, entry);
      return;
    }
    if (!level.first_spec || !plan_.subdirectories || entry.name.starts_with('.')) return;
    // A link back up the path would otherwise be walked without end; the journal's folders are
    // the run's own.
    if (AlreadyEntered(entry.identity) || IsOwnFile(entry.name, entry.identity)) return;
    std::string host_subdirectory = level.host_directory + entry.name + '/';
    platform::SharedDir subdirectory;
    if (int error = platform::OpenDirectoryAt(level.handle->fd(), entry.name, subdirectory);
        error != 0) {
      NoteUnsearchable(host_subdirectory, error);
      return;
    }
    // What the name leads to now is what is walked, and must not be up the path either.
    if (AlreadyEntered(subdirectory->identity())) return;
    // Walked next, before the scan goes on.
    Enter(level.directory + entry.name + '\\', std::move(host_subdirectory),
          std::move(subdirectory));
  }

  const WalkPlan& plan_;
  const WalkReceiver& receive_;
  const StopTest& stop_;
  std::vector<std::unique_ptr<Level>> levels_;  // the path being walked, from the top
  std::uint64_t sequence_ = 0;
};

}  // namespace

WalkPlan RunWalkPlan() {
  WalkPlan plan;
  plan.directory_list = Settings().directory_list;
  plan.typed_list = State().typed_directory_list;
  plan.file_spec_list = Settings().file_spec_list;
  plan.subdirectories = Settings().subdirectories != 0;
  return plan;
}

void Walk(const WalkPlan& plan, const WalkReceiver& receive, const StopTest& stop) {
  Walker(plan, receive, stop).Walk();
}

}  // namespace app
