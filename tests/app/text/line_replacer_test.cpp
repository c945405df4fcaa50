#include "app/text/line_replacer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "app/text/occurrence_search.h"

namespace app {
namespace {

// The line with the highlighted stretch in brackets, as far as it can be shown.
std::string Mark(std::string_view line, std::size_t pos, std::size_t len) {
  std::string shown(line.substr(0, pos + len + kShownAfterStretch));
  shown.insert(pos + len, "]");
  shown.insert(pos, "[");
  return shown;
}

// Records what the loop shows and asks, and answers from a script (Y when it runs dry).
class ScriptedHost : public OccurrenceHost {
 public:
  explicit ScriptedHost(std::string answers = "") : answers_(answers.begin(), answers.end()) {}

  bool QuitRequested() override { return quit_; }
  void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
    events.push_back("from " + Mark(line, pos, len));
  }
  void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
    events.push_back("to " + Mark(line, pos, len));
  }
  char AskOccurrence() override {
    // A loop that never ends would ask without end.
    if (++asked > 100000) {
      ADD_FAILURE() << "the occurrence loop does not end";
      return 'Q';
    }
    if (answers_.empty()) return 'Y';
    char answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  void SetAcceptAll() override { events.push_back("accept all"); }
  void Accept(std::string_view before, std::string_view after) override {
    accepted.push_back(std::string(before) + " => " + std::string(after));
  }
  void ClearMatchRows() override { ++cleared; }
  void RequestQuit() override { quit_ = true; }

  void SetQuit() { quit_ = true; }

  std::vector<std::string> events;
  std::vector<std::string> accepted;
  int asked = 0;
  int cleared = 0;

 private:
  std::deque<char> answers_;
  bool quit_ = false;
};

// The line changed as the run changes it: read as it stands, the changed line made beside it.
LineOutcome ReplaceIn(LineReplacer& replacer, std::string& line, OccurrenceHost& host) {
  std::string changed;
  LineOutcome outcome = replacer.Replace(line, changed, host);
  line.swap(changed);
  return outcome;
}

struct LineRun {
  std::string line;
  LineOutcome outcome;
};

// Runs the loop on a line both ways, in place and through the window that long lines take,
// checks that both show, ask and give the same, and returns the first.
LineRun ReplaceOnce(const ReplacePlan& plan, std::string line, ScriptedHost& host) {
  ScriptedHost windowed_host = host;
  const ScriptedHost windowed_host_start = host;
  std::string windowed_line = line;
  const std::string line_start = line;
  LineReplacer replacer(plan, /*windowed_from=*/std::string::npos);
  LineOutcome outcome = ReplaceIn(replacer, line, host);
  LineReplacer windowed(plan, /*windowed_from=*/0);
  LineOutcome windowed_outcome = ReplaceIn(windowed, windowed_line, windowed_host);
  EXPECT_EQ(windowed_line, line) << "through the window";
  EXPECT_EQ(windowed_host.events, host.events) << "through the window";
  EXPECT_EQ(windowed_host.accepted, host.accepted) << "through the window";
  EXPECT_EQ(windowed_host.asked, host.asked) << "through the window";
  EXPECT_EQ(windowed_outcome.quit, outcome.quit) << "through the window";
  EXPECT_EQ(windowed_outcome.altered, outcome.altered) << "through the window";
  // And as the run takes it: through the window from kWindowedLine on.
  ScriptedHost run_host = windowed_host_start;
  std::string run_line = line_start;
  LineReplacer as_run(plan);
  LineOutcome run_outcome = ReplaceIn(as_run, run_line, run_host);
  EXPECT_EQ(run_line, line);
  EXPECT_EQ(run_host.events, host.events);
  EXPECT_EQ(run_outcome.accepted, outcome.accepted);
  return {line, outcome};
}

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
  const JoinCase cases[] = {
      {"AB", "aabb", "", "ab", 1},
      {"B_", "bAaBbBb__", "", "bAaBbB_", 1},
      {"ABA", "abababa", "", "b", 2},
      {" B", "  BB", "", " B", 1},          // a search text with blanks no more than any other
      {"AB", "aabb ab", "YN", "ab ab", 2},  // a declined one leaves its mask
      // Rejected for the "a" that followed it; the deletion does not make it a word.
      {"A-", "a-a- ", "", "a- ", 1, true},
      {"-A", "-a-a", "", "-a", 1, true},
  };
  for (const JoinCase& c : cases) {
    ScriptedHost host(c.answers);
    LineRun run = ReplaceOnce(Plan(c.search, "", /*exact=*/false, c.whole), c.line, host);
    EXPECT_EQ(run.line, c.result) << "'" << c.search << "' in '" << c.line << "'";
    EXPECT_EQ(host.asked, c.asked) << "'" << c.search << "' in '" << c.line << "'";
  }
}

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
  EXPECT_EQ(host.events[0], "from [cat] cat cat");
  EXPECT_EQ(host.events[2], "from cat [cat] cat");  // the declined one reads as it was
  EXPECT_EQ(host.events[4], "from cat dog [cat]");
}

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

