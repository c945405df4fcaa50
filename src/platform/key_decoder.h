// Turns the bytes a terminal sends for its keys into BIOS key codes (scan code high, character
// low) of a US keyboard. Pure: no terminal, no clock; the caller says whether more bytes may
// still belong to what it has (the escape delay has not run out yet).
//
// Understood: printable ASCII with its key's scan code; Enter, Tab, Backspace (BS or DEL), Esc;
// Ctrl-letters; typed UTF-8 characters beyond ASCII as their UTF-8 bytes, a key of scan code 0
// for each byte, so that a field takes in the same bytes as the command line; Esc followed at once
// by a printable key as that key with Alt; and the escape sequences of xterm, tmux/screen, the
// Linux console and rxvt for the cursor keys (as those of the separate cursor block, character
// E0h), F1-F12 and Shift-Tab, with xterm's Shift/Alt/Ctrl modifier parameter. A complete escape
// sequence that means no key is dropped whole, so its bytes never arrive as typed text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

enum class InputEnd {
  kMoreMayFollow,  // the bytes may be the start of a longer sequence still on its way
  kComplete,       // nothing more is coming for now: a lone Esc is the Esc key
};

enum class TypedText {
  kUtf8,   // bytes 80h and up are UTF-8
  kBytes,  // a byte 80h and up is a character of its own (a locale that is not UTF-8)
};

struct DecodedKey {
  // Bytes taken from the front of the input; 0 when more bytes are needed to decide.
  std::size_t length = 0;
  // The key; nothing when the bytes taken are not a key.
  std::optional<std::uint16_t> code;
  // A character of more than one byte: the keys of its bytes after the first, which follow
  // code in the queue at once.
  std::array<std::uint16_t, 3> trail{};
  std::size_t trail_count = 0;
};

DecodedKey DecodeKey(std::string_view input, InputEnd end, TypedText text);

// Every key in the input, taken as complete.
std::vector<std::uint16_t> DecodeAllKeys(std::string_view input, TypedText text);

}  // namespace platform
