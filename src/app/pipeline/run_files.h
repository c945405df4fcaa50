// The run's files, from found to done: the walk of the run's plan, the pool that looks at the
// files ahead of the run where the machine allows, and the run's turn of each item in the
// walk's order (engine.h). Read-only files are looked through once their directory is
// otherwise done, each once whatever spec met it. Stops as soon as the run is told to stop.
#pragma once

#include "app/pipeline/engine.h"

namespace app {

// Walks the run's directories with its file specs and flags, and gives each file its turn in
// the engine.
void WalkDirectories(Engine& engine);

}  // namespace app
