// The terminal that shows video memory and feeds the key queue. Without a terminal (standard
// input or output not a terminal) every call is a no-op and DisplayActive stays false.
//
// The full-screen display puts every cell byte through the code page 437 glyph table, so no
// byte of a file can reach the terminal as a control sequence. The 80 x 25 screen stands at the
// top left of a larger terminal; a smaller one shows a message until it is made large enough,
// and keys typed at that message are dropped, since the user could not see what they answer.
// The terminal is restored on every way out: StopDisplay, the normal end of the process, an
// interrupt (taken by the run), and a crash (SIGSEGV, SIGABRT, ...: restored, then the program
// ends as it would have).
#pragma once

namespace platform {

// Standard input and output are both terminals.
bool TerminalAvailable();

// Catches SIGINT, SIGTERM and SIGHUP as an interrupt request (InterruptRequested) and the
// crash signals for restoring the terminal; ignores SIGXFSZ, so that a write past the file size
// limit fails instead of ending the program; and the signals of a file lease (see in_place.h), so
// that another program opening a file never ends Zarn. StartDisplay does it; calling it early at
// start-up lets an interrupt stop a run without a terminal at a safe point too. Once per process.
void InstallSignalHandlers();

// Enters the full-screen display (alternate screen, no echo) when a terminal is available;
// does nothing once it is active. After StopDisplay it can start again.
void StartDisplay();
bool DisplayActive();

// Sends the changed cells of video memory and the cursor to the terminal now.
void PresentDisplay();
// The same, but at most about 30 times a second: cheap enough to call on every line of a run.
void PresentDisplayIfDue();

// Waits up to timeout_ms (negative: without limit) for terminal input and queues the keys it
// decodes (drops them while the size message shows). True when at least one key was queued;
// it may return early without a key (the terminal was resized: present again and wait again).
bool PollTerminalInput(int timeout_ms);

// Leaves the full-screen display and restores the terminal as it was; safe to call twice.
void StopDisplay();

// Restores the terminal at once, from any thread, for a program that ends right after it
// without drawing again (ordinary memory ran out where nothing can unwind).
void RestoreTerminalNow();

// SIGINT, SIGTERM or SIGHUP arrived, or the terminal hung up: the run should stop at its next
// safe point. A second Ctrl-C before then ends the program at once.
bool InterruptRequested();
// Forgets an interrupt request (tests).
void ClearInterruptRequest();

}  // namespace platform
