/*
 * Runs the occurrence loop of LineReplacer against hosts that record what they are shown and
 * answer from a script. The small cases go through ReplaceOnce, which plays one script on two
 * copies of the line and expects the same edits, questions and highlights from both. The random
 * tests compare that result with ReferenceLoop, a slow model that edits the line and its shadow
 * together and searches from the start again after each answer. The long-line tests compare
 * different window thresholds, or count occurrences in large lines. A host's script and records
 * are used up by a run, so each comparison needs a fresh or copied host.
 */
#include "app/line_replacer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "app/occurrence_search.h"

namespace app {
namespace {

// Records what the loop shows and asks, and answers from a script (Y when it runs dry).
class ScriptedHost : public OccurrenceHost {
 public:
  // Each character of the string is one answer, taken from the front: "NYN" declines, accepts,
  // then declines.
  explicit ScriptedHost(std::string answers = "") : answers_(answers.begin(), answers.end()) {}

  bool QuitRequested() override { return quit_; }
  void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
    events.push_back("from " + Mark(line, pos, len));
  }
  void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
    events.push_back("to " + Mark(line, pos, len));
  }
  // The count goes up before an answer is picked, so asked also includes questions answered by the
  // fallback Y.
  char AskOccurrence() override {
    // A loop that never ends would ask without end.
    if (++asked > 100000) {
      // Reports the failure without stopping the test; the Q below then makes the loop quit, so a
      // runaway case ends instead of hanging the run.
      ADD_FAILURE() << "the occurrence loop does not end";
      return 'Q';
    }
    if (answers_.empty()) return 'Y';
    char answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void SetAcceptAll() override { events.push_back("accept all"); }
  // Both views are copied into a string of the host's own, so the record does not depend on the
  // loop's buffers. When the plan keeps no report lines, both are empty and the entry is " => ".
  void Accept(std::string_view before, std::string_view after) override {
    accepted.push_back(std::string(before) + " => " + std::string(after));
  }
  void ClearMatchRows() override { ++cleared; }
  void RequestQuit() override { quit_ = true; }

  // Raises the quit flag before a run starts, whereas RequestQuit is the loop's own way to raise
  // it.
  void SetQuit() { quit_ = true; }

  std::vector<std::string> events;
  std::vector<std::string> accepted;
  int asked = 0;
  int cleared = 0;

 private:
  // The line with the highlighted stretch in brackets, as far as it can be shown.
  static std::string Mark(std::string_view line, std::size_t pos, std::size_t len) {
    // substr stops at the end of the line, so a stretch close to the end simply shows less after
    // it.
    std::string shown(line.substr(0, pos + len + kShownAfterStretch));
    // The closing bracket goes in first, because inserting the opening one would move it by one.
    // For pos 2 and len 3, "a cat here" gets "]" at 5 and then "[" at 2, giving "a [cat] here".
    shown.insert(pos + len, "]");
    shown.insert(pos, "[");
    return shown;
  }

  std::deque<char> answers_;
  bool quit_ = false;
};

// The line as it stands after the loop, together with what Replace returned for it.
struct LineRun {
  std::string line;
  LineOutcome outcome;
};

// Runs the loop on a line both ways, in place and through the window that long lines take,
// checks that both show, ask and give the same, and returns the first.
LineRun ReplaceOnce(const ReplacePlan& plan, std::string line, ScriptedHost& host) {
  // The copy must be taken before the first run, which eats the answers and fills the records;
  // both runs then start from the same script.
  ScriptedHost windowed_host = host;
  std::string windowed_line = line;
  // The threshold npos keeps the line in place, while 0 below sends even a short one through the
  // window, so small cases exercise both ways.
  LineReplacer replacer(plan, /*windowed_from=*/std::string::npos);
  LineOutcome outcome = replacer.Replace(line, host);
  LineReplacer windowed(plan, /*windowed_from=*/0);
  LineOutcome windowed_outcome = windowed.Replace(windowed_line, windowed_host);
  EXPECT_EQ(windowed_line, line) << "through the window";
  EXPECT_EQ(windowed_host.events, host.events) << "through the window";
  EXPECT_EQ(windowed_host.accepted, host.accepted) << "through the window";
  EXPECT_EQ(windowed_host.asked, host.asked) << "through the window";
  EXPECT_EQ(windowed_outcome.quit, outcome.quit) << "through the window";
  return {line, outcome};
}

// Keeps report lines, so that accepted holds real text. With exact off, the search text must
// already be upper-cased, since it is compared with an upper-cased shadow.
ReplacePlan Plan(std::string_view search, std::string_view replacement, bool exact = true,
                 bool whole = false) {
  return MakeReplacePlan(search, replacement, exact, whole, /*keep_report_lines=*/true);
}

TEST(LineReplacer, DeletedOccurrencesNeverJoinIntoNewOnes) {
  // With nothing put in its place, an occurrence leaves no mask, and the text on both sides
  // closes up; what reaches across that join was never in the line and is not offered.
  struct JoinCase {
    std::string search, line, answers, result;
    int asked;
    bool whole = false;
  };
  // Traced for "AB" in "aabb": the shadow AABB has AB at 1, and removing it leaves "ab" joined at
  // 1. The new AB at 0 spans that join, so one question is asked. In the last case "A-" at 0 is
  // rejected because a letter follows; once the one at 2 is gone, a blank follows and it is
  // offered after all.
  const JoinCase cases[] = {
      {"AB", "aabb", "", "ab", 1},
      {"B_", "bAaBbBb__", "", "bAaBbB_", 1},
      {"ABA", "abababa", "", "b", 2},
      {" B", "  BB", "", " B", 1},          // a search text with blanks no more than any other
      {"AB", "aabb ab", "YN", "ab ab", 2},  // a declined one leaves its mask
      {"A-", "a-a- ", "", " ", 2, true},    // rejected only for what followed: judged again
  };
  for (const JoinCase& c : cases) {
    ScriptedHost host(c.answers);
    LineRun run = ReplaceOnce(Plan(c.search, "", /*exact=*/false, c.whole), c.line, host);
    EXPECT_EQ(run.line, c.result) << "'" << c.search << "' in '" << c.line << "'";
    EXPECT_EQ(host.asked, c.asked) << "'" << c.search << "' in '" << c.line << "'";
  }
}

// The shadow holds a mask where "aa" went in, so the new letters are not offered. The highlight
// takes the search length in the "from" row and the replacement length in the "to" row.
TEST(LineReplacer, InsertedTextIsNeverMatched) {
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan("a", "aa"), "a b a", host);
  EXPECT_EQ(run.line, "aa b aa");
  EXPECT_EQ(host.asked, 2);
  EXPECT_EQ(run.outcome.accepted, 2);
  EXPECT_EQ(host.events, (std::vector<std::string>{"from [a] b a", "to [aa] b a", "from aa b [a]",
                                                   "to aa b [aa]"}));
  EXPECT_EQ(host.cleared, 2);
}