TEST(LineReplacer, ReportLinesOnlyWhenAsked) {
  ReplacePlan plan = MakeReplacePlan("cat", "dog", true, false, /*keep_report_lines=*/false);
  ScriptedHost host;
  LineRun run = ReplaceOnce(plan, "cat", host);
  EXPECT_EQ(run.line, "dog");
  EXPECT_EQ(host.accepted, (std::vector<std::string>{" => "}));
}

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

TEST(LineReplacer, WholeWordsInTheLoop) {
  ScriptedHost host;
  LineRun run =
      ReplaceOnce(Plan("cat", "dog", true, /*whole=*/true), "cat concat (cat) cats", host);
  EXPECT_EQ(run.line, "dog concat (dog) cats");
  EXPECT_EQ(host.asked, 2);
}

TEST(LineReplacer, SearchWithBlanksAtItsEdgesNeverTakesInAMask) {
  // A mask is blanks in the shadow, and the search text's own blank would line up with it.
  struct EdgeCase {
    std::string search, replacement, line, answers, result;
    std::vector<std::string> events;
    bool exact = true, whole = false;
  };
  const EdgeCase cases[] = {
      {" A", "Q", "x AA", "", "xQA", {"from x[ A]A", "to x[Q]A"}},
      {"B ", "X", "BB ", "", "BX", {"from B[B ]", "to B[X]"}},
      {" B", "X", " BB", "N", " BB", {"from [ B]B", "to [X]B"}},  // a declined one's mask too
      {"A ", "Y", "AA ", "", "AY", {"from A[A ]", "to A[Y]"}},
      {" A", "", "x AA", "", "xA", {"from x[ A]A", "to x[]A"}},
      {" A", "Q", "x aA", "", "xQA", {"from x[ a]A", "to x[Q]A"}, /*exact=*/false},
      {"-A", "Z", "-A-A", "", "Z-A", {"from [-A]-A", "to [Z]-A"}, true, /*whole=*/true},
      {"-A", "Z", "-A-A", "N", "-A-A", {"from [-A]-A", "to [Z]-A"}, true, true},
      {"-A", ".", "-A-A", "", ".-A", {"from [-A]-A", "to [.]-A"}, true, true},
      {"A-", "", "A-A-", "", "A-", {"from A-[A-]", "to A-[]"}, true, true},
      {"A-",
       "",
       "A-A- A-",
       "",
       "A- ",
       {"from A-[A-] A-", "to A-[] A-", "from A- [A-]", "to A- []"},
       true,
       true},
  };
  for (const EdgeCase& c : cases) {
    ScriptedHost host(c.answers);
    LineRun run = ReplaceOnce(Plan(c.search, c.replacement, c.exact, c.whole), c.line, host);
    EXPECT_EQ(run.line, c.result) << "'" << c.search << "' by '" << c.replacement << "' in '"
                                  << c.line << "'";
    EXPECT_EQ(host.events, c.events) << "'" << c.search << "' in '" << c.line << "'";
  }
}

TEST(LineReplacer, BlankOnlySearchTextsEnd) {
  struct BlankCase {
    std::string search, replacement, line, result;
    int asked;
  };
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
  ScriptedHost mixed("NYN");
  LineRun run = ReplaceOnce(Plan(" ", "  "), "a b c d", mixed);
  EXPECT_EQ(run.line, "a b  c d");
}

