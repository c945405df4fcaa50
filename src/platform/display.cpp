// Placeholder until the terminal display lands: no terminal is ever driven.
#include "platform/display.h"

#include <unistd.h>

namespace platform {

bool TerminalAvailable() { return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO); }
void StartDisplay() {}
bool DisplayActive() { return false; }
void PresentDisplay() {}
void PresentDisplayIfDue() {}
bool PollTerminalInput(int) { return false; }
void StopDisplay() {}
bool InterruptRequested() { return false; }

}  // namespace platform