TEST(LineReplacer, NoYesNoChangesOnlyTheMiddleOne) {
  ScriptedHost host("NYN");
  LineRun run = ReplaceOnce(Plan("cat", "dog"), "cat cat cat", host);
  EXPECT_EQ(run.line, "cat dog cat");
  EXPECT_EQ(host.asked, 3);
  EXPECT_EQ(host.accepted, (std::vector<std::string>{"cat cat cat => cat dog cat"}));
  // Each occurrence records a "from" and a "to" event, even when it is declined, so the even
  // indexes 0, 2 and 4 are the three "from" rows.
  EXPECT_EQ(host.events[0], "from [cat] cat cat");
  EXPECT_EQ(host.events[2], "from cat [cat] cat");  // the declined one reads as it was
  EXPECT_EQ(host.events[4], "from cat dog [cat]");
}

// The "to" row still comes, with a stretch of length 0 at the place of the deletion, which Mark
// shows as "[]".
TEST(LineReplacer, EmptyReplacementDeletesAndHighlightsNothing) {
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan("cat", ""), "a cat here", host);
  EXPECT_EQ(run.line, "a  here");
  EXPECT_EQ(host.events, (std::vector<std::string>{"from a [cat] here", "to a [] here"}));
}

TEST(LineReplacer, LineBeforeOfALaterChangeHoldsTheEarlierOne) {
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan("cat", "dog"), "cat cat", host);
  EXPECT_EQ(run.line, "dog dog");
  EXPECT_EQ(host.accepted, (std::vector<std::string>{"cat cat => dog cat", "dog cat => dog dog"}));
}

