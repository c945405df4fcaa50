#include "app/file_prescan.h"

#include <cstring>
#include <string_view>

namespace app {

Prescan PrescanFile(platform::HostFile& input, std::uint64_t size, char* buffer,
                    std::size_t buffer_size, const ScanRule& rule, PrescanReach reach) {
  const bool look_for_nul = reach == PrescanReach::kWholeText;
  TextScan scan(rule);
  Prescan prescan;
  bool found = false;
  bool text_over = false;
  std::uint64_t total = 0;
  // Reading stops at the size the open file had: one read for most files, not two. A file
  // that grows meanwhile is caught before its replacement.
  while (total < size && !text_over) {
    std::size_t got = 0;
    if (int error = input.Read(buffer, buffer_size, got); error != 0) {
      return {PrescanResult::kReadFailed, 0, error, false, false};
    }
    if (got == 0) break;
    prescan.whole_in_buffer = total == 0 && got == size;
    total += got;
    std::string_view chunk(buffer, got);
    if (look_for_nul && !prescan.held_nul) {
      const void* ctrl_z = std::memchr(chunk.data(), kCtrlZ, chunk.size());
      std::size_t text_size =
          ctrl_z == nullptr
              ? chunk.size()
              : static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - chunk.data());
      prescan.held_nul = std::memchr(chunk.data(), '\0', text_size) != nullptr;
      if (ctrl_z != nullptr) text_over = true;
    }
    if (!found) found = scan.Feed(chunk);
    if (scan.ended_by_ctrl_z()) text_over = true;
    if (found && (!look_for_nul || prescan.held_nul)) break;
  }
  if (!found) found = scan.Finish();
  if (found) {
    prescan.result = PrescanResult::kOccurrence;
  } else {
    prescan.lines = scan.lines();
  }
  return prescan;
}

PrescanReach PrescanReachFor(const RunSettings& settings) {
  // A report's entries wait for the file's change to land, so they can still be let go of
  // when the copy meets a NUL late in the text.
  return settings.automatic != 0 ? PrescanReach::kFirstOccurrence : PrescanReach::kWholeText;
}

}  // namespace app
