#include "app/pipeline/put_in_place.h"

#include <optional>

#include "app/pipeline/changed_by_run.h"
#include "app/run/passed_over.h"

namespace app {

support::SwapResult PutInPlace(RunTally& tally, const std::string& host_path,
                               const support::FilePlace& original, const support::FilePlace& held,
                               const platform::FileInfo& as_read, std::uint64_t checksum,
                               const std::shared_ptr<JournalNote>& announced,
                               bool& old_text_taken) {
  // Another program may have changed the file since it was read: its new text must not be
  // replaced by a copy of the old one. The swap looks right before the names change.
  old_text_taken = false;
  support::SwapResult result =
      SwapPlacesJournaled(host_path, original, held, &as_read, support::ChangedText::kReady,
                          checksum, announced, old_text_taken);
  if (!result.swapped) {
    NotePassedOver(host_path, support::SwapFailureText(result));
    return result;
  }
  std::optional<platform::FileIdentity> now;
  if (platform::FileInfo info;
      platform::StatAt(original.directory->fd(), original.name, info, false) == 0)
    now = info.identity;
  RecordReplaced(tally, now);
  return result;
}

}  // namespace app