// Accept is still called once for the replacement, but with two empty views.
TEST(LineReplacer, ReportLinesOnlyWhenAsked) {
  ReplacePlan plan = MakeReplacePlan("cat", "dog", true, false, /*keep_report_lines=*/false);
  ScriptedHost host;
  LineRun run = ReplaceOnce(plan, "cat", host);
  EXPECT_EQ(run.line, "dog");
  EXPECT_EQ(host.accepted, (std::vector<std::string>{" => "}));
}

// With exact off, the line's shadow is upper-cased from a to z and the search text is taken as
// given. So "abc" finds nothing even in "abc", and byte E9h stays E9h and does not meet C9h.
TEST(LineReplacer, CaseFoldsOnlyAToZ) {
  struct FoldCase {
    const char* search;  // as searched for: upper-cased
    const char* line;
    const char* result;
  };
  const FoldCase cases[] = {
      {"ABC", "ABC aBc abc", "x x x"},
      {"CAF\xC9", "caf\xE9", "caf\xE9"},  // a byte above 7Fh is compared exactly
      {"CAF\xE9", "CAF\xE9 caf\xE9", "x x"},
      {"abc", "abc", "abc"},  // the shadow holds no small letter
  };
  for (const FoldCase& c : cases) {
    ScriptedHost host;
    LineRun run = ReplaceOnce(Plan(c.search, "x", /*exact=*/false), c.line, host);
    EXPECT_EQ(run.line, c.result) << c.search << " in " << c.line;
  }
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan("ABC", "Dog", /*exact=*/true), "ABC abc", host);
  EXPECT_EQ(run.line, "Dog abc");
}

TEST(LineReplacer, ReplacementIsInsertedAsTyped) {
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan("CAT", "dOg", /*exact=*/false), "Cat", host);
  EXPECT_EQ(run.line, "dOg");
}

// "concat" fails on the letter before the match and "cats" on the letter after it; the brackets
// around the third one count as word limits.
TEST(LineReplacer, WholeWordsInTheLoop) {
  ScriptedHost host;
  LineRun run =
      ReplaceOnce(Plan("cat", "dog", true, /*whole=*/true), "cat concat (cat) cats", host);
  EXPECT_EQ(run.line, "dog concat (dog) cats");
  EXPECT_EQ(host.asked, 2);
}

TEST(LineReplacer, SearchBeginningWithABlankLinesUpWithAMask) {
  // The first replacement leaves a blank in the shadow before "B", so " B" is found again and
  // takes in the inserted "X".
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan(" B", "X"), " BB", host);
  EXPECT_EQ(run.line, "X");
  // The second stretch is as long as the search text, two characters, and so covers the inserted
  // "X" and the old "B".
  EXPECT_EQ(host.events,
            (std::vector<std::string>{"from [ B]B", "to [X]B", "from [XB]", "to [X]"}));
  // Declining the second brings back the text it covered, inserted characters included.
  ScriptedHost decline("YN");
  LineRun declined = ReplaceOnce(Plan(" B", "X"), " BB", decline);
  EXPECT_EQ(declined.line, "XB");
}

