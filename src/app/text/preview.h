// The preview of an automatic run (`zarn --diff`): whether this run only shows what it would
// change, and the patch of one file, made by the very rewrite the run would make and printed
// on standard output in the walk's order.
#pragma once

#include <cstddef>
#include <string>

#include "app/text/file_patch.h"
#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "platform/host_file.h"

namespace app {

// From now on the run is a preview, its patches in this style, their paths relative to the
// current directory, whose absolute path is current.
void StartPreview(PatchStyle style, std::string current);
// Back to a run that changes files (tests).
void StopPreview();
bool PreviewOnly();
// Standard output flushed at the end of the preview: the first error met writing the patch, or 0.
int EndPreview();

struct PatchOutcome {
  int read_error = 0;     // reading failed: the host's errno
  bool held_nul = false;  // the text held a NUL after all: a binary file, no patch printed
  bool changed = false;   // a patch was printed
  // The patch would hold more than kMostPatchHeld at once: what it had not printed by then is
  // left out.
  bool too_large = false;
};

// Prints the patch of the file open in input, which holds an occurrence, read from its start
// through buffer (buffer_size bytes): every occurrence accepted as an automatic run accepts it.
// Nothing is printed for a file the run would leave as it is, or after an interrupt.
PatchOutcome PrintPatch(const std::string& host_path, platform::HostFile& input, char* buffer,
                        std::size_t buffer_size, const ReplacePlan& plan, const ScanRule& rule);

}  // namespace app
