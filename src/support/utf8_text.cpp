/*
 * Judges word characters and folds case for the search, one code point at a time, with utf8proc's
 * data beyond ASCII. FoldedCodePoint holds the case rule: FoldUtf8InPlace applies it to text, and
 * the pair lists reverse it for CodePointsFoldingTo, so the two directions agree. Since a fold
 * keeps the encoded length, text is overwritten where it stands. The pair lists are shared
 * statics, built on first use and kept from then on.
 */
#include "support/utf8_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <utility>

#include "platform/utf8.h"
#include "support/strings.h"

namespace support {

namespace {

using platform::DecodeUtf8;

char32_t UpperOf(char32_t code) {
  return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(code)));
}

using FoldPairList = std::vector<std::pair<char32_t, char32_t>>;

// Every (folded, code) pair where the two differ, by folded form, among the code points
// written with `length` bytes (2 to 4); folding keeps the length, so no pair crosses lengths.
// Each list is made the first time it is needed.
FoldPairList MakeFoldPairs(char32_t first, char32_t last) {
  FoldPairList found;
  for (char32_t code = first; code <= last; ++code) {
    // Surrogates, D800h to DFFFh, are no characters and have no UTF-8 form; only the three-byte
    // range meets them.
    if (code == 0xD800) code = 0xE000;
    char32_t folded = FoldedCodePoint(code);
    if (folded != code) found.emplace_back(folded, code);
  }
  // Ordering by folded form, then by code, allows the binary search in CodePointsFoldingTo and
  // makes its results ascending.
  std::sort(found.begin(), found.end());
  return found;
}

// The first call for a length walks its whole range, 1,048,576 code points for length 4. Any
// length but 2 or 3 gets the four-byte list, so ASCII must be handled by the caller.
const FoldPairList& FoldPairs(std::size_t length) {
  if (length == 2) {
    static const FoldPairList pairs = MakeFoldPairs(0x80, 0x7FF);
    return pairs;
  }
  if (length == 3) {
    static const FoldPairList pairs = MakeFoldPairs(0x800, 0xFFFF);
    return pairs;
  }
  static const FoldPairList pairs = MakeFoldPairs(0x10000, 0x10FFFF);
  return pairs;
}

}  // namespace

bool IsWordCodePoint(char32_t code) {
  // The table has to decide here: "_" is connector punctuation, a category the switch below
  // rejects.
  if (code < 0x80) return WordCharSet(static_cast<char>(code));
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(code))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    // Decimal digits only; other numbers, such as superscript two, fall to the default.
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

char32_t FoldedCodePoint(char32_t code) {
  if (code < 0x80) return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
  const char32_t upper = UpperOf(code);
  // Each test keeps a promise of the folding: equal byte length, a stable result when folded
  // again, and an unchanged word class. Dotless i, U+0131, takes two bytes but its upper case "I"
  // only one, so it stays itself.
  if (upper == code || platform::Utf8Size(upper) != platform::Utf8Size(code) ||
      UpperOf(upper) != upper || IsWordCodePoint(upper) != IsWordCodePoint(code)) {
    return code;
  }
  return upper;
}

std::vector<char32_t> CodePointsFoldingTo(char32_t folded) {
  std::vector<char32_t> codes;
  if (folded < 0x80) {
    if (folded >= 'A' && folded <= 'Z') codes.push_back(folded + ('a' - 'A'));
    return codes;
  }
  const auto& pairs = FoldPairs(platform::Utf8Size(folded));
  // Code 0 sorts before every stored code, so the search lands on the first pair of this folded
  // form. U+03A3 yields U+03C2 and U+03C3, the two small sigmas.
  auto first =
      std::lower_bound(pairs.begin(), pairs.end(), std::pair<char32_t, char32_t>(folded, 0));
  for (auto it = first; it != pairs.end() && it->first == folded; ++it) codes.push_back(it->second);
  return codes;
}

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length =
        DecodeUtf8(text.data() + i, std::min<std::size_t>(4, text.size() - i)).length;
    // Length 0 marks a malformed sequence; going on with it would also keep the loop in place for
    // ever.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool HoldsNonAscii(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
}

void FoldUtf8InPlace(std::span<char> bytes) {
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      if (byte >= 'a' && byte <= 'z') bytes[i] = static_cast<char>(byte - ('a' - 'A'));
      ++i;
      continue;
    }
    platform::Utf8Char ch = DecodeUtf8(bytes.data() + i, std::min<std::size_t>(4, size - i));
    if (ch.length == 0) {
      // Only the one byte is passed over, so a good character right after a stray byte is still
      // folded.
      ++i;
      continue;
    }
    char32_t folded = FoldedCodePoint(ch.code);
    // Writes exactly ch.length bytes, because the fold keeps the size; a longer form would
    // overwrite the next character. C3h A9h becomes C3h 89h.
    if (folded != ch.code) platform::EncodeUtf8(folded, bytes.data() + i);
    i += ch.length;
  }
}

std::string FoldSearchText(std::string text) {
  // The choice is made for the whole text: a single malformed byte limits folding to a-z
  // throughout.
  if (IsWellFormedUtf8(text)) {
    FoldUtf8InPlace(text);
  } else {
    UpperCaseInPlace(text);
  }
  return text;
}

CountedString FoldSearchText(const CountedString& text) {
  return CountedString(FoldSearchText(std::string(text.view())), text.capacity());
}

bool WordCharEndingAt(std::string_view before, bool utf8) {
  if (before.empty()) return false;
  if (!utf8) return WordCharSet(before.back());
  const std::size_t size = before.size();
  // Steps back over continuation bytes to the nearest other byte, at most four places.
  for (std::size_t back = 1; back <= std::min(kWordCharReach, size); ++back) {
    auto byte = static_cast<unsigned char>(before[size - back]);
    if (platform::IsUtf8Continuation(byte)) continue;
    platform::Utf8Char ch = DecodeUtf8(before.data() + size - back, back);
    // The character must reach exactly to the end. For "a" followed by a stray 80h, decoding at
    // "a" gives length 1 where back is 2, so the answer is false.
    return ch.length == back && IsWordCodePoint(ch.code);
  }
  return false;
}

bool WordCharStartingAt(std::string_view after, bool utf8) {
  if (after.empty()) return false;
  if (!utf8) return WordCharSet(after.front());
  platform::Utf8Char ch = DecodeUtf8(after.data(), std::min(kWordCharReach, after.size()));
  // A stray byte or a character cut off by the end of the view has length 0 and is no word
  // character.
  return ch.length != 0 && IsWordCodePoint(ch.code);
}

}  // namespace support