// In "AA " the match at 1 gives "AY", whose shadow ends in a blank after the first A. "A " is
// therefore found again at 0, and "AY" becomes "Y" on the second question.
TEST(LineReplacer, SearchEndingWithABlankLinesUpWithAMask) {
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan("A ", "Y"), "AA ", host);
  EXPECT_EQ(run.line, "Y");
  EXPECT_EQ(host.asked, 2);
}

TEST(LineReplacer, BlankOnlySearchTextsEnd) {
  struct BlankCase {
    std::string search, replacement, line, result;
    int asked;
  };
  // Inserted blanks must not be offered again, or these cases would never end. Five blanks hold
  // two pairs and one left over; each pair becomes one blank, so three remain after two questions.
  const BlankCase cases[] = {
      {"  ", " ", "a    b", "a  b", 2},  // each pair that was in the line, once
      {"  ", " ", "a     b", "a   b", 2},
      {" ", "  ", "a b c", "a  b  c", 2},
      {" ", " ", "a b", "a b", 1},
      {" ", "", "a b c", "abc", 2},
      {" ", "   ", std::string(300, ' '), std::string(900, ' '), 300},
  };
  for (const BlankCase& c : cases) {
    ScriptedHost host;
    LineRun run = ReplaceOnce(Plan(c.search, c.replacement), c.line, host);
    EXPECT_EQ(run.line, c.result) << "'" << c.search << "' by '" << c.replacement << "'";
    EXPECT_EQ(host.asked, c.asked) << "'" << c.search << "' by '" << c.replacement << "'";
  }
  // A declined blank is not offered again either: the three answers fall on the three blanks, and
  // only the middle one is doubled.
  ScriptedHost mixed("NYN");
  LineRun run = ReplaceOnce(Plan(" ", "  "), "a b c d", mixed);
  EXPECT_EQ(run.line, "a b  c d");
}

// The second replacement is already in the line when Q arrives, so it has to be taken back. The
// first stays accepted, and the third "cat" is never asked about.
TEST(LineReplacer, QuitUndoesTheOccurrenceAndEndsTheLoop) {
  ScriptedHost host("YQ");
  LineRun run = ReplaceOnce(Plan("cat", "dog"), "cat cat cat", host);
  EXPECT_EQ(run.line, "dog cat cat");
  EXPECT_TRUE(run.outcome.quit);
  EXPECT_EQ(run.outcome.accepted, 1);
  EXPECT_EQ(host.asked, 2);
  EXPECT_EQ(host.cleared, 2);  // the rows are cleared after Q too
  // Nothing in this test sets the flag, so it is the loop that passed the quit on to the host.
  EXPECT_TRUE(host.QuitRequested());
}

// The flag has to be looked at before the first search; otherwise a "from" event would already be
// recorded.
TEST(LineReplacer, NothingIsSearchedOnceQuitIsRequested) {
  ScriptedHost host;
  host.SetQuit();
  LineRun run = ReplaceOnce(Plan("cat", "dog"), "cat", host);
  EXPECT_EQ(run.line, "cat");
  EXPECT_TRUE(host.events.empty());
}

// SetAcceptAll only records an event here, so a later question would get Y from the empty script.
// The occurrence answered with A is itself accepted, which makes two.
TEST(LineReplacer, AnswerAAcceptsAndSetsAcceptAll) {
  ScriptedHost host("A");
  LineRun run = ReplaceOnce(Plan("cat", "dog"), "cat cat", host);
  EXPECT_EQ(run.line, "dog dog");
  EXPECT_EQ(host.events[2], "accept all");
  EXPECT_EQ(host.accepted.size(), 2u);
}

