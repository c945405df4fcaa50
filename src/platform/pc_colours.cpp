/*
 * Turns PC attributes into terminal colours through a table that swaps the red and blue bits,
 * giving up brightness and then colour as the terminal offers fewer.
 */
#include "platform/pc_colours.h"

namespace platform {
namespace {

constexpr short kAnsiOfPcDark[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kBright = 8;
constexpr int kLightGrey = 7;

}  // namespace

// Bit 3 bypasses the table: PC 9 gives entry 1, which is 4, plus 8, so 12.
short AnsiColourOf(int pc_colour) {
  return static_cast<short>(kAnsiOfPcDark[pc_colour & 7] + (pc_colour & kBright));
}

TerminalColours ColoursForAttribute(std::uint8_t attribute, int terminal_colours) {
  int foreground = attribute & 0x0F;
  int background = attribute >> 4;
  TerminalColours colours;
  if (terminal_colours >= 16) {
    colours.foreground = AnsiColourOf(foreground);
    colours.background = AnsiColourOf(background);
  } else if (terminal_colours >= 8) {
    colours.foreground = AnsiColourOf(foreground & 7);
    colours.background = AnsiColourOf(background & 7);
    colours.bold = (foreground & kBright) != 0;
  } else {
    // Both colours stay -1 here; 70h has background 7 and sets reverse.
    colours.bold = (foreground & kBright) != 0;
    colours.reverse = (background & 7) == kLightGrey;
  }
  return colours;
}

}  // namespace platform
