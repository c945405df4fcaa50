#include "support/program_end.h"

#include <cstdio>
#include <cstdlib>

namespace support {
namespace {

ExitRoutine newest_routine = nullptr;
RunTimeError ending_error;

}  // namespace

ExitRoutine InstallExitRoutine(ExitRoutine routine) {
  ExitRoutine previous = newest_routine;
  newest_routine = routine;
  return previous;
}

void SetExitRoutine(ExitRoutine routine) { newest_routine = routine; }

const RunTimeError& EndingError() { return ending_error; }

void RunExitChain(int exit_code) {
  ending_error.exit_code = exit_code;
  // Each routine puts its predecessor back, so this walks the chain newest first; a routine
  // that forgets to is still run only once.
  while (newest_routine != nullptr) {
    ExitRoutine routine = newest_routine;
    newest_routine = nullptr;
    routine();
  }
}

void EndProgram(int exit_code) {
  RunExitChain(exit_code);
  std::fflush(nullptr);
  std::exit(exit_code);
}

void EndWithRunTimeError(int exit_code) {
  ending_error.has_location = true;
  RunExitChain(exit_code);
  std::fflush(nullptr);
  std::exit(exit_code);
}

void EndWithOutOfMemory(int exit_code) {
  ending_error.out_of_memory = true;
  EndWithRunTimeError(exit_code);
}

}  // namespace support
