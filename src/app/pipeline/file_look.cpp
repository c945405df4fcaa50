#include "app/pipeline/file_look.h"

#include <cerrno>
#include <chrono>

#include "app/run/run_settings.h"
#include "platform/dir_handle.h"

namespace app {

int OpenListed(const FileToProcess& file, support::FilePlace& place, platform::HostFile& input,
               platform::FileInfo& info) {
  place = {};
  int error = platform::OpenForReadingAt(file.directory->fd(), file.name, input, info, false);
  if (error != ELOOP) return error;
  error = platform::ResolveEntry(file.directory, file.name, place.directory, place.name, true);
  if (error != 0) return error;
  return platform::OpenForReadingAt(place.directory->fd(), place.name, input, info, false);
}

namespace {

// In a run that asks, what was found ahead of a file without an occurrence is trusted for so
// long.
constexpr auto kTrustedFor = std::chrono::seconds(1);

// What the look at a file without an occurrence needs of it: its text, read whole. The listing
// told it a regular file; no stat asks again, since neither its state nor whether it is writable
// matters to a file left as it is. A link is not opened here, and what reads as empty (a FIFO or
// a device put in the file's place) or fills the buffer takes the usual way, which says why. A
// file with an occurrence is looked at again anyway, opened as usual; so are the run's own
// files, passed over by their identity.
bool NothingFoundQuickly(const FileToProcess& file, const LookPlan& plan,
                         platform::QuickReader& quick, char* buffer, std::size_t buffer_size,
                         FileLook& look) {
  for (const char* own : {TempFileName, ReportFileName, support::ScratchFileName})
    if (file.name == own) return false;
  std::size_t got = 0;
  if (quick.ReadAt(file.directory->fd(), file.name.c_str(), buffer, buffer_size, got) != 0 ||
      got == 0 || got >= buffer_size)
    return false;
  Prescan prescan = PrescanText(std::string_view(buffer, got), plan.rule, plan.reach);
  if (prescan.result != PrescanResult::kNothingFound) return false;
  look.info = {};
  look.info.size = got;
  look.unexamined = true;
  look.prescan = prescan;
  return true;
}

}  // namespace

void LookAtFile(const FileToProcess& file, const LookPlan& plan, LookRoom room, char* buffer,
                std::size_t buffer_size, FileLook& look, platform::QuickReader* quick) {
  look.when = std::chrono::steady_clock::now();
  look.unexamined = false;
  if (quick != nullptr && quick->ready() &&
      NothingFoundQuickly(file, plan, *quick, buffer, buffer_size, look))
    return;
  look.open_error = OpenListed(file, look.place, look.input, look.info);
  if (look.open_error != 0) return;
  const support::FilePlace place = PlaceOf(file, look);
  look.read_only = platform::IsReadOnly(place.directory->fd(), place.name.c_str(), look.info.mode);
  if (look.read_only) {
    look.input.Close();
    return;
  }
  look.prescan =
      PrescanFile(look.input, look.info.size, buffer, buffer_size, plan.rule, plan.reach);
  bool found = look.prescan.result == PrescanResult::kOccurrence;
  if (found && plan.automatic.has_value() && look.info.size < room.change_room) {
    std::string_view whole;
    if (look.prescan.whole_in_buffer) whole = std::string_view(buffer, look.info.size);
    auto change = std::make_unique<ChangedText>();
    if ((!whole.empty() || look.input.Rewind() == 0) &&
        MakeChangedText(look.input, look.info.size, whole, *plan.automatic, plan.rule,
                        plan.keep_report, buffer, buffer_size, room.change_room, *change)) {
      if (plan.unnamed_temporaries != nullptr &&
          plan.unnamed_temporaries->load(std::memory_order_relaxed) && change->altered &&
          !change->held_nul)
        (void)platform::CreateUnnamedFile(".", change->temp);
      look.change = std::move(change);
    }
  }
  if (!found || !room.input) look.input.Close();
}

support::FilePlace PlaceOf(const FileToProcess& file, const FileLook& look) {
  return look.place.directory != nullptr ? look.place
                                         : support::FilePlace{file.directory, file.name};
}

bool LookStillHolds(const FileToProcess& file, const FileLook& look, bool run_asks) {
  if (look.open_error == EMFILE || look.open_error == ENFILE) return false;
  if (look.open_error != 0 || look.read_only) return true;
  switch (look.prescan.result) {
    case PrescanResult::kReadFailed:
      return true;
    case PrescanResult::kNothingFound:
      // The user may be editing files while a question waits.
      return !run_asks || std::chrono::steady_clock::now() - look.when <= kTrustedFor;
    case PrescanResult::kOccurrence:
      break;
  }
  // Rewritten only as it was seen: the file where it is must be the one the look saw, unchanged.
  if (!look.input.is_open()) return false;
  const support::FilePlace place = PlaceOf(file, look);
  platform::FileInfo now;
  if (platform::StatAt(place.directory->fd(), place.name, now, false) != 0) return false;
  return platform::SameFileState(now, look.info);
}

}  // namespace app
