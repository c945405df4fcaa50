/*
 * Checks a running XXH64 checksum: text goes in through one or more Add calls, and Value gives the
 * sum of all of it, however it was divided.
 */
#include "support/text_checksum.h"

#include <gtest/gtest.h>

#include <string>

namespace support {
namespace {

std::uint64_t ChecksumOf(std::string_view text) {
  TextChecksum sum;
  sum.Add(text);
  return sum.Value();
}

TEST(TextChecksum, KnownValues) {
  struct Case {
    std::string_view text;
    std::uint64_t value;
  };
  // The published XXH64 values (seed 0), short and past one 32-byte stripe.
  const Case cases[] = {
      {"", 0xEF46DB3751D8E999ull},
      {"a", 0xD24EC4F1A98C6E5Bull},
      {"abc", 0x44BC2CF5AD770999ull},
      {"Nobody inspects the spammish repetition", 0xFBCEA83C8A378BF1ull},
  };
  for (const Case& c : cases) EXPECT_EQ(ChecksumOf(c.text), c.value) << c.text;
}

TEST(TextChecksum, PiecesGiveTheSameValueAsTheWhole) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>(i * 7 + i / 13);
  const std::uint64_t whole = ChecksumOf(text);
  // Sizes around 32 make pieces end just before, on and just after a stripe boundary. The 1000
  // bytes are 31 stripes and 8 bytes over, so a partly filled stripe is left at the end too.
  for (std::size_t piece : {1u, 3u, 31u, 32u, 33u, 64u, 100u, 999u}) {
    TextChecksum sum;
    for (std::size_t at = 0; at < text.size(); at += piece)
      sum.Add(std::string_view(text).substr(at, piece));
    EXPECT_EQ(sum.Value(), whole) << "pieces of " << piece;
    EXPECT_EQ(sum.size(), text.size());
  }
}

TEST(TextChecksum, OneByteChangedChangesTheValue) {
  std::string text(4096, 'x');
  const std::uint64_t before = ChecksumOf(text);
  // 31 and 32 lie on either side of the first stripe boundary; 4095 is the last byte.
  for (std::size_t at : {0u, 31u, 32u, 4000u, 4095u}) {
    std::string changed = text;
    changed[at] = 'y';
    EXPECT_NE(ChecksumOf(changed), before) << at;
  }
}

}  // namespace
}  // namespace support