TEST(LineReplacer, TellsWhetherAKeptChangePutOtherBytesInTheLine) {
  struct AlteredCase {
    std::string search, replacement, line, answers;
    bool exact;
    int accepted;
    bool altered;
  };
  const AlteredCase cases[] = {
      {"world", "world", "world world", "", true, 2, false},
      {"WORLD", "world", "world", "", false, 1, false},  // the same bytes, found without case
      {"WORLD", "world", "World", "", false, 1, true},
      {"WORLD", "world", "world World", "YN", false, 1, false},
      {"WORLD", "world", "world World", "NY", false, 1, true},
      {"A", "B", "A A", "NN", true, 0, false},
      {"A", "B", "A A", "NQ", true, 0, false},
      {"A", "", "A", "", true, 1, true},
  };
  for (const AlteredCase& c : cases) {
    ScriptedHost host(c.answers);
    LineRun run = ReplaceOnce(Plan(c.search, c.replacement, c.exact), c.line, host);
    EXPECT_EQ(run.outcome.accepted, c.accepted) << c.line << " " << c.answers;
    EXPECT_EQ(run.outcome.altered, c.altered) << c.line << " " << c.answers;
  }
}

TEST(LineReplacer, QuitUndoesTheOccurrenceAndEndsTheLoop) {
  ScriptedHost host("YQ");
  LineRun run = ReplaceOnce(Plan("cat", "dog"), "cat cat cat", host);
  EXPECT_EQ(run.line, "dog cat cat");
  EXPECT_TRUE(run.outcome.quit);
  EXPECT_EQ(run.outcome.accepted, 1);
  EXPECT_EQ(host.asked, 2);
  EXPECT_EQ(host.cleared, 2);  // the rows are cleared after Q too
  EXPECT_TRUE(host.QuitRequested());
}

TEST(LineReplacer, NothingIsSearchedOnceQuitIsRequested) {
  ScriptedHost host;
  host.SetQuit();
  LineRun run = ReplaceOnce(Plan("cat", "dog"), "cat", host);
  EXPECT_EQ(run.line, "cat");
  EXPECT_TRUE(host.events.empty());
}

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
  EXPECT_EQ(grown.line.size(), 497u);
}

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
  at = 0;
  while ((at = expected.find(" Cat ", at)) != std::string::npos) {
    expected.replace(at + 1, 3, "tiger");
    ++count;
  }
  ScriptedHost host;
  LineReplacer replacer(plan);
  ReplaceIn(replacer, line, host);
  EXPECT_EQ(line, expected);
  EXPECT_EQ(host.asked, count);
}

TEST(LineReplacer, WorkStringsAreReusedAcrossLines) {
  ReplacePlan plan = Plan("CAT", "dog", /*exact=*/false);
  LineReplacer replacer(plan);
  ScriptedHost host;
  // As the run takes lines: one changed line emptied and made again for each.
  std::string changed;
  replacer.Replace("Cat and cat", changed, host);
  EXPECT_EQ(changed, "dog and dog");
  replacer.Replace("no match", changed, host);
  EXPECT_EQ(changed, "no match");
}

// A plain replacer to hold the loop against: the occurrences are those of the line as read,
// found from left to right, each search going on after the last occurrence's end (a whole
// word judged by the line as read); each is offered, then kept or left as it was.
struct Reference {
  std::string line;
  std::vector<std::string> events;    // as ScriptedHost records them
  std::vector<std::string> accepted;  // with the report's lines
  int asked = 0;
  bool quit = false;
};

Reference ReplaceByReference(const ReplacePlan& plan, const std::string& line,
                             std::string_view answers) {
  Reference ref;
  std::string shadow = line;
  if (!plan.exact_case) {
    for (char& ch : shadow) {
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    }
  }
  auto word = [](char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
           ch == '_';
  };
  const std::size_t s = plan.search.size();
  std::string done;  // the new line up to `from`
  std::size_t from = 0;
  std::size_t next_answer = 0;
  while (s > 0 && !ref.quit) {
    std::size_t pos = shadow.find(plan.search, from);
    while (plan.whole_words && pos != std::string::npos &&
           ((pos > 0 && word(shadow[pos - 1])) ||
            (pos + s < shadow.size() && word(shadow[pos + s])))) {
      pos = shadow.find(plan.search, pos + s);
    }
    if (pos == std::string::npos) break;
    done += line.substr(from, pos - from);
    const std::string rest = line.substr(pos + s);
    const std::string before = done + line.substr(pos);
    const std::string after = done + plan.replacement + rest;
    ref.events.push_back("from " + Mark(before, done.size(), s));
    ref.events.push_back("to " + Mark(after, done.size(), plan.replacement.size()));
    ++ref.asked;
    // As ScriptedHost answers: from the script, Y once it runs dry (after A too).
    char answer = next_answer < answers.size() ? answers[next_answer++] : 'Y';
    if (answer == 'A') ref.events.push_back("accept all");
    if (answer == 'Y' || answer == 'A') {
      ref.accepted.push_back(before + " => " + after);
      done += plan.replacement;
    } else {
      done += line.substr(pos, s);
      ref.quit = answer == 'Q';
    }
    from = pos + s;
  }
  ref.line = done + line.substr(from);
  return ref;
}

