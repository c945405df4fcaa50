#include "app/occurrence_search.h"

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
      {"cat", "   cat", 4},  // blanks of a mask stand outside words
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
    EXPECT_EQ(Column(FindPlain(c.search, c.text).pos), c.column)
        << "'" << c.search << "' in '" << c.text << "'";
  }
}

TEST(OccurrenceSearch, LinesLongerThan255AreSearchedWhole) {
  std::string line(1000, 'x');
  line.replace(290, 3, " ab");
  line.replace(900, 4, " cd ");
  EXPECT_EQ(Column(FindPlain("ab", line).pos), 292u);
  EXPECT_EQ(Column(WholeWordPos("cd", line)), 902u);
  EXPECT_EQ(Column(WholeWordPos("xx", line)), 0u);
}

TEST(OccurrenceSearch, RestartPointLeavesNoOccurrenceBehind) {
  // "a-" at column 1 is rejected only because "a" follows; once the occurrence at column 3 is
  // replaced, a search from the restart point must see column 1 again.
  WordChain chain;
  OccurrenceHit hit = FindWholeWord("a-", "a-a- ", 0, &chain);
  ASSERT_EQ(hit.pos, 2u);
  EXPECT_EQ(hit.restart, 0u);
  EXPECT_EQ(FindWholeWord("a-", "a- ", hit.restart, &chain).pos, 0u);

  // A rejection from an earlier search counts too: in "a-a-a- " the one at column 5 is
  // replaced by "-", then the one at column 3 is declined (masked); the one at column 1 was
  // rejected in the first search, for the "a" that the mask now covers.
  chain.Reset();
  OccurrenceHit first = FindWholeWord("A-", "A-A-A- ", 0, &chain);
  ASSERT_EQ(first.pos, 4u);
  OccurrenceHit second = FindWholeWord("A-", "A-A-  ", first.restart, &chain);
  ASSERT_EQ(second.pos, 2u);
  EXPECT_EQ(FindWholeWord("A-", "A-    ", second.restart, &chain).pos, 0u);

  OccurrenceHit plain = FindPlain("abc", "xxxxabc");
  EXPECT_EQ(plain.restart, 2u);
}

TEST(OccurrenceSearch, NothingReachesAcrossAJoin) {
  const std::size_t joins[] = {2};
  EXPECT_EQ(FindPlain("AB", "AABB", 0, joins).pos, kNoOccurrence);
  EXPECT_EQ(FindPlain("AB", "AABBAB", 0, joins).pos, 4u);
  EXPECT_EQ(FindPlain("AB", "ABAB", 0, joins).pos, 0u);  // ending or starting at it is no reach
  EXPECT_EQ(FindWholeWord("AB", "AABB AB", 0, nullptr, joins).pos, 5u);
}

}  // namespace
}  // namespace app
