#include "support/runtime_keys.h"

#include "platform/key_codes.h"
#include "platform/key_queue.h"

namespace support {
namespace {

std::uint8_t held_scan_code = 0;
bool scan_code_held = false;

}  // namespace

bool KeyWaiting() { return scan_code_held || platform::BiosKeyWaiting(); }

std::uint8_t ReadKeyCode() {
  if (scan_code_held) {
    scan_code_held = false;
    return held_scan_code;
  }
  std::uint16_t key = platform::BiosReadKey();
  std::uint8_t character = platform::KeyCharacter(key);
  std::uint8_t scan = platform::KeyScan(key);
  // E0h with a scan code is a key of the separate cursor block; E0h typed as a character
  // (scan code 0) is the letter alpha.
  if (character == 0 || (character == platform::kCursorBlockCharacter && scan != 0)) {
    held_scan_code = scan;
    scan_code_held = true;
    return 0;
  }
  return character;
}

void ResetKeyCodes() {
  held_scan_code = 0;
  scan_code_held = false;
}

}  // namespace support
