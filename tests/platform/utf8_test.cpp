/*
 * Checks UTF-8 on single characters: decoding, encoding back to the same bytes, and the number of
 * screen cells a character takes.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(DecodeUtf8, TakesOnlyWellFormedCharacters) {
  // A length of 0 means that the bytes do not begin with a well-formed character; the code is then
  // not compared.
  const struct {
    std::string bytes;
    std::size_t length;
    char32_t code;
  } cases[] = {
      {"a", 1, U'a'},
      {"\xC3\xA9", 2, U'é'},
      {"\xE6\x97\xA5", 3, U'日'},
      {"\xF0\x9F\x98\x80", 4, 0x1F600},
      {"\xC3", 0, 0},              // cut short
      {"\xA9", 0, 0},              // a continuation byte alone
      {"\xC0\xAF", 0, 0},          // overlong
      {"\xE0\x80\xAF", 0, 0},      // overlong
      {"\xED\xA0\x80", 0, 0},      // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},  // past 10FFFFh
      {"\xC3(", 0, 0},
      {"\xFF", 0, 0},
  };
  for (const auto& c : cases) {
    Utf8Char ch = DecodeUtf8(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(ch.length, c.length) << c.bytes;
    if (c.length != 0) {
      EXPECT_EQ(static_cast<unsigned>(ch.code), static_cast<unsigned>(c.code)) << c.bytes;
      // Four bytes hold the longest UTF-8 character. No terminator is counted on: the string takes
      // its length from EncodeUtf8's result.
      char out[4];
      EXPECT_EQ(std::string(out, EncodeUtf8(ch.code, out)), c.bytes);
    }
  }
}

TEST(Utf8CellWidth, WideCharactersTakeTwoCells) {
  EXPECT_EQ(Utf8CellWidth(U'a'), 1);
  EXPECT_EQ(Utf8CellWidth(U'é'), 1);
  EXPECT_EQ(Utf8CellWidth(U'日'), 2);
  EXPECT_EQ(Utf8CellWidth(U'ｱ'), 1);  // halfwidth katakana
  // A combining acute accent is drawn over the character before it and takes no cell.
  EXPECT_EQ(Utf8CellWidth(0x0301), 0);
}

}  // namespace
}  // namespace platform