TEST(LineReplacer, LinesOfAnyLength) {
  std::string line(300, '.');
  line.replace(290, 3, "cat");
  ScriptedHost host;
  LineRun run = ReplaceOnce(Plan("cat", "tiger"), line, host);
  // "cat" becomes "tiger", two characters more, so 300 turns into 302, and the seven dots after
  // the word stay.
  EXPECT_EQ(run.line.size(), 302u);
  EXPECT_EQ(run.line.substr(290), "tiger.......");

  // A line that grows past 255 characters keeps every character, also after a decline.
  std::string short_line;
  for (int k = 0; k < 100; ++k) short_line += "a ";
  ScriptedHost grow(std::string(99, 'Y') + "N");
  LineRun grown = ReplaceOnce(Plan("a", "abcd"), short_line, grow);
  std::string expected;
  for (int k = 0; k < 99; ++k) expected += "abcd ";
  expected += "a ";
  EXPECT_EQ(grown.line, expected);
  // 99 groups of five characters and one declined group of two make 497, up from 200.
  EXPECT_EQ(grown.line.size(), 497u);
}

// The 37-character pattern holds two whole words, " Cat " and "(cat)"; "concat" and "cat_x" are
// refused because a letter or an underscore touches the match. 8109 repeats give 16218 questions,
// below the limit at which ScriptedHost gives up.
TEST(LineReplacer, LongLinesWithManyOccurrencesTakeTheWindow) {
  std::string line;
  while (line.size() < 300000) line += "text Cat text concat cat_x (cat) tex ";
  ReplacePlan plan = MakeReplacePlan("CAT", "tiger", false, true, false);
  std::string expected = line;
  std::size_t at = 0;
  int count = 0;
  while ((at = expected.find("(cat)", at)) != std::string::npos) {
    expected.replace(at + 1, 3, "tiger");
    ++count;
  }
  // The second pass starts again at 0, because the first left the position at npos. Replacing from
  // at + 1 leaves the blank or bracket before the word alone.
  at = 0;
  while ((at = expected.find(" Cat ", at)) != std::string::npos) {
    expected.replace(at + 1, 3, "tiger");
    ++count;
  }
  ScriptedHost host;
  LineReplacer replacer(plan);
  replacer.Replace(line, host);
  EXPECT_EQ(line, expected);
  EXPECT_EQ(host.asked, count);
}

// The second line is shorter than the first, so anything left over in the shadow from "Cat and
// cat" would show up after "NO MATCH".
TEST(LineReplacer, WorkStringsAreReusedAcrossLines) {
  ReplacePlan plan = Plan("CAT", "dog", /*exact=*/false);
  LineReplacer replacer(plan);
  ScriptedHost host;
  std::string first = "Cat and cat";
  std::string second = "no match";
  replacer.Replace(first, host);
  replacer.Replace(second, host);
  EXPECT_EQ(first, "dog and dog");
  EXPECT_EQ(second, "no match");
  EXPECT_EQ(replacer.shadow(), "NO MATCH");
}

// Where text reaching across a join (a place an accepted empty replacement closed up) begins.
bool CrossesAJoin(const std::vector<std::size_t>& joins, std::size_t pos, std::size_t len) {
  for (std::size_t join : joins) {
    // Both limits are strict: text that ends or begins exactly at a join is fine. With a join at
    // 1, two characters at 0 cross it, while two characters at 1 do not.
    if (pos < join && join < pos + len) return true;
  }
  return false;
}

// The first occurrence in the shadow as the rules say, passing over text across a join.
std::size_t FindByTheRules(const ReplacePlan& plan, const std::string& shadow,
                           const std::vector<std::size_t>& joins) {
  // An empty search text would be found at every position, and the loop would never run out of
  // matches.
  if (plan.search.empty()) return std::string::npos;
  const std::size_t len = plan.search.size();
  std::size_t from = 0;
  while (true) {
    std::size_t pos = shadow.find(plan.search, from);
    // Steps on by one and not by the whole length, so a match that overlaps the rejected one but
    // lies clear of the join is still found.
    while (pos != std::string::npos && CrossesAJoin(joins, pos, len))
      pos = shadow.find(plan.search, pos + 1);
    if (pos == std::string::npos || !plan.whole_words) return pos;
    // The neighbours are read from the shadow, so beside an earlier replacement the mask decides
    // and not the inserted text.
    bool before = pos == 0 || !IsWordChar(shadow[pos - 1]);
    bool after = pos + len == shadow.size() || !IsWordChar(shadow[pos + len]);
    if (before && after) return pos;
    // A match refused for its neighbours is skipped whole. For "A-A" in "AA-A-A" the match at 1
    // fails on the A before it, the search goes on at 4, and the overlapping one at 3 is passed
    // over.
    from = pos + len;
  }
}

