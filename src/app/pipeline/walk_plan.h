// What a walk is to do, and the kinds of step it tells in order: what the walk and the listing
// of each of its directories share.
#pragma once

#include <cstdint>

#include "support/counted_string.h"

namespace app {

// What a walk is to do.
struct WalkPlan {
  support::CountedString directory_list;  // as shown, upper-cased; empty for the current one
  support::CountedString typed_list;      // the same as the user typed it, asked of the host
  support::CountedString file_spec_list;
  bool subdirectories = false;
};

enum class WalkStep : std::uint8_t {
  kFile,      // a file that matched the scan's spec
  kReadOnly,  // a read-only file that matched: looked through once its directory is done
  kNote,      // a failure the user must hear of, told at this point of the run
  kNotice,    // something left as designed that the user must hear of (a read-only directory)
  kEnter,     // the walk of a directory begins
  kLeave,     // and ends: its read-only files are due
};

}  // namespace app
