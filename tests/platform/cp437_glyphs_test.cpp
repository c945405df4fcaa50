/*
 * Checks how code page 437 bytes are turned into the three forms a terminal can be given, a
 * Unicode glyph, a line-drawing letter and an ASCII character, and how a typed glyph is turned
 * back into a byte. A table pins chosen bytes, and loops over the byte range hold the rules that
 * go beyond the table.
 */
#include "platform/cp437_glyphs.h"

#include <gtest/gtest.h>

#include <set>

namespace platform {
namespace {

TEST(Cp437GlyphsTest, FrameAndButtonGlyphs) {
  struct Case {
    std::uint8_t byte;
    char32_t glyph;
    // A letter of the VT100 line-drawing set, or 0 where the byte has none. Double and mixed
    // frames share the letters of the single ones: 0xDA, 0xC9 and 0xD5 all give 'l'.
    char line_drawing;
    char ascii;
  };
  const Case cases[] = {
      {0xC4, U'─', 'q', '-'}, {0xB3, U'│', 'x', '|'}, {0xDA, U'┌', 'l', '+'},
      {0xBF, U'┐', 'k', '+'}, {0xC0, U'└', 'm', '+'}, {0xD9, U'┘', 'j', '+'},
      {0xCD, U'═', 'q', '='}, {0xBA, U'║', 'x', '|'}, {0xC9, U'╔', 'l', '+'},
      {0xBB, U'╗', 'k', '+'}, {0xC8, U'╚', 'm', '+'}, {0xBC, U'╝', 'j', '+'},
      {0xD5, U'╒', 'l', '+'}, {0xB8, U'╕', 'k', '+'}, {0xD4, U'╘', 'm', '+'},
      {0xBE, U'╛', 'j', '+'}, {0xD6, U'╓', 'l', '+'}, {0xB7, U'╖', 'k', '+'},
      {0xD3, U'╙', 'm', '+'}, {0xBD, U'╜', 'j', '+'}, {0xC5, U'┼', 'n', '+'},
      {0xC3, U'├', 't', '+'}, {0xB4, U'┤', 'u', '+'}, {0xC2, U'┬', 'w', '+'},
      {0xC1, U'┴', 'v', '+'}, {0xB0, U'░', 'h', '#'}, {0xB1, U'▒', 'a', '#'},
      {0xDB, U'█', '0', '#'}, {0x10, U'►', 0, '>'},   {0x11, U'◄', 0, '<'},
      {0xDC, U'▄', 0, '_'},   {0xDF, U'▀', 0, '"'},   {0x00, U' ', 0, ' '},
      {0x07, U'•', 0, '*'},   {0x7F, U'⌂', 0, '^'},   {0x82, U'é', 0, 'e'},
      {0xE0, U'α', 0, 'a'},   {0xFE, U'■', 0, '#'},   {'A', U'A', 0, 'A'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437Glyph(c.byte), c.glyph) << int{c.byte};
    EXPECT_EQ(Cp437LineDrawing(c.byte), c.line_drawing) << int{c.byte};
    EXPECT_EQ(Cp437AsciiFallback(c.byte), c.ascii) << int{c.byte};
  }
}

// No byte may reach the terminal as a control character, whichever form shows it.
TEST(Cp437GlyphsTest, EveryByteShowsAsSomethingPrintable) {
  std::set<char32_t> glyphs;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    char32_t glyph = Cp437Glyph(b);
    // Besides the codes below 0x20, this rules out DEL and the C1 controls, 0x7F to 0x9F.
    EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << byte;
    EXPECT_GE(Cp437AsciiFallback(b), 0x20) << byte;
    EXPECT_LE(Cp437AsciiFallback(b), 0x7E) << byte;
    char line = Cp437LineDrawing(b);
    EXPECT_TRUE(line == 0 || (line >= 0x20 && line <= 0x7E)) << byte;
    glyphs.insert(glyph);
  }
  // 00h and 20h are both a blank; every other byte has a glyph of its own.
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437GlyphsTest, TypedGlyphsFindTheirBytesInTheUpperHalfOnly) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    // A round trip: 0x82 shows as é, so é must lead back to 0x82.
    EXPECT_EQ(Cp437ByteForGlyph(Cp437Glyph(b)), b) << byte;
  }
  EXPECT_EQ(Cp437ByteForGlyph(U'►'), std::nullopt);  // 10h: a control byte
  EXPECT_EQ(Cp437ByteForGlyph(U'A'), std::nullopt);
  EXPECT_EQ(Cp437ByteForGlyph(U'€'), std::nullopt);
}

}  // namespace
}  // namespace platform
