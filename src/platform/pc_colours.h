// The 16 colours of a PC text attribute in terms a terminal understands. The adapter's colour
// numbers (blue 1, green 2, red 4) run the other way round from ANSI's (red 1, green 2, blue 4);
// bit 3 of either nibble is the bright half, and bit 7 gives a bright background, not blinking.
#pragma once

#include <cstdint>

namespace platform {

struct TerminalColours {
  short foreground = -1;  // ANSI colour number; -1 on a terminal without colours
  short background = -1;
  bool bold = false;     // stands in for a bright foreground the terminal cannot show
  bool reverse = false;  // stands in for a light background on a terminal without colours
  friend bool operator==(const TerminalColours&, const TerminalColours&) = default;
};

// The ANSI colour number of a PC colour 0..15.
short AnsiColourOf(int pc_colour);

// The colours to show the attribute with on a terminal that has terminal_colours colours:
// 16 or more give all sixteen; 8 to 15 give the eight dark ones, a bright foreground shown
// bold and a bright background as its dark colour; fewer mean none at all (bold for a bright
// foreground, reverse video for a light grey background).
TerminalColours ColoursForAttribute(std::uint8_t attribute, int terminal_colours);

}  // namespace platform
