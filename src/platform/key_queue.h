// The BIOS key buffer: 16-bit key codes (scan code high, character low), first in, first out.
// Tests push codes; the terminal display pushes what the user types.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

void PushKey(std::uint16_t code);
void ClearKeyQueue();
bool KeyQueueEmpty();

// int 16h function 11h: is a key waiting? Never blocks for long: with the full-screen display
// active it shows the screen and lets the terminal deliver keys for a moment first.
bool BiosKeyWaiting();
// int 16h function 10h: the next key, waiting for one. The display is brought up and shown
// before the wait.
std::uint16_t BiosReadKey();

// Called when a key is asked for, none is queued and no terminal can give one. The default
// handler tells the user and ends the process with exit code 2; tests install one that pushes
// keys or fails the test. The handler must either queue a key or not return.
using StarvedHandler = std::function<void()>;
void SetStarvedHandler(StarvedHandler handler);

// Called from inside a key wait when InterruptRequested (display.h) is on, so that the run can
// stop cleanly even while it waits for the user. The default handler restores the terminal and
// ends the process with exit code 130.
using InterruptHandler = std::function<void()>;
void SetInterruptHandler(InterruptHandler handler);

}  // namespace platform
