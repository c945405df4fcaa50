#include "support/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf8.h"

namespace support {
namespace {

// Folding keeps every byte where it was and is done once for all: a folded text lines up with
// its original, and the search text, once folded, folds to itself.
TEST(FoldedCodePoint, KeepsTheLengthTheWordClassAndIsDoneOnce) {
  int folded_count = 0;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code == 0xD800) code = 0xE000;
    char32_t folded = FoldedCodePoint(code);
    if (folded == code) continue;
    ++folded_count;
    ASSERT_EQ(platform::Utf8Size(folded), platform::Utf8Size(code))
        << std::hex << static_cast<unsigned>(code);
    ASSERT_EQ(IsWordCodePoint(folded), IsWordCodePoint(code))
        << std::hex << static_cast<unsigned>(code);
    ASSERT_EQ(FoldedCodePoint(folded), folded) << std::hex << static_cast<unsigned>(code);
    ASSERT_EQ(code < 0x80, folded < 0x80) << std::hex << static_cast<unsigned>(code);
  }
  EXPECT_GT(folded_count, 1000);  // every cased script, not a-z alone
}

TEST(FoldSearchText, FoldsUtf8ByCharacterAndOtherTextsAToZOnly) {
  const struct {
    std::string typed, folded;
  } cases[] = {
      {"über", "ÜBER"},
      {"москва", "МОСКВА"},
      {"straße", "STRAßE"},  // the capital of ß is written with other bytes
      {"日本語 abc", "日本語 ABC"},
      {"caf\xE9", "CAF\xE9"},            // Latin-1: not UTF-8, a-z only
      {"\xC3\xA9\xFF", "\xC3\xA9\xFF"},  // one stray byte makes the whole text bytes
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldSearchText(c.typed), c.folded) << c.typed;
}

TEST(WordChars, AreJudgedByTheCharacterNextToTheOccurrence) {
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

TEST(CodePointsFoldingTo, NamesEveryOtherCase) {
  EXPECT_EQ(CodePointsFoldingTo(U'Σ'), (std::vector<char32_t>{U'ς', U'σ'}));
  EXPECT_EQ(CodePointsFoldingTo(U'Μ'), (std::vector<char32_t>{U'µ', U'μ'}));
  EXPECT_EQ(CodePointsFoldingTo(U'A'), (std::vector<char32_t>{U'a'}));
  EXPECT_TRUE(CodePointsFoldingTo(U'語').empty());
}

}  // namespace
}  // namespace support
