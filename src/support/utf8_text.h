// Characters of UTF-8 text as the search judges them: which are word characters, and how case
// is folded. A search text in UTF-8 is compared character by character wherever the text holds
// well-formed UTF-8; a byte that is not part of a well-formed character stands for itself, is
// never a word character, and compares exactly. Folding never moves a byte: a character takes
// its other case only where both are written with as many bytes, so a folded text lines up
// with its original byte for byte, and an ASCII byte never folds to or from anything but
// ASCII. Classes and case come from utf8proc.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/counted_string.h"

namespace support {

// Letters, combining marks and decimal digits of every script, and "_".
bool IsWordCodePoint(char32_t code);

// The form a character is compared in when case does not count: its upper case where that is
// written with as many UTF-8 bytes and is a word character exactly when the character is;
// else the character itself. Folding a folded character changes nothing.
char32_t FoldedCodePoint(char32_t code);

// Every other code point whose folded form is `folded`, in ascending order (empty for most).
std::vector<char32_t> CodePointsFoldingTo(char32_t folded);

bool IsWellFormedUtf8(std::string_view text);
bool HoldsNonAscii(std::string_view text);

// a-z raised to A-Z and every well-formed multi-byte character folded, in place; stray bytes
// stay as they are.
void FoldUtf8InPlace(std::span<char> bytes);

// The search text as it is compared when case does not count: folded by character when it is
// well-formed UTF-8, else a-z only (the text is in some other encoding).
CountedString FoldSearchText(const CountedString& text);
std::string FoldSearchText(std::string text);

// Whether the character that ends with the last byte of `before` is a word character; the
// view is all that may be looked at (up to 4 bytes matter). With utf8 false only single bytes
// count (0-9, A-Z, "_", a-z).
bool WordCharEndingAt(std::string_view before, bool utf8);
// Whether the character that begins with the first byte of `after` is a word character.
bool WordCharStartingAt(std::string_view after, bool utf8);

// Bytes a word judgement may need on either side of an occurrence.
inline constexpr std::size_t kWordCharReach = 4;

}  // namespace support
