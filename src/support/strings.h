// Small text routines shared by the application: blanks and words for the command line, case
// folding for the settings, the search and the name matching, blank padding and number text for
// the status window and the report. None of them allocates anything that outlives the call or
// reports an error. TrimLeading, NextToken and UpperCase keep the argument's capacity; the
// padded and number texts have the full 255.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "support/counted_string.h"

namespace support {

// NUL, TAB, space and FFh; every other byte belongs to a word.
constexpr bool IsBlank(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  return byte == 0x00 || byte == 0x09 || byte == 0x20 || byte == 0xFF;
}

namespace detail {
inline constexpr std::array<bool, 256> kWordChars = [] {
  std::array<bool, 256> table{};
  for (int ch = '0'; ch <= '9'; ++ch) table[ch] = true;
  for (int ch = 'A'; ch <= 'Z'; ++ch) table[ch] = true;
  for (int ch = 'a'; ch <= 'z'; ++ch) table[ch] = true;
  table['_'] = true;
  return table;
}();
}  // namespace detail

// The characters that count as part of a word: 0-9, A-Z, "_" and a-z. Bytes 80h-FFh never do.
constexpr bool WordCharSet(char ch) { return detail::kWordChars[static_cast<unsigned char>(ch)]; }

// The text without its leading blanks.
CountedString TrimLeading(const CountedString& text);
std::string_view TrimLeading(std::string_view text);

// Skips the leading blanks of text, then takes the word that follows off it and returns it. The
// blank that ended the word stays at the front of text; on blanks only both come back empty.
CountedString NextToken(CountedString& text);
std::string_view NextToken(std::string_view& text);

// a-z raised to A-Z; every other byte, 80h-FFh included, unchanged. The in-place forms serve
// whole lines of any length.
CountedString UpperCase(const CountedString& text);
std::string UpperCase(std::string text);
void UpperCaseInPlace(std::span<char> bytes);

// The text as a terminal or a line-based file may show it: names and texts of the host may hold
// any byte, and none may act as a control code or end a line. C0 controls, DEL and C1 controls
// (U+0080 to U+009F) become \xNN, and so does every byte that is not part of well-formed
// UTF-8, which a terminal in another encoding could take for a C1 control. Everything else,
// "\" included, stays as it is.
std::string PrintableText(std::string_view text);

}  // namespace support