// The loop, in place and through the window, against the reference.
void ExpectAsTheReference(const ReplacePlan& plan, const std::string& line,
                          const std::string& answers) {
  Reference ref = ReplaceByReference(plan, line, answers);
  ScriptedHost host(answers);
  LineRun run = ReplaceOnce(plan, line, host);
  const std::string what = "'" + plan.search + "' by '" + plan.replacement + "' in '" + line +
                           "' answers " + answers + (plan.exact_case ? " exact" : "") +
                           (plan.whole_words ? " whole" : "");
  EXPECT_EQ(run.line, ref.line) << what;
  EXPECT_EQ(host.events, ref.events) << what;
  EXPECT_EQ(host.accepted, ref.accepted) << what;
  EXPECT_EQ(host.asked, ref.asked) << what;
  EXPECT_EQ(run.outcome.quit, ref.quit) << what;
  EXPECT_EQ(run.outcome.accepted, static_cast<int>(ref.accepted.size())) << what;
}

TEST(LineReplacer, OffersWhatThePlainReferenceOffers) {
  struct ReferenceCase {
    std::string search, replacement, line, answers;
    bool exact = true, whole = false;
  };
  const ReferenceCase cases[] = {
      {" A", "Q", "x AA", ""},
      {" A", "Q", "x AA A", "NY"},  // a declined one's blank does not start another
      {"B ", "X", "BB B ", ""},
      {"B ", "X", "BB B ", "N"},
      {"A A", "A", "A A A A", ""},
      {"A A", "A", "A A A A", "N"},
      {"AA", "A", "AAAA", "NN"},  // a declined occurrence stays; the search goes on after it
      {"AA", "AAA", "AAAAA", "YN"},
      {"  ", "", "a      b", "NYN"},
      {" ", "  ", "a b c d", "NYN"},
      {"A ", " A", "A A A ", ""},
      {"AB", "", "AABB", ""},
      {"-A", "Z", "-A-A", "", true, true},
      {"-A", "Z", "-A-A-A", "N", true, true},
      {"-A", "-", "-A-A -A", "", true, true},
      {"A-", "", "A-A-A-", "", true, true},
      {"A-", "x", "a-a-a-a-", "", true, true},
      {"A", "B", "A A_A A", "YN", true, true},
      {"A", "", "A A", "", true, true},
      {"A", ".", "AA.A", "", true, true},
      {"WORLD", "world", "World world WORLD", "", false},
      {"WORLD", "world", "World world worlds", "", false, true},
      {"CAT", "dog", "cat Cat cAT", "NAY", false},
      {"CAT", "dog", "cat Cat cAT", "YQ", false},
      {"CAT", "dog", "cat Cat cAT", "Nx", false},  // anything else declines
  };
  for (const ReferenceCase& c : cases) {
    ExpectAsTheReference(Plan(c.search, c.replacement, c.exact, c.whole), c.line, c.answers);
  }
}

// Whole words over few characters: occurrences that touch each other, edits on both sides.
TEST(LineReplacer, MatchesTheReferenceOnWholeWordChains) {
  std::mt19937 random(5);
  const char* searches[] = {"A-", "-A", "A", "A-A", "A A", "-", " A", "A "};
  const char* replacements[] = {"", "-", "a", "--a", " ", "a-a", "A", "."};
  for (int round = 0; round < 30000; ++round) {
    std::string line(random() % 14, ' ');
    for (char& ch : line) ch = "aa- "[random() % 4];
    ReplacePlan plan = Plan(searches[random() % 8], replacements[random() % 8], false, true);
    std::string answers;
    for (int k = 0; k < 12; ++k) answers += "YYNAQ"[random() % (k == 0 ? 5 : 3)];
    ExpectAsTheReference(plan, line, answers);
    if (HasFailure()) return;
  }
}