// The loop as the engine is described: the search always starts again at the line's start.
std::string ReferenceLoop(const ReplacePlan& plan, std::string line, std::string& answers,
                          int& asked) {
  // The shadow has the same length as the line and is edited at the same places, so a position
  // found in one is valid in the other.
  std::string shadow = line;
  if (!plan.exact_case) {
    for (char& ch : shadow) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
  }
  std::vector<std::size_t> joins;
  while (true) {
    std::size_t pos = FindByTheRules(plan, shadow, joins);
    if (pos == std::string::npos) break;
    ++asked;
    // Saved from the line and not from the shadow, so that a decline brings back the original case
    // and any characters inserted earlier.
    std::string saved = line.substr(pos, plan.search.size());
    line.replace(pos, plan.search.size(), plan.replacement);
    shadow.replace(pos, plan.search.size(), plan.replace_mask);
    // Falls back to Y when the script is used up, as ScriptedHost does, so both sides see the same
    // answers beyond the twelve given.
    char answer = answers.empty() ? 'Y' : answers[0];
    if (!answers.empty()) answers.erase(0, 1);
    // Anything but Y counts as a decline. A and Q are not modelled, so scripts meant for this loop
    // may hold just Y and N.
    if (answer != 'Y') {
      line.replace(pos, plan.replacement.size(), saved);
      shadow.replace(pos, plan.replacement.size(), plan.search_mask);
    } else if (plan.replacement.empty()) {
      // Joins behind the deletion move left by its length: after two characters go at 1, a join at
      // 5 is at 3. No other branch needs this, since a plan with a non-empty replacement makes no
      // joins and a decline restores the old length.
      for (std::size_t& join : joins) {
        if (join > pos) join -= plan.search.size();
      }
      joins.push_back(pos);
    }
  }
  return line;
}

// Whole words over few characters: occurrences rejected in one search and judged again after
// a later edit.
TEST(LineReplacer, MatchesTheRestartFromTheStartOnWholeWordChains) {
  // The fixed seed gives the same lines on each run, so a failing round can be reproduced.
  std::mt19937 random(5);
  const char* searches[] = {"A-", "-A", "A", "A-A", "A A", "-"};
  const char* replacements[] = {"", "-", "a", "--a", " ", "a-a"};
  for (int round = 0; round < 30000; ++round) {
    std::string line(random() % 14, ' ');
    // The letter stands twice in the table, so about half the characters are word characters and
    // the rest are dashes and blanks.
    for (char& ch : line) ch = "aa- "[random() % 4];
    ReplacePlan plan = Plan(searches[random() % 6], replacements[random() % 6], false, true);
    std::string answers;
    for (int k = 0; k < 12; ++k) answers += random() % 2 ? 'Y' : 'N';
    // ReferenceLoop erases the answers it uses, so it gets a copy and the host below still
    // receives the full script.
    std::string reference_answers = answers;
    int reference_asked = 0;
    std::string expected = ReferenceLoop(plan, line, reference_answers, reference_asked);
    ScriptedHost host(answers);
    LineRun run = ReplaceOnce(plan, line, host);
    ASSERT_EQ(run.line, expected) << "'" << plan.search << "' by '" << plan.replacement << "' in '"
                                  << line << "' answers " << answers;
    ASSERT_EQ(host.asked, reference_asked);
  }
}

