/*
 * Checks how a cursor's start and end values, taken together with the video mode, become an
 * underline, a block or a hidden cursor, and which style number stands for the two visible looks.
 */
#include "platform/terminal_cursor.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(TerminalCursorTest, ShapesOfBothAdaptersTakeTheirLooks) {
  constexpr std::uint8_t kColour = 3;
  struct Case {
    CursorShape shape;
    std::uint8_t video_mode;
    CursorLook look;
  };
  // Size alone does not decide: 04-07 is still an underline in colour, while 00-07 is a block. Bit
  // 20h in the start hides the cursor whatever the rest says, so 26-07 is hidden though 06-07 is
  // an underline.
  const Case cases[] = {
      {{0x06, 0x07}, kColour, CursorLook::kUnderline},  // the colour adapter's normal cursor
      {{0x02, 0x08}, kColour, CursorLook::kBlock},      // its tall (overwrite) cursor
      {{0x00, 0x07}, kColour, CursorLook::kBlock},
      {{0x04, 0x07}, kColour, CursorLook::kUnderline},
      {{0x20, 0x00}, kColour, CursorLook::kHidden},  // the invisible-cursor bit
      {{0x26, 0x07}, kColour, CursorLook::kHidden},
      {{0x07, 0x06}, kColour, CursorLook::kHidden},  // start below end
      {{0x0A, 0x0B}, kMonoVideoMode, CursorLook::kUnderline},
      {{0x02, 0x0B}, kMonoVideoMode, CursorLook::kBlock},
      {{0x06, 0x0B}, kMonoVideoMode, CursorLook::kBlock},
      {{0x20, 0x00}, kMonoVideoMode, CursorLook::kHidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookOfCursor(c.shape, c.video_mode), c.look)
        << std::hex << int{c.shape.start} << "-" << int{c.shape.end} << " mode "
        << int{c.video_mode};
  }
  EXPECT_EQ(CursorStyleParameter(CursorLook::kUnderline), 3);
  EXPECT_EQ(CursorStyleParameter(CursorLook::kBlock), 1);
}

}  // namespace
}  // namespace platform
