// The keyboard layer: keys read through the BIOS extended keyboard service, so that enhanced
// keys (F11, F12, the separate cursor block) are seen and told from the numeric pad's. Key codes
// are the 16-bit key words of platform/key_codes.h, scan code high and character low.
#pragma once

#include <cstdint>

namespace tui {

// Start-up: no scan code held back, the BIOS break flag cleared.
void InitKeyboard();

// The next key code, waiting for one.
std::uint16_t ReadExtKey();
// A key is in the BIOS buffer (it stays there). The scan code held by ReadExtChar does not count.
bool ExtKeyWaiting();

// One character at a time: a key whose character byte is 0 gives 0 now and its scan code on the
// next call, without reading the keyboard; every other key (E0h keys of the cursor block
// included) gives its character byte and holds nothing.
std::uint8_t ReadExtChar();
// The scan code held back for the next ReadExtChar, 0 when none.
std::uint8_t PendingScan();

}  // namespace tui
