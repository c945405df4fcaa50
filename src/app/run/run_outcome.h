// What became of a run, and the exit codes that tell it: the one contract a script may trust.
#pragma once

namespace app {

// kCouldNotStart: the run stopped before it changed anything (another run at work in the current
// directory, or the temporary file's name taken by what may not be moved aside).
enum class RunOutcome { kDone, kNeedsUser, kCouldNotStart, kInterrupted };

inline constexpr int kExitDone = 0;    // the run did what it was designed to do, notices and all
inline constexpr int kExitFailed = 1;  // something it should have done failed (standard error)
inline constexpr int kExitCouldNotStart = 2;  // it could not start, and changed nothing
inline constexpr int kExitInterrupted = 130;

}  // namespace app
