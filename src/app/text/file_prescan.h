// The first look at a file: read through a buffer once, up to the size it had when opened,
// and tell whether any line holds an occurrence, and how many lines it has when none does.
// Most files of a run end here; the pool ahead of the run and the engine share it.
//
// A file whose text holds a NUL byte is a binary file and is not changed. A run that must know
// that before it asks or reports anything reads a file with an occurrence on to the end of its
// text (or to its first NUL); an automatic run without a report stops at the first occurrence
// and learns of a NUL from the rewrite, which reads the whole file anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/run/run_plan.h"
#include "app/text/file_scan.h"
#include "platform/host_file.h"

namespace app {

enum class PrescanResult { kNothingFound, kOccurrence, kReadFailed };

// How far the look reads a file that holds an occurrence.
enum class PrescanReach {
  kFirstOccurrence,  // no further than the buffer that shows it
  kWholeText,        // on to the end of the text or its first NUL, for held_nul
};

struct Prescan {
  PrescanResult result = PrescanResult::kNothingFound;
  std::uint64_t lines = 0;  // when no occurrence was found
  int error = 0;            // when reading failed
  // kWholeText: the text (up to its first Ctrl-Z) holds a NUL byte. Always false with
  // kFirstOccurrence.
  bool held_nul = false;
  // The whole file came in the buffer's first read, and is still there.
  bool whole_in_buffer = false;
};

// Reads the open file (of size bytes as it was opened) through buffer. A file whose size reads 0
// is read to its end, up to 64 MiB (kReadFailed with EFBIG past that).
Prescan PrescanFile(platform::HostFile& input, std::uint64_t size, char* buffer,
                    std::size_t buffer_size, const ScanRule& rule,
                    PrescanReach reach = PrescanReach::kFirstOccurrence);
// The same for a file read whole into memory.
Prescan PrescanText(std::string_view whole, const ScanRule& rule,
                    PrescanReach reach = PrescanReach::kFirstOccurrence);

// The reach the run needs: kWholeText when it asks about occurrences, since a question cannot be
// taken back once a NUL turns up further on.
PrescanReach PrescanReachFor(const RunPlan& run);

}  // namespace app