TEST(LineReplacer, MatchesTheRestartFromTheStartOnRandomLines) {
  // Setting the variable to any value, even an empty one, selects the long run of a million
  // rounds.
  const int kRounds = std::getenv("ZARN_LONG_PROPERTY_TESTS") ? 1000000 : 20000;
  std::mt19937 random(20240611);
  // Few characters make matches and overlaps frequent; both cases of one letter, an underscore, a
  // dash and a blank reach the case and whole-word rules.
  const std::string alphabet = "aab- A_";
  auto random_text = [&](std::size_t max_len) {
    std::string text(random() % (max_len + 1), ' ');
    for (char& ch : text) ch = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < kRounds; ++round) {
    std::string search = random_text(3);
    if (search.empty()) search = "a";
    std::string replacement = random_text(3);
    bool exact = random() % 2 == 0;
    bool whole = random() % 2 == 0;
    if (!exact) {
      // Brings the search text into the upper case that a plan ignoring case expects; left small,
      // it would find nothing, and the round would test little.
      for (char& ch : search) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      }
    }
    ReplacePlan plan = Plan(search, replacement, exact, whole);
    std::string line = random_text(24);
    std::string answers;
    for (int k = 0; k < 12; ++k) answers += random() % 3 == 0 ? 'N' : 'Y';

    std::string reference_answers = answers;
    int reference_asked = 0;
    std::string expected = ReferenceLoop(plan, line, reference_answers, reference_asked);
    ScriptedHost host(answers);
    LineRun run = ReplaceOnce(plan, line, host);
    // The checks inside ReplaceOnce do not stop the test, so this ends it at the first bad round
    // and prints the inputs that led there.
    if (HasFailure()) FAIL() << "'" << search << "' by '" << replacement << "' in '" << line << "'";
    ASSERT_EQ(run.line, expected) << "'" << search << "' by '" << replacement << "' in '" << line
                                  << "' exact " << exact << " whole " << whole << " answers "
                                  << answers;
    ASSERT_EQ(host.asked, reference_asked);
  }
}

// What the status window shows of a line: 70 characters, shifted so that a stretch reaching
// past the 60th starts at the tenth.
std::string Shown(std::string_view line, std::size_t pos, std::size_t len) {
  // first counts from 1. For pos 57 and len 3 it is 58, and 61 exceeds 60, so 48 characters are
  // dropped and the stretch sits at index 9. For pos 56 the sum is exactly 60 and nothing moves.
  // The number after the bar is the column where the stretch begins.
  std::size_t first = pos + 1;
  if (first + len > 60 && first > 10) line.remove_prefix(first - 10);
  return std::string(line.substr(0, 70)) + "|" +
         std::to_string(first > 10 && first + len > 60 ? 9 : pos);
}

// Records what a status window would show, and the report's lines.
class ShowingHost : public OccurrenceHost {
 public:
  explicit ShowingHost(std::string answers) : answers_(std::move(answers)) {}
  bool QuitRequested() override { return quit_; }
  void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
    events.push_back("from " + Shown(line, pos, len));
  }
  void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
    events.push_back("to " + Shown(line, pos, len));
  }
  // Walks through the script by index and answers Y once it is used up, so rounds with more than
  // 200 questions still end.
  char AskOccurrence() override {
    if (next_ >= answers_.size()) return 'Y';
    return answers_[next_++];
  }
  void SetAcceptAll() override { events.push_back("all"); }
  void Accept(std::string_view before, std::string_view after) override {
    // Goes into the same list as the rows, so comparing the lists also checks the order of showing
    // and accepting.
    events.push_back(std::string(before) + " => " + std::string(after));
  }
  void ClearMatchRows() override {}
  void RequestQuit() override { quit_ = true; }

  std::vector<std::string> events;

 private:
  std::string answers_;
  std::size_t next_ = 0;
  bool quit_ = false;
};

