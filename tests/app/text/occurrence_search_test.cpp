#include "app/text/occurrence_search.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

// Columns count from 1 as the user sees them; 0 is "not found".
std::size_t Column(std::size_t pos) { return pos == kNoOccurrence ? 0 : pos + 1; }

struct SearchCase {
  const char* search;
  std::string text;
  std::size_t column;
};

TEST(WholeWordPos, JudgesOnlyTheCharactersJustOutside) {
  const SearchCase cases[] = {
      {"cat", "cat's", 1},
      {"cat", "(cat)", 2},
      {"cat", "cat", 1},
      {"cat", "cat at the start", 1},
      {"cat", "at the end: cat", 13},
      {"cat", "cats", 0},
      {"cat", "concat", 0},
      {"cat", "cat_x", 0},
      {"cat", "cat9", 0},
      {"cat", "9cat", 0},
      {"cat", "concat cat", 8},
      {"cat", "   cat", 4},  // blanks stand outside words
      {"cat",
       "\xE9"
       "cat\xE9",
       2},                      // bytes above 7Fh are not word characters
      {"(cat)", "a(cat)b", 0},  // the parentheses are inside; a and b are judged
      {"(cat)", " (cat) ", 2},
      {"c a", "c a", 1},
      {"aa", "aaa aa", 5},
      // After a rejected occurrence the scan goes on after its end, so the overlapping one at
      // column 4 is never considered.
      {"a a", "ba a a", 0},
      {"a-", "a-a- ", 3},
      {"", "cat", 0},
      {"cat", "", 0},
      {"longer than text", "text", 0},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(Column(WholeWordPos(c.search, c.text)), c.column)
        << "'" << c.search << "' in '" << c.text << "'";
  }
}

TEST(FindPlain, FindsTheFirstOccurrenceAnywhere) {
  const SearchCase cases[] = {
      {"cat", "concat", 4}, {"cat", "cat cat", 1}, {"ab", "xab", 2}, {"CAT", "cat", 0},
      {"", "cat", 0},       {"", "", 0},           {"abc", "ab", 0}, {" a", "b  a", 3},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(Column(FindPlain(c.search, c.text)), c.column)
        << "'" << c.search << "' in '" << c.text << "'";
  }
}

TEST(OccurrenceSearch, LinesLongerThan255AreSearchedWhole) {
  std::string line(1000, 'x');
  line.replace(290, 3, " ab");
  line.replace(900, 4, " cd ");
  EXPECT_EQ(Column(FindPlain("ab", line)), 292u);
  EXPECT_EQ(Column(WholeWordPos("cd", line)), 902u);
  EXPECT_EQ(Column(WholeWordPos("xx", line)), 0u);
}

TEST(OccurrenceSearch, SearchesOnlyFromThePointGiven) {
  // What lies before `from` was dealt with already: no occurrence begins there or takes it in.
  EXPECT_EQ(FindPlain(" A", "X AA", 2), kNoOccurrence);
  EXPECT_EQ(FindPlain("AB", "ABAB", 1), 2u);
  EXPECT_EQ(WholeWordPos(" A", "Q A", 1, Before::kNoWordChar), 1u);
}

TEST(OccurrenceSearch, TheCharacterBeforeAnEditIsJudgedAsTheLineHeldIt) {
  struct BeforeCase {
    const char* search;
    std::string text;
    std::size_t from;
    Before before_from;
    std::size_t column;
  };
  const BeforeCase cases[] = {
      // "Z" was put in place of "-A": the "A" it took out still stands before "-A".
      {"-A", "Z-A", 1, Before::kWordChar, 0},
      {"-A", ".-A", 1, Before::kWordChar, 0},
      {"-A", "Z-A", 1, Before::kNoWordChar, 2},  // what was taken out ended in no word character
      {"-A", "-A", 0, Before::kWordChar, 0},  // a deletion at the line's start left an "A" before
                                              // it
      {"-A", "Z-A", 1, Before::kFromText, 0},
      {"-A", ".-A", 1, Before::kFromText, 2},
      {"A", "ZA A", 1, Before::kNoWordChar, 2},  // only an occurrence at `from` itself is judged so
      {"A", "ZAA A", 1, Before::kNoWordChar, 5},  // "A" at column 2 fails for what follows it
  };
  for (const BeforeCase& c : cases) {
    EXPECT_EQ(Column(WholeWordPos(c.search, c.text, c.from, c.before_from)), c.column)
        << "'" << c.search << "' in '" << c.text << "' from " << c.from;
  }
}

}  // namespace
}  // namespace app
