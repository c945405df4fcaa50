/*
 * The counted-string overloads pass their bytes to the view or span routines and wrap the text
 * that comes back. Taking a token trims first and then measures the word, both by the same blank
 * test. The display routine stands apart: it walks the text once, copies printable characters and
 * escapes the rest as hex. No state is kept between calls.
 */
#include "support/strings.h"

#include <algorithm>

namespace support {
namespace {

std::size_t LeadingBlanks(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && IsBlank(text[count])) ++count;
  return count;
}

std::size_t LeadingWordChars(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && !IsBlank(text[count])) ++count;
  return count;
}

// How many bytes of well-formed UTF-8 start at text[i] (2 to 4), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  // C0h and C1h could only start overlong forms and F5h and up lie past 10FFFFh, so none of them
  // counts as a lead byte.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The second byte's range excludes overlong forms, surrogates and code points past 10FFFFh.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::string_view TrimLeading(std::string_view text) { return text.substr(LeadingBlanks(text)); }

CountedString TrimLeading(const CountedString& text) {
  return CountedString(TrimLeading(text.view()), text.capacity());
}

std::string_view NextToken(std::string_view& text) {
  text = TrimLeading(text);
  // For "  GO now" the word is "GO" and " now" stays behind; blanks alone give an empty word.
  std::string_view word = text.substr(0, LeadingWordChars(text));
  text.remove_prefix(word.size());
  return word;
}

CountedString NextToken(CountedString& text) {
  std::string_view rest = text.view();
  CountedString word(NextToken(rest), text.capacity());
  // Both the word and rest view text's own bytes, so the word is built before text is overwritten.
  text = CountedString(rest);
  return word;
}

void UpperCaseInPlace(std::span<char> bytes) {
  // Branch-free so that the compiler can fold long lines many bytes at a time.
  for (char& ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
    // The subtraction wraps within a byte, so one compare tests both ends: 'z' gives 25 and folds,
    // 'A' gives 224 and stays.
    unsigned char lower = static_cast<unsigned char>(byte - 'a') < 26 ? 0x20 : 0x00;
    ch = static_cast<char>(byte - lower);
  }
}

std::string UpperCase(std::string text) {
  UpperCaseInPlace(text);
  return text;
}

CountedString UpperCase(const CountedString& text) {
  std::array<char, kTextCapacity> folded;
  std::copy(text.view().begin(), text.view().end(), folded.begin());
  UpperCaseInPlace(std::span<char>(folded.data(), text.size()));
  return CountedString(std::string_view(folded.data(), text.size()), text.capacity());
}

std::string PrintableText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x20 && ch < 0x7F) {
      shown += static_cast<char>(ch);
      ++i;
      continue;
    }
    std::size_t length = ch >= 0x80 ? Utf8Length(text, i) : 0;
    // C2h 80h to C2h 9Fh are well formed but encode the C1 controls, so both bytes are escaped.
    bool c1 = ch == 0xC2 && length == 2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length > 0 && !c1) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    // A malformed byte is escaped alone and the scan resumes right after it: E2h 82h 41h comes out
    // as \xe2\x82A.
    for (std::size_t end = i + (c1 ? 2 : 1); i < end; ++i) {
      auto escaped = static_cast<unsigned char>(text[i]);
      shown += "\\x";
      shown += kHex[escaped >> 4];
      shown += kHex[escaped & 15];
    }
  }
  return shown;
}

}  // namespace support