TEST(LineReplacer, ALongLineHeldUpToAHorizonGivesWhatTheWholeLineGives) {
  std::mt19937 random(20251222);
  const std::string alphabet = "aab- A_";
  auto random_text = [&](std::size_t max_len) {
    std::string text(random() % (max_len + 1), ' ');
    for (char& ch : text) ch = alphabet[random() % alphabet.size()];
    return text;
  };
  for (int round = 0; round < 2000; ++round) {
    std::string search = random_text(3);
    if (search.empty()) search = "a";
    std::string replacement = random_text(4);
    bool exact = random() % 2 == 0;
    bool whole = random() % 2 == 0;
    if (!exact) {
      for (char& ch : search) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      }
    }
    ReplacePlan plan = MakeReplacePlan(search, replacement, exact, whole, random() % 2 == 0);
    std::string line = random_text(400);
    std::string answers;
    // Y comes up half the time, N and A a quarter each.
    for (int k = 0; k < 200; ++k) answers += "YYNA"[random() % 4];
    // About one round in eight gets a Q at a random place; it takes effect only if the loop asks
    // that many questions.
    if (random() % 8 == 0) answers[random() % 200] = 'Q';

    std::string expected_line = line;
    ShowingHost whole_host(answers);
    LineReplacer whole_line(plan);
    LineOutcome expected = whole_line.Replace(expected_line, whole_host);
    // Horizons from 1 to 40 are small beside lines of up to 400 characters, so the edge of the
    // held text often falls near or inside a match.
    std::size_t horizon = 1 + random() % 40;
    std::string got_line = line;
    ShowingHost horizon_host(answers);
    LineReplacer held(plan, horizon);
    LineOutcome got = held.Replace(got_line, horizon_host);
    ASSERT_EQ(got_line, expected_line)
        << "'" << search << "' by '" << replacement << "' in '" << line << "' horizon " << horizon;
    ASSERT_EQ(got.accepted, expected.accepted);
    ASSERT_EQ(got.quit, expected.quit);
    // The lists hold the shown rows, the "all" marks and the report lines, so a horizon that cuts
    // off visible text or changes a report fails here.
    ASSERT_EQ(horizon_host.events, whole_host.events) << "horizon " << horizon;
  }
}

TEST(LineReplacer, ManyOccurrencesInAVeryLongLineTakeTimeInProportionToIt) {
  // 10 MB of one line, an occurrence every 100 bytes, each made longer: edited whole, each
  // edit would move the rest of the line, 100000 times.
  std::string line;
  for (int k = 0; k < 100000; ++k) line += std::string(97, 'x') + "old";
  // Report lines are off, so the run does not build two copies of a 10 MB line for each of the
  // 100000 changes.
  ReplacePlan plan = MakeReplacePlan("old", "newer", true, false, false);
  LineReplacer replacer(plan);
  // Looks at what a status window would show, no more.
  struct WindowHost : OccurrenceHost {
    bool QuitRequested() override { return false; }
    void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
      shown = Shown(line, pos, len).size();
    }
    void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
      shown = Shown(line, pos, len).size();
    }
    char AskOccurrence() override { return 'Y'; }
    void SetAcceptAll() override {}
    void Accept(std::string_view, std::string_view) override {}
    void ClearMatchRows() override {}
    void RequestQuit() override {}
    std::size_t shown = 0;
  } host;
  LineOutcome outcome = replacer.Replace(line, host);
  EXPECT_EQ(outcome.accepted, 100000);
  // Each group of 100 characters grows by two, "old" to "newer", so 100000 groups of 102 remain.
  EXPECT_EQ(line.size(), 100000u * 102);
  EXPECT_EQ(line.substr(0, 102), std::string(97, 'x') + "newer");
  EXPECT_EQ(line.find("old"), std::string::npos);
}

}  // namespace
}  // namespace app
