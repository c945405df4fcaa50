// The signals that concern the terminal and the run, and the one safe way out of the full-screen
// display from inside a signal handler.
//
// - SIGINT, SIGTERM, SIGHUP record an interrupt that the run takes at its next safe point (a
//   signal ignored when Zarn started stays ignored). A second Ctrl-C before the run has stopped
//   ends the program at once, so a stuck run can always be left.
// - SIGWINCH and SIGCONT leave a notice for the display: the terminal's size changed, or the
//   program was stopped and must redraw the whole screen.
// - SIGTSTP (Ctrl-Z) leaves the full-screen display before the program stops and SIGCONT
//   comes back to it.
// - SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGQUIT restore the terminal, then let the
//   handler that was there before (the default, or a sanitizer's) end the program.
// - SIGXFSZ is ignored: a write past the user's file size limit then fails (EFBIG) and the run
//   reports the file it could not change, instead of ending with a half-written copy.
//
// The handlers only set flags, write to a wake-up pipe, and, for leaving the display, write
// byte strings prepared beforehand and set the terminal modes saved beforehand: all of it
// async-signal-safe.
#pragma once

#include <termios.h>

#include <string_view>

namespace platform {

// Once per process; later calls do nothing.
void InstallTerminalSignals();

bool InterruptPending();
void SetInterruptPending(bool pending);

// True once after the terminal's size changed.
bool TakeResizeNotice();
// True once after the program was stopped and continued.
bool TakeResumeNotice();

// Readable after any of the signals above arrived; poll it beside the terminal, so a wait
// ends at once. DrainWakeUps empties it.
int WakeUpDescriptor();
void DrainWakeUps();

// What leaving and re-entering the full-screen display takes: the terminal's byte strings and
// modes. Armed while the display is active. The cursor-style reset is written only once the
// display has changed the cursor's style.
struct TerminalRestore {
  std::string_view leave;  // attributes off, cursor shown, alternate screen off
  std::string_view enter;  // alternate screen on
  std::string_view cursor_style_reset;
  termios shell_mode;
  termios program_mode;
};
void ArmTerminalRestore(const TerminalRestore& restore);
void NoteCursorStyleChanged();
void DisarmTerminalRestore();
// Leaves the full-screen display with the armed strings and modes, as a crash does: from any
// thread, without ncurses. Nothing may be drawn afterwards; the program ends next.
void LeaveFullScreenNow();

}  // namespace platform
