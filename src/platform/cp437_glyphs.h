// The code page 437 glyph of every cell byte, and what stands in for it where the terminal's
// locale cannot show it: a character of the terminal's line-drawing set (ACS) for frames and
// shades, plain printable ASCII for everything else. Every byte has a visible glyph, 00h a
// blank, so no byte of a file or name can reach the terminal as a control character.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {

// The Unicode character that shows the byte (00h: a blank; 20h-7Eh: themselves).
char32_t Cp437Glyph(std::uint8_t byte);

// A printable ASCII character (20h-7Eh) that resembles the glyph.
char Cp437AsciiFallback(std::uint8_t byte);

// For the box-drawing characters and the shade blocks: the character that names the nearest
// glyph in the terminal's alternate character set (the acsc key: 'q' horizontal, 'x' vertical,
// 'l' top-left, ...); double lines fall back to single ones. 0 for any other byte.
char Cp437LineDrawing(std::uint8_t byte);

// The byte whose glyph is the character, for typed text: only bytes 80h-FFh are looked up, so
// a typed character never becomes a control byte. Nothing when code page 437 lacks it.
std::optional<std::uint8_t> Cp437ByteForGlyph(char32_t glyph);

}  // namespace platform
