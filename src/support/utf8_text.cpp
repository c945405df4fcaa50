/*
 * Decides whether the character touching either edge of a view belongs to a word. Depending on the
 * caller's flag, the edge is one byte looked up in the ASCII table, or one decoded UTF-8 character
 * judged by its code point.
 */
#include "support/utf8_text.h"

#include <utf8proc.h>

#include <algorithm>

#include "platform/utf8.h"
#include "support/strings.h"

namespace support {

using platform::DecodeUtf8;

bool IsWordCodePoint(char32_t code) {
  // The table must answer for "_", whose Unicode class (connector punctuation) is not in the list
  // below.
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
    case UTF8PROC_CATEGORY_ND:
      return true;
    default:
      return false;
  }
}

bool IsWellFormedUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length =
        DecodeUtf8(text.data() + i, std::min<std::size_t>(4, text.size() - i)).length;
    // Stopping here also keeps the loop from standing still on a zero length.
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool WordCharEndingAt(std::string_view before, bool utf8) {
  if (before.empty()) return false;
  if (!utf8) return WordCharSet(before.back());
  const std::size_t size = before.size();
  for (std::size_t back = 1; back <= std::min(kWordCharReach, size); ++back) {
    auto byte = static_cast<unsigned char>(before[size - back]);
    if (platform::IsUtf8Continuation(byte)) continue;
    platform::Utf8Char ch = DecodeUtf8(before.data() + size - back, back);
    // The decoded character must end exactly at the edge: for C3h A9h A9h the lead is found at
    // back 3 but decodes to 2 bytes, so the stray last byte is no word character.
    return ch.length == back && IsWordCodePoint(ch.code);
  }
  return false;
}

bool WordCharStartingAt(std::string_view after, bool utf8) {
  if (after.empty()) return false;
  if (!utf8) return WordCharSet(after.front());
  platform::Utf8Char ch = DecodeUtf8(after.data(), std::min(kWordCharReach, after.size()));
  return ch.length != 0 && IsWordCodePoint(ch.code);
}

}  // namespace support
