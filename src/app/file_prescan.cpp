#include "app/file_prescan.h"

#include <string_view>

namespace app {

Prescan PrescanFile(platform::HostFile& input, std::uint64_t size, char* buffer,
                    std::size_t buffer_size, const ScanRule& rule) {
  TextScan scan(rule);
  std::uint64_t total = 0;
  // Reading stops at the size the open file had: one read for most files, not two. A file
  // that grows meanwhile is caught before its replacement.
  while (total < size) {
    std::size_t got = 0;
    if (int error = input.Read(buffer, buffer_size, got); error != 0) {
      return {PrescanResult::kReadFailed, 0, error};
    }
    if (got == 0) break;
    total += got;
    if (scan.Feed(std::string_view(buffer, got))) return {PrescanResult::kOccurrence, 0, 0};
    if (scan.ended_by_ctrl_z()) break;
  }
  if (scan.Finish()) return {PrescanResult::kOccurrence, 0, 0};
  return {PrescanResult::kNoOccurrence, scan.lines(), 0};
}

}  // namespace app
