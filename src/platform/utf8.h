// UTF-8 at the byte level, shared by the terminal and the text routines above it: where a
// well-formed character begins and what it is, and how many terminal cells it takes. Nothing
// here looks at the locale; a byte sequence is UTF-8 or it is not.
#pragma once

#include <cstddef>

namespace platform {

// A well-formed UTF-8 character: its length in bytes (1 to 4) and its code point. A length of
// 0 means that no well-formed character begins there (a stray byte, a cut sequence, an overlong
// form, a surrogate, a code point past 10FFFFh).
struct Utf8Char {
  std::size_t length = 0;
  char32_t code = 0;
};

// The character that begins at text[0]; it must lie wholly within text[0, size).
Utf8Char DecodeUtf8(const char* text, std::size_t size);

// The length of the character a byte begins (2 to 4) for a byte that can begin a multi-byte
// character, else 0 (ASCII, a continuation byte, or a byte no well-formed character begins).
constexpr std::size_t Utf8LeadLength(unsigned char lead) {
  return lead >= 0xC2 && lead <= 0xDF   ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 0;
}

// True for a byte that can only stand inside a multi-byte character (80h-BFh).
constexpr bool IsUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the UTF-8 form of a code point (1 to 4).
constexpr std::size_t Utf8Size(char32_t code) {
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Writes the UTF-8 form of code into out (room for 4 bytes); returns its length.
std::size_t EncodeUtf8(char32_t code, char* out);

// Cells the character takes on a terminal: 2 for an East Asian wide one, 0 for a combining or
// other zero-width one, else 1.
int Utf8CellWidth(char32_t code);

// Whether a terminal may be given the character to show: not a control, format, separator,
// private, surrogate or unassigned code point, any of which could act on the terminal or show
// as nothing.
bool Utf8Showable(char32_t code);

}  // namespace platform
