// The first look at a file: read through a buffer once, up to the size it had when opened,
// and tell whether any line holds an occurrence, and how many lines it has when none does.
// Most files of a run end here; the engine and the read-ahead share it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/file_scan.h"
#include "platform/host_file.h"

namespace app {

enum class PrescanResult { kNoOccurrence, kOccurrence, kReadFailed };

struct Prescan {
  PrescanResult result = PrescanResult::kNoOccurrence;
  std::uint64_t lines = 0;  // when no occurrence was found
  int error = 0;            // when reading failed
};

Prescan PrescanFile(platform::HostFile& input, std::uint64_t size, char* buffer,
                    std::size_t buffer_size, const ScanRule& rule);

}  // namespace app
