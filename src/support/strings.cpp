#include "support/strings.h"

#include <algorithm>
#include <charconv>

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

CountedString Padded(const CountedString& text, std::size_t width, bool blanks_first) {
  width = std::min(width, kTextCapacity);
  if (text.size() >= width) return CountedString(text.view());
  std::string run(width - text.size(), ' ');
  return CountedString(blanks_first ? run + text.str() : text.str() + run);
}

}  // namespace

std::string_view TrimLeading(std::string_view text) { return text.substr(LeadingBlanks(text)); }

CountedString TrimLeading(const CountedString& text) {
  return CountedString(TrimLeading(text.view()), text.capacity());
}

std::string_view NextToken(std::string_view& text) {
  text = TrimLeading(text);
  std::string_view word = text.substr(0, LeadingWordChars(text));
  text.remove_prefix(word.size());
  return word;
}

CountedString NextToken(CountedString& text) {
  std::string_view rest = text.view();
  CountedString word(NextToken(rest), text.capacity());
  text = CountedString(rest);
  return word;
}

void UpperCaseInPlace(std::span<char> bytes) {
  // Branch-free so that the compiler can fold long lines many bytes at a time.
  for (char& ch : bytes) {
    auto byte = static_cast<unsigned char>(ch);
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

CountedString PadLeft(const CountedString& text, std::size_t width) {
  return Padded(text, width, true);
}

CountedString PadRight(const CountedString& text, std::size_t width) {
  return Padded(text, width, false);
}

CountedString LongToText(std::int32_t number) {
  std::array<char, 16> digits;
  auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  (void)error;  // 16 places hold every 32-bit number
  return CountedString(
      std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

}  // namespace support
