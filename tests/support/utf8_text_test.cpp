/*
 * Checks whether the character touching either end of an occurrence counts as part of a word, with
 * the text read as UTF-8 or as single bytes. Empty text and broken sequences never count.
 */
#include "support/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace support {
namespace {

TEST(WordChars, AreJudgedByTheCharacterNextToTheOccurrence) {
  // A combining accent (CC 81) counts like a letter. With utf8 false, é is judged by its last
  // byte, A9h, and does not count.
  const struct {
    std::string before;
    bool utf8, word;
  } before_cases[] = {
      {"x", true, true},     {"é", true, true},
      {"語", true, true},    {"a\xCC\x81", true, true},
      {"١", true, true},     {"€", true, false},
      {"²", true, false},    {"\xC3", true, false},
      {"\xA9", true, false}, {"\xC3\xA9\xA9", true, false},  // a stray byte after a whole character
      {"é", false, false},   {"_", false, true},
      {"", true, false},
  };
  for (const auto& c : before_cases) {
    EXPECT_EQ(WordCharEndingAt(c.before, c.utf8), c.word) << c.before;
  }
  // In "\xC3(" the lead byte lacks its continuation byte, so it is no character.
  const struct {
    std::string after;
    bool utf8, word;
  } after_cases[] = {
      {"éx", true, true}, {"\xCC\x81", true, true}, {"\xC3", true, false}, {"\xC3(", true, false},
      {"€", true, false}, {"é", false, false},      {"a", false, true},    {"", true, false},
  };
  for (const auto& c : after_cases) {
    EXPECT_EQ(WordCharStartingAt(c.after, c.utf8), c.word) << c.after;
  }
}

}  // namespace
}  // namespace support
