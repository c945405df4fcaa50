// Characters of UTF-8 text as the whole-word search judges them: letters, marks and digits of
// every script are word characters, so that a whole word never ends inside a word. A byte that
// is not part of a well-formed character stands for itself and is never a word character.
// Case is none of this module's business: without exact case only a-z and A-Z fold, and every
// other letter compares exactly. Classes come from utf8proc.
#pragma once

#include <cstddef>
#include <string_view>

namespace support {

// Letters, combining marks and decimal digits of every script, and "_".
bool IsWordCodePoint(char32_t code);

bool IsWellFormedUtf8(std::string_view text);

// Whether the character that ends with the last byte of `before` is a word character; the
// view is all that may be looked at (up to 4 bytes matter). With utf8 false only single bytes
// count (0-9, A-Z, "_", a-z).
bool WordCharEndingAt(std::string_view before, bool utf8);
// Whether the character that begins with the first byte of `after` is a word character.
bool WordCharStartingAt(std::string_view after, bool utf8);

// Bytes a word judgement may need on either side of an occurrence.
inline constexpr std::size_t kWordCharReach = 4;

}  // namespace support
