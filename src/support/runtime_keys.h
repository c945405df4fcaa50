// The console's key services: one character at a time over the BIOS key queue. A key without a
// character (arrows, function keys, Shift-Tab, the separate cursor block) is read as 00h and
// then its scan code on the next call.
#pragma once

#include <cstdint>

namespace support {

// A key is waiting, or the scan code of the last key is still held back. Never waits long.
bool KeyWaiting();
// The next character, waiting for a key when none is there.
std::uint8_t ReadKeyCode();
// Forgets a held-back scan code (program start and tests).
void ResetKeyCodes();

}  // namespace support
