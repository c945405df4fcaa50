#include "app/pipeline/in_place_change.h"

#include <cerrno>
#include <memory>

#include "app/journal/journal.h"
#include "app/pipeline/changed_by_run.h"
#include "app/run/passed_over.h"
#include "platform/display.h"
#include "platform/extended_attributes.h"
#include "platform/in_place.h"

namespace app {

ExchangeFit PrepareForExchange(const support::FilePlace& place, const platform::HostFile& original,
                               const platform::FileInfo& as_read,
                               const platform::HostFile& changed) {
  if (as_read.links > 1) return {"it has more than one name", 0};
  if (!platform::MayRenameIn(*place.directory, as_read.owner))
    return {"its directory does not let this user rename files in it", 0};
  platform::FileInfo given;
  if (int error = platform::CopyOwnerAndMode(as_read, changed, &given); error != 0)
    return {"", error};
  if (given.owner != as_read.owner) return {"this user cannot give a new file its owner", 0};
  if (given.group != as_read.group) return {"this user cannot give a new file its group", 0};
  if (int error = platform::CopyExtendedAttributes(original, changed); error != 0) {
    return {"its extended attributes cannot all be given to a new file (" + ErrorText(error) + ")",
            0};
  }
  return {};
}

bool ChangeInPlace(const std::string& host_path, const support::FilePlace& place,
                   platform::HostFile& original, const platform::FileInfo& as_read,
                   const platform::HostFile& changed, std::uint64_t size, std::uint64_t checksum,
                   const std::string& because) {
  std::shared_ptr<JournalNote> note =
      KeepBeforeInPlace(host_path, place, as_read, original, changed, size, checksum);
  if (!note->active) {
    NotePassedOver(host_path, because + ": changing it in place needs the journal, and " +
                                  note->why + ", so it was left as it is");
    return false;
  }
  auto not_made = [&](const std::string& reason) {
    SettleInPlace(*note, InPlaceEnd::kNotMade);
    if (!reason.empty()) NotePassedOver(host_path, reason);
    return false;
  };
  // An interrupt keeps the current file as it is.
  if (platform::InterruptRequested()) return not_made("");
  // The write lease is had only on the one descriptor this process holds of the file.
  original.Close();
  platform::InPlaceWrite target;
  if (int error = target.Open(place.directory->fd(), place.name, as_read.identity); error != 0) {
    if (error == ETXTBSY)
      return not_made("another program has it open for writing, so it was left as it is");
    if (error == EXDEV || error == ENOENT)
      return not_made("it changed while Zarn was working on it, so it was left as it is");
    return not_made("it cannot be written in place: " + ErrorText(error));
  }
  // Another program may have changed it since it was read: its new text must not be replaced
  // by a copy of the old one.
  if (!platform::SameFileState(target.opened(), as_read))
    return not_made("it changed while Zarn was working on it, so it was left as it is");
  platform::HostFile text;
  if (int error = platform::ReopenForReading(changed, text); error != 0)
    return not_made("cannot read the changed text back: " + ErrorText(error));
  // Cut short, or another program wrote meanwhile: the file may hold a mix, which its
  // original's text mends, through the write still open where it is (whoever waits on the
  // lease waits for that too).
  auto cut_short = [&](int error, platform::InPlaceWrite* writer) {
    bool mended = SettleInPlace(*note, InPlaceEnd::kCutShort, nullptr, writer);
    target.Close();
    // Whatever it holds now is not to be searched again under another name of it.
    NoteChangedByRun(as_read.identity);
    std::string what =
        error == ETXTBSY
            ? "another program came to write to it while Zarn changed it in place, "
            : "the changed text could not be written over it (" + ErrorText(error) + "), ";
    NotePassedOver(host_path,
                   what + (mended ? std::string("so its original text was written back")
                                  : "and its original text, kept in the journal, is written "
                                    "back by the next run that changes files, or zarn --undo"));
    return false;
  };
  platform::FileInfo now;
  int error = target.Overwrite(text, size);
  if (error == 0) error = target.Confirm(text, size);
  if (error == 0) error = target.Stat(now);
  if (error != 0) return cut_short(error, &target);
  if (int closed = target.Close(); closed != 0) return cut_short(closed, nullptr);
  SettleInPlace(*note, InPlaceEnd::kChanged, &now);
  // A file of several names is changed where it stands so that every name shows the change, as
  // the user would expect: nothing to tell. The other reasons mean what the user may not
  // expect (the journal had to keep a copy), so they are told.
  NoteChangedInPlace(host_path, as_read.links > 1 ? "" : because);
  return true;
}

}  // namespace app
