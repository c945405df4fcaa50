// The program's start-up sequence, the run and its end.
#pragma once

namespace app {

// Starts the modules in their fixed order, runs Zarn on the arguments and returns the exit code.
int StartUp(int argc, char** argv);

}  // namespace app
