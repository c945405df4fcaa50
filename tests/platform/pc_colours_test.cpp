#include "platform/pc_colours.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(PcColoursTest, PcColoursMapToAnsiNumbers) {
  const short expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(AnsiColourOf(colour), expected[colour]);
}

TEST(PcColoursTest, AttributesOnTerminalsOfEachKind) {
  struct Case {
    std::uint8_t attribute;
    int terminal_colours;
    TerminalColours expected;
  };
  const Case cases[] = {
      // sixteen colours and more: exact, bit 7 a bright background
      {0x1F, 256, {15, 4, false, false}},  // bright white on blue
      {0x1E, 16, {11, 4, false, false}},   // yellow on blue
      {0x4F, 16, {15, 1, false, false}},   // bright white on red
      {0x70, 16, {0, 7, false, false}},    // black on light grey
      {0x08, 16, {8, 0, false, false}},    // dark grey on black (the shadow)
      {0x9B, 16, {14, 12, false, false}},  // light cyan on light blue
      // eight colours: bright foreground bold, bright background dark
      {0x1F, 8, {7, 4, true, false}},
      {0x1E, 8, {3, 4, true, false}},
      {0x74, 8, {1, 7, false, false}},
      {0x9B, 8, {6, 4, true, false}},
      {0x08, 8, {0, 0, true, false}},
      // no colours: bold and reverse video only
      {0x1F, 0, {-1, -1, true, false}},
      {0x70, 0, {-1, -1, false, true}},
      {0x07, 0, {-1, -1, false, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColoursForAttribute(c.attribute, c.terminal_colours), c.expected)
        << std::hex << int{c.attribute} << " on " << std::dec << c.terminal_colours;
  }
}

}  // namespace
}  // namespace platform
