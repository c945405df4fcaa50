// Whether the run is to stop: the user answered Q, or an interrupt (Ctrl-C, SIGTERM, SIGHUP)
// arrived. The walk and the engine test it at their safe points.
#pragma once

#include "app/run/run_tally.h"
#include "platform/display.h"

namespace app {

inline bool StopRequested(const RunTally& tally) {
  return tally.quit_requested || platform::InterruptRequested();
}

}  // namespace app