TEST(LineReplacer, MatchesTheReferenceOnRandomLines) {
  const int kRounds = std::getenv("ZARN_LONG_PROPERTY_TESTS") ? 1000000 : 20000;
  std::mt19937 random(20240611);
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
      for (char& ch : search) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      }
    }
    ReplacePlan plan = Plan(search, replacement, exact, whole);
    std::string line = random_text(24);
    std::string answers;
    for (int k = 0; k < 12; ++k) answers += random() % 3 == 0 ? 'N' : 'Y';
    if (random() % 16 == 0) answers[random() % 12] = 'Q';
    ExpectAsTheReference(plan, line, answers);
    if (HasFailure()) return;
  }
}

TEST(LineReplacer, LinesAcrossTheWindowSizeMatchTheReference) {
  // A few pieces that meet masks, set at the line's start, around the point where the loop
  // would cut a window, and at the end, in lines just shorter and longer than the size from
  // which lines take the window.
  const std::string pieces = "x AA -A-A BB  aA A";
  struct LongCase {
    std::string search, replacement, answers;
    bool exact = true, whole = false;
  };
  const LongCase cases[] = {
      {" A", "Q", ""},
      {"B ", "X", ""},
      {"-A", "Z", "", true, true},
      {"-A", "Z", "NY", true, true},
      {" ", "", "YN"},
      {"A", "aa", "", false},
      {"A", "", "", false, true},
  };
  for (std::size_t size : {kWindowedLine - 7, kWindowedLine, kWindowedLine + 9}) {
    std::string line(size, '.');
    for (std::size_t at :
         {std::size_t{0}, size / 2 - 9, size / 2 + kShownAfterStretch - 4, size - pieces.size()}) {
      line.replace(at, pieces.size(), pieces);
    }
    for (const LongCase& c : cases) {
      ExpectAsTheReference(Plan(c.search, c.replacement, c.exact, c.whole), line, c.answers);
    }
  }
}

// What the status window shows of a line: 70 characters, shifted so that a stretch reaching
// past the 60th starts at the tenth.
std::string Shown(std::string_view line, std::size_t pos, std::size_t len) {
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
  char AskOccurrence() override {
    if (next_ >= answers_.size()) return 'Y';
    return answers_[next_++];
  }
  void SetAcceptAll() override { events.push_back("all"); }
  void Accept(std::string_view before, std::string_view after) override {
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
    for (int k = 0; k < 200; ++k) answers += "YYNA"[random() % 4];
    if (random() % 8 == 0) answers[random() % 200] = 'Q';

    std::string expected_line = line;
    ShowingHost whole_host(answers);
    LineReplacer whole_line(plan);
    LineOutcome expected = ReplaceIn(whole_line, expected_line, whole_host);
    std::size_t horizon = 1 + random() % 40;
    std::string got_line = line;
    ShowingHost horizon_host(answers);
    LineReplacer held(plan, horizon);
    LineOutcome got = ReplaceIn(held, got_line, horizon_host);
    ASSERT_EQ(got_line, expected_line)
        << "'" << search << "' by '" << replacement << "' in '" << line << "' horizon " << horizon;
    ASSERT_EQ(got.accepted, expected.accepted);
    ASSERT_EQ(got.quit, expected.quit);
    ASSERT_EQ(horizon_host.events, whole_host.events) << "horizon " << horizon;
  }
}

TEST(LineReplacer, ManyOccurrencesInAVeryLongLineTakeTimeInProportionToIt) {
  // 10 MB of one line, an occurrence every 100 bytes, each made longer: edited whole, each
  // edit would move the rest of the line, 100000 times.
  std::string line;
  for (int k = 0; k < 100000; ++k) line += std::string(97, 'x') + "old";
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
  LineOutcome outcome = ReplaceIn(replacer, line, host);
  EXPECT_EQ(outcome.accepted, 100000);
  EXPECT_EQ(line.size(), 100000u * 102);
  EXPECT_EQ(line.substr(0, 102), std::string(97, 'x') + "newer");
  EXPECT_EQ(line.find("old"), std::string::npos);
}

}  // namespace
}  // namespace app
