// The program's start-up sequence, the run and its end. When ordinary memory runs out, the run
// ends through its run-time error path: exit code 1, "Out of memory", the terminal restored and
// the temporary file removed.
#pragma once

namespace app {

// Starts the modules in their fixed order, runs Zarn on the arguments and returns the exit code.
int StartUp(int argc, char** argv);

}  // namespace app
