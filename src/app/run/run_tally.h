// The run's tally: what the run has done so far. The run owns it and hands it by reference to
// the engine and the commits, which count into it on the run thread, and to the run's end,
// which tells it.
#pragma once

#include <cstdint>

namespace app {

struct RunTally {
  bool quit_requested = false;     // the user answered Q
  std::int32_t total_changes = 0;  // changes accepted
  std::int32_t files_changed = 0;  // changes on the disk, or kept under a new name
};

}  // namespace app
