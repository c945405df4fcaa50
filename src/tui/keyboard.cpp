#include "tui/keyboard.h"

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
  auto character = static_cast<std::uint8_t>(key & 0xFF);
  if (character == 0) pending_scan = static_cast<std::uint8_t>(key >> 8);
  return character;
}

std::uint8_t PendingScan() { return pending_scan; }

}  // namespace tui
