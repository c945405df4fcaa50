/*
 * Pins down the byte-level text helpers: blank and word classes, trimming, word splitting and
 * upper-casing. The classes and the case folding are tried on all 256 byte values, while trimming
 * and splitting run the same table through CountedString and std::string_view, so both overloads
 * must agree.
 */
#include "support/strings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace support {
namespace {

using namespace std::string_literals;

TEST(IsBlankTest, NulTabSpaceAndFFhAreBlanksAndNothingElse) {
  for (int byte = 0; byte < 256; ++byte) {
    bool expected = byte == 0x00 || byte == 0x09 || byte == 0x20 || byte == 0xFF;
    // Where char is signed, bytes from 80h up arrive as negative values, so IsBlank must not use
    // its argument directly as an index; FFh, a blank, would become -1.
    EXPECT_EQ(IsBlank(static_cast<char>(byte)), expected) << "byte " << byte;
  }
}

TEST(WordCharSetTest, DigitsLettersAndUnderscoreOnly) {
  for (int byte = 0; byte < 256; ++byte) {
    bool expected = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                    (byte >= 'a' && byte <= 'z') || byte == '_';
    EXPECT_EQ(WordCharSet(static_cast<char>(byte)), expected) << "byte " << byte;
  }
}

TEST(TrimLeadingTest, RemovesEveryKindOfLeadingBlankOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The s suffix keeps the leading NULs: without it the string would end at the first one and the
  // case would test empty text.
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"abc", "abc"},
      {"  abc  ", "abc  "},
      {"\t\xFF x y", "x y"},
      {"\0\0ab"s, "ab"},
      {" a b", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TrimLeading(CountedString(c.text)), c.expected);
    EXPECT_EQ(TrimLeading(std::string_view(c.text)), c.expected);
  }
}

TEST(TrimLeadingTest, KeepsTheCapacity) {
  CountedString path("  C:\\DOCS", kPathCapacity);
  EXPECT_EQ(TrimLeading(path).capacity(), kPathCapacity);
}

TEST(NextTokenTest, TakesTheFirstWordAndLeavesTheBlankThatEndedIt) {
  struct Case {
    std::string text;
    std::string word;
    std::string rest;
  };
  // Leading blanks are dropped, but the blank after the word stays in the rest. Quotes do not
  // group: the last case splits inside them. The FFh literals are broken in two because a
  // following B would be read as another hex digit.
  const Case cases[] = {
      {"  AB CD", "AB", " CD"},
      {"AB", "AB", ""},
      {"", "", ""},
      {" \t ", "", ""},
      {"*.TXT;*.DOC /A", "*.TXT;*.DOC", " /A"},
      {"\tA\tB", "A", "\tB"},
      {"A\xFF"
       "B",
       "A",
       "\xFF"
       "B"},
      {"\"x y\"", "\"x", " y\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CountedString text(c.text);
    EXPECT_EQ(NextToken(text), c.word);
    EXPECT_EQ(text, c.rest);

    // This overload moves the view forward and leaves c.text unchanged.
    std::string_view view = c.text;
    EXPECT_EQ(NextToken(view), c.word);
    EXPECT_EQ(view, c.rest);
  }
}

TEST(NextTokenTest, RepeatedCallsWalkTheWordsAndEnd) {
  CountedString text(" one two  three ");
  EXPECT_EQ(NextToken(text).view(), "one");
  EXPECT_EQ(NextToken(text).view(), "two");
  EXPECT_EQ(NextToken(text).view(), "three");
  // After "three" one blank is left. The fourth call consumes it and returns an empty word, which
  // is how a caller's loop knows to stop.
  EXPECT_EQ(NextToken(text).view(), "");
  EXPECT_TRUE(text.empty());
}

TEST(UpperCaseTest, RaisesOnlyAtoZ) {
  std::string all;
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    all.push_back(static_cast<char>(byte));
    expected.push_back(static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 0x20 : byte));
  }
  EXPECT_EQ(UpperCase(all), expected);  // 256 bytes: the long-line form

  // 200 bytes reach up to C7h, so the counted form still meets every letter from a to z (61h to
  // 7Ah).
  CountedString first_half(std::string_view(all).substr(0, 200));
  EXPECT_EQ(UpperCase(first_half), std::string_view(expected).substr(0, 200));
}

TEST(UpperCaseTest, KeepsLengthAndCapacity) {
  CountedString spec("c:\\docs\\*.txt", kPathCapacity);
  CountedString raised = UpperCase(spec);
  EXPECT_EQ(raised.view(), "C:\\DOCS\\*.TXT");
  EXPECT_EQ(raised.capacity(), kPathCapacity);
  EXPECT_EQ(spec.view(), "c:\\docs\\*.txt");  // the argument is left alone
}

TEST(UpperCaseTest, FoldsLongLinesInPlace) {
  std::string line(100000, 'q');
  line[5] = '\xE4';  // a byte above 7Fh stays as it is
  // Only z changes: { is the byte just after z, ` the one just before a, and @ the one just before
  // A.
  line += "z{`@";
  UpperCaseInPlace(line);
  EXPECT_EQ(line.size(), 100004u);
  EXPECT_EQ(line[0], 'Q');
  EXPECT_EQ(line[5], '\xE4');
  EXPECT_EQ(line.substr(100000), "Z{`@");
}

}  // namespace
}  // namespace support
