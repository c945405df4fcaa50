// Reads the bytes the terminal sends on standard input, decodes them into BIOS key codes and
// queues the keys. A sequence that arrives cut in two is waited for a short escape delay
// (kEscapeDelayMs unless the caller gives another), after which what has come is taken as it
// stands: a lone Esc is the Esc key.
// Keys can also be read only to be dropped: typed at a screen the user could not see.
#pragma once

#include "platform/key_decoder.h"

namespace platform {

inline constexpr int kEscapeDelayMs = 25;

struct TerminalInputResult {
  bool keys_queued = false;
  bool woken = false;    // a signal arrived (see terminal_signals.h)
  bool hung_up = false;  // the terminal is gone: no key will ever come
};

enum class KeyUse { kQueue, kDrop };

// Waits up to timeout_ms (negative: without limit) for input or a wake-up. On input, queues
// (or drops) every key that has fully arrived. A wake-up reads nothing: the signal may have
// changed what the screen shows (a resize), so the caller shows it again before keys are read.
TerminalInputResult ReadTerminalKeys(int timeout_ms, TypedText text, KeyUse use,
                                     int escape_delay_ms = kEscapeDelayMs);

// Forgets bytes of a sequence still waiting for its end.
void ForgetTerminalInput();

}  // namespace platform
