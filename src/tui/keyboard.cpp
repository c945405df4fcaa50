/*
 * Whole key words and single characters are read from the same BIOS buffer, but a scan code held
 * back by ReadExtChar comes out only through ReadExtChar.
 */
#include "tui/keyboard.h"

#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"

namespace tui {
namespace {

std::uint8_t pending_scan = 0;

}  // namespace

void InitKeyboard() {
  pending_scan = 0;
  platform::BreakFlag() = 0;
}

std::uint16_t ReadExtKey() { return platform::BiosReadKey(); }

bool ExtKeyWaiting() { return platform::BiosKeyWaiting(); }

std::uint8_t ReadExtChar() {
  if (pending_scan != 0) {
    std::uint8_t scan = pending_scan;
    pending_scan = 0;
    return scan;
  }
  std::uint16_t key = ReadExtKey();
  std::uint8_t character = platform::KeyCharacter(key);
  // F1 (3B00h) gives 0 now and 3Bh on the next call.
  if (character == 0) pending_scan = platform::KeyScan(key);
  return character;
}

std::uint8_t PendingScan() { return pending_scan; }

}  // namespace tui
