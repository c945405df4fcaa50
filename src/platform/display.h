// The terminal that shows video memory and feeds the key queue. Without a terminal (standard
// input or output not a terminal) every call is a no-op and DisplayActive stays false.
#pragma once

namespace platform {

// Standard input and output are both terminals.
bool TerminalAvailable();

// Enters the full-screen display (alternate screen, no echo) when a terminal is available;
// does nothing once it is active.
void StartDisplay();
bool DisplayActive();

// Sends the changed cells of video memory and the cursor to the terminal now.
void PresentDisplay();
// The same, but at most about 30 times a second: cheap enough to call on every line of a run.
void PresentDisplayIfDue();

// Waits up to timeout_ms (negative: without limit) for terminal input and queues the keys it
// decodes. True when at least one key was queued.
bool PollTerminalInput(int timeout_ms);

// Leaves the full-screen display and restores the terminal as it was; safe to call twice.
void StopDisplay();

// SIGINT, SIGTERM or SIGHUP arrived: the run should stop at its next safe point.
bool InterruptRequested();

}  // namespace platform
