/*
 * Checks the two ways of reading a key: ReadExtKey gives the 16-bit code at once, while
 * ReadExtChar gives the character first and, when that is 0, holds the scan code for the next
 * call. The held code is state between calls, so InitKeyboard clears it before each case.
 */
#include "tui/keyboard.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "tui/kit_fixture.h"

namespace tui {
namespace {

class KeyboardTest : public KitTest {};

TEST_F(KeyboardTest, StartUpClearsTheBreakFlagAndTheHeldScanCode) {
  platform::PushKey(platform::kKeyF1);
  // F1 has no character, so this read leaves its scan code held and gives InitKeyboard something
  // to clear.
  EXPECT_EQ(ReadExtChar(), 0);
  platform::BreakFlag() = 0x80;
  InitKeyboard();
  EXPECT_EQ(PendingScan(), 0);
  EXPECT_EQ(platform::BreakFlag(), 0);
}

TEST_F(KeyboardTest, ReadExtKeyGivesTheWholeCode) {
  platform::PushKey(platform::kKeyUp);
  platform::PushKey(platform::kKeyShiftTab);
  EXPECT_EQ(ReadExtKey(), platform::kKeyUp);
  EXPECT_EQ(ReadExtKey(), platform::kKeyShiftTab);
  EXPECT_EQ(PendingScan(), 0);
}

struct CharCase {
  const char* key_name;
  std::uint16_t code;
  std::uint8_t first;
  std::uint8_t held;
};

// The two Up keys differ here: the pad's gives 0 and then 48h, while the cursor block's gives E0h
// and holds nothing.
TEST_F(KeyboardTest, ReadExtCharGivesOneCharacterAtATime) {
  const CharCase cases[] = {
      {"a", platform::PrintableKey('a'), 0x61, 0x00},
      {"F1", platform::kKeyF1, 0x00, 0x3B},
      {"pad Up", platform::kKeyPadUp, 0x00, 0x48},
      {"cursor-block Up", platform::kKeyUp, 0xE0, 0x00},
      {"Esc", platform::kKeyEscape, 0x1B, 0x00},
      {"Shift-Tab", platform::kKeyShiftTab, 0x00, 0x0F},
  };
  for (const CharCase& c : cases) {
    InitKeyboard();
    platform::PushKey(c.code);
    EXPECT_EQ(ReadExtChar(), c.first) << c.key_name;
    EXPECT_EQ(PendingScan(), c.held) << c.key_name;
    if (c.held != 0) {
      // The held scan code comes without reading the keyboard: no key is queued, and a wait
      // would fail the test.
      EXPECT_EQ(ReadExtChar(), c.held) << c.key_name;
      EXPECT_EQ(PendingScan(), 0) << c.key_name;
    }
    EXPECT_TRUE(platform::KeyQueueEmpty()) << c.key_name;
  }
}

TEST_F(KeyboardTest, ExtKeyWaitingLooksAtTheBiosBufferOnly) {
  platform::SetStarvedHandler([] {});  // no terminal: nothing arrives while asked
  platform::PushKey(platform::kKeyF1);
  EXPECT_TRUE(ExtKeyWaiting());
  EXPECT_TRUE(ExtKeyWaiting());  // the key stays in the buffer
  EXPECT_EQ(ReadExtChar(), 0);
  EXPECT_EQ(PendingScan(), platform::KeyScan(platform::kKeyF1));
  // A scan code is still held, but it does not count as a waiting key.
  EXPECT_FALSE(ExtKeyWaiting());
}

}  // namespace
}  // namespace tui
