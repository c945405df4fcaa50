// Program end: a chain of exit routines run once each, newest first, when the program ends.
// A module installs its routine by remembering the one before it (the result of
// InstallExitRoutine) and calling that one when its own has run.
#pragma once

namespace support {

using ExitRoutine = void (*)();

// Makes routine the newest exit routine; returns the one it replaces (possibly nullptr).
ExitRoutine InstallExitRoutine(ExitRoutine routine);
// Puts routine back as the newest: what an exit routine does with the one it remembered.
void SetExitRoutine(ExitRoutine routine);

// The end of the program caused by a run-time error: code and where it happened. An exit routine
// reads it to learn why the program ends.
struct RunTimeError {
  int exit_code = 0;
  bool has_location = false;
  bool out_of_memory = false;  // ordinary memory ran out (operator new found none)
};
const RunTimeError& EndingError();

// Runs the exit chain and ends the process with the code.
[[noreturn]] void EndProgram(int exit_code);
// Records a run-time error, runs the exit chain and ends the process with the code.
[[noreturn]] void EndWithRunTimeError(int exit_code);
// The same for an allocation of ordinary memory that failed.
[[noreturn]] void EndWithOutOfMemory(int exit_code);
// Runs the chain without ending the process (for tests and for the normal return from main).
void RunExitChain(int exit_code);

}  // namespace support
