/*
 * Builds one table of 256 rows at compile time, indexed by the byte itself, from a table for
 * 00h-1Fh, one for 80h-FFh and a computed stretch between them. The three lookups by byte each
 * read one field of a row and cannot fail, since an 8-bit index never leaves the table. The lookup
 * by character scans the upper half of the same table, so both directions agree for those bytes.
 * Nothing is written after the build, so calls need no order and no lock.
 */
#include "platform/cp437_glyphs.h"

#include <array>

namespace platform {
namespace {

// The rows are filled by position, so the order of the fields matters. Several bytes may share a
// key: B4h and B9h both have 'u', so a key cannot be turned back into its byte. The full block,
// DBh, has the character '0' as its key, which is not the value 0 that means no key.
struct Glyph {
  char32_t unicode;
  char ascii;
  char line_drawing;  // acsc key, 0 when the glyph is not a frame or shade
};

// Bytes 00h-1Fh: the glyphs the adapter shows for the control range.
constexpr Glyph kControlRange[32] = {
    {U' ', ' ', 0},      {U'\u263A', 'o', 0}, {U'\u263B', 'o', 0}, {U'\u2665', '*', 0},
    {U'\u2666', '*', 0}, {U'\u2663', '*', 0}, {U'\u2660', '*', 0}, {U'\u2022', '*', 0},
    {U'\u25D8', '#', 0}, {U'\u25CB', 'o', 0}, {U'\u25D9', '#', 0}, {U'\u2642', 'o', 0},
    {U'\u2640', 'o', 0}, {U'\u266A', '*', 0}, {U'\u266B', '*', 0}, {U'\u263C', '*', 0},
    {U'\u25BA', '>', 0}, {U'\u25C4', '<', 0}, {U'\u2195', '|', 0}, {U'\u203C', '!', 0},
    {U'\u00B6', 'P', 0}, {U'\u00A7', 'S', 0}, {U'\u25AC', '_', 0}, {U'\u21A8', '|', 0},
    {U'\u2191', '^', 0}, {U'\u2193', 'v', 0}, {U'\u2192', '>', 0}, {U'\u2190', '<', 0},
    {U'\u221F', 'L', 0}, {U'\u2194', '-', 0}, {U'\u25B2', '^', 0}, {U'\u25BC', 'v', 0},
};

// Bytes 80h-FFh.
constexpr Glyph kUpperHalf[128] = {
    // 80h
    {U'\u00C7', 'C', 0},
    {U'\u00FC', 'u', 0},
    {U'\u00E9', 'e', 0},
    {U'\u00E2', 'a', 0},
    {U'\u00E4', 'a', 0},
    {U'\u00E0', 'a', 0},
    {U'\u00E5', 'a', 0},
    {U'\u00E7', 'c', 0},
    {U'\u00EA', 'e', 0},
    {U'\u00EB', 'e', 0},
    {U'\u00E8', 'e', 0},
    {U'\u00EF', 'i', 0},
    {U'\u00EE', 'i', 0},
    {U'\u00EC', 'i', 0},
    {U'\u00C4', 'A', 0},
    {U'\u00C5', 'A', 0},
    // 90h
    {U'\u00C9', 'E', 0},
    {U'\u00E6', 'a', 0},
    {U'\u00C6', 'A', 0},
    {U'\u00F4', 'o', 0},
    {U'\u00F6', 'o', 0},
    {U'\u00F2', 'o', 0},
    {U'\u00FB', 'u', 0},
    {U'\u00F9', 'u', 0},
    {U'\u00FF', 'y', 0},
    {U'\u00D6', 'O', 0},
    {U'\u00DC', 'U', 0},
    {U'\u00A2', 'c', 0},
    {U'\u00A3', 'L', 0},
    {U'\u00A5', 'Y', 0},
    {U'\u20A7', 'P', 0},
    {U'\u0192', 'f', 0},
    // A0h
    {U'\u00E1', 'a', 0},
    {U'\u00ED', 'i', 0},
    {U'\u00F3', 'o', 0},
    {U'\u00FA', 'u', 0},
    {U'\u00F1', 'n', 0},
    {U'\u00D1', 'N', 0},
    {U'\u00AA', 'a', 0},
    {U'\u00BA', 'o', 0},
    {U'\u00BF', '?', 0},
    {U'\u2310', '-', 0},
    {U'\u00AC', '-', 0},
    {U'\u00BD', '%', 0},
    {U'\u00BC', '%', 0},
    {U'\u00A1', '!', 0},
    {U'\u00AB', '<', 0},
    {U'\u00BB', '>', 0},
    // B0h: shades, then the box-drawing set
    {U'\u2591', '#', 'h'},
    {U'\u2592', '#', 'a'},
    {U'\u2593', '#', 'a'},
    {U'\u2502', '|', 'x'},
    {U'\u2524', '+', 'u'},
    {U'\u2561', '+', 'u'},
    {U'\u2562', '+', 'u'},
    {U'\u2556', '+', 'k'},
    {U'\u2555', '+', 'k'},
    {U'\u2563', '+', 'u'},
    {U'\u2551', '|', 'x'},
    {U'\u2557', '+', 'k'},
    {U'\u255D', '+', 'j'},
    {U'\u255C', '+', 'j'},
    {U'\u255B', '+', 'j'},
    {U'\u2510', '+', 'k'},
    // C0h
    {U'\u2514', '+', 'm'},
    {U'\u2534', '+', 'v'},
    {U'\u252C', '+', 'w'},
    {U'\u251C', '+', 't'},
    {U'\u2500', '-', 'q'},
    {U'\u253C', '+', 'n'},
    {U'\u255E', '+', 't'},
    {U'\u255F', '+', 't'},
    {U'\u255A', '+', 'm'},
    {U'\u2554', '+', 'l'},
    {U'\u2569', '+', 'v'},
    {U'\u2566', '+', 'w'},
    {U'\u2560', '+', 't'},
    {U'\u2550', '=', 'q'},
    {U'\u256C', '+', 'n'},
    {U'\u2567', '+', 'v'},
    // D0h
    {U'\u2568', '+', 'v'},
    {U'\u2564', '+', 'w'},
    {U'\u2565', '+', 'w'},
    {U'\u2559', '+', 'm'},
    {U'\u2558', '+', 'm'},
    {U'\u2552', '+', 'l'},
    {U'\u2553', '+', 'l'},
    {U'\u256B', '+', 'n'},
    {U'\u256A', '+', 'n'},
    {U'\u2518', '+', 'j'},
    {U'\u250C', '+', 'l'},
    {U'\u2588', '#', '0'},
    {U'\u2584', '_', 0},
    {U'\u258C', '|', 0},
    {U'\u2590', '|', 0},
    {U'\u2580', '"', 0},
    // E0h
    {U'\u03B1', 'a', 0},
    {U'\u00DF', 'B', 0},
    {U'\u0393', 'G', 0},
    {U'\u03C0', 'p', 0},
    {U'\u03A3', 'S', 0},
    {U'\u03C3', 's', 0},
    {U'\u00B5', 'u', 0},
    {U'\u03C4', 't', 0},
    {U'\u03A6', 'F', 0},
    {U'\u0398', 'O', 0},
    {U'\u03A9', 'O', 0},
    {U'\u03B4', 'd', 0},
    {U'\u221E', '8', 0},
    {U'\u03C6', 'f', 0},
    {U'\u03B5', 'e', 0},
    {U'\u2229', 'n', 0},
    // F0h
    {U'\u2261', '=', 0},
    {U'\u00B1', '+', 0},
    {U'\u2265', '>', 0},
    {U'\u2264', '<', 0},
    {U'\u2320', '(', 0},
    {U'\u2321', ')', 0},
    {U'\u00F7', '/', 0},
    {U'\u2248', '~', 0},
    {U'\u00B0', 'o', 0},
    {U'\u2219', '.', 0},
    {U'\u00B7', '.', 0},
    {U'\u221A', 'v', 0},
    {U'\u207F', 'n', 0},
    {U'\u00B2', '2', 0},
    {U'\u25A0', '#', 0},
    {U'\u00A0', ' ', 0},
};

// The four steps cover 00h-1Fh, 20h-7Eh, 7Fh and 80h-FFh, so every row is set.
constexpr std::array<Glyph, 256> BuildTable() {
  std::array<Glyph, 256> table{};
  for (int byte = 0; byte < 32; ++byte) table[byte] = kControlRange[byte];
  // Stops short of 7Fh, which is a control character in ASCII and gets its own row below. Byte 41h
  // becomes 'A' both as glyph and as fallback.
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    table[byte] = {static_cast<char32_t>(byte), static_cast<char>(byte), 0};
  }
  table[0x7F] = {U'\u2302', '^', 0};
  // The counter is an int because an 8-bit one would wrap from FFh to 0 and never end the loop.
  // Byte C4h takes row 44h of the upper half: U+2500, '-' and 'q'.
  for (int byte = 0x80; byte < 0x100; ++byte) table[byte] = kUpperHalf[byte - 0x80];
  return table;
}

// Being constexpr, the table is ready before any code runs, static initialisers included.
constexpr std::array<Glyph, 256> kGlyphs = BuildTable();

}  // namespace

char32_t Cp437Glyph(std::uint8_t byte) { return kGlyphs[byte].unicode; }
char Cp437AsciiFallback(std::uint8_t byte) { return kGlyphs[byte].ascii; }
// The half blocks DCh-DFh give 0 although they stand among the frames, so a caller must use their
// ASCII fallback.
char Cp437LineDrawing(std::uint8_t byte) { return kGlyphs[byte].line_drawing; }

// The match is exact: U+00E9 gives 82h, but the Greek small beta gives nothing, because E1h is
// stored as U+00DF. Plain ASCII gives nothing either, so the caller must handle it before asking
// here.
std::optional<std::uint8_t> Cp437ByteForGlyph(char32_t glyph) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    if (kGlyphs[byte].unicode == glyph) return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

}  // namespace platform
