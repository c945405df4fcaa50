/*
 * Checks the text scan, the line counter and the line finder against tables of worked cases and
 * against a plain reference that cuts a text into lines and searches each. ScanInPieces feeds a
 * text to one TextScan in pieces cut at chosen places and takes the verdict from Finish, after the
 * last Feed. The table of rules is run through the reference too, since the later random texts are
 * judged by it. Where a text is cut must change neither the verdict nor, when nothing is found,
 * the line count.
 */
#include "app/text/file_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/text/occurrence_search.h"

namespace app {
namespace {

// The line engine's view of a text: lines at CR LF, lone CR or lone LF, up to the first
// Ctrl-Z, each searched in its shadow. Returns the start of the first line with an occurrence.
struct ReferenceResult {
  std::size_t first_line = kNoLine;
  std::uint64_t lines = 0;
};

// The search text is used as given, so for a search without case the caller passes it upper-cased:
// "cat" can never match a shadow that holds "CAT".
ReferenceResult Reference(std::string_view text, std::string_view search, bool exact, bool whole) {
  ReferenceResult result;
  std::size_t ctrl_z = text.find(kCtrlZ);
  if (ctrl_z != std::string_view::npos) text = text.substr(0, ctrl_z);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string shadow(text.substr(start, end - start));
    // Folding swaps byte for byte, a to z only, so a byte such as E9h still has to match exactly.
    if (!exact) {
      for (char& ch : shadow) {
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
      }
    }
    ++result.lines;
    if (result.first_line == kNoLine && FindOccurrence(search, shadow, whole) != kNoOccurrence) {
      result.first_line = start;
    }
    // A last line without a line end counts, but a line end at the very end starts no further
    // line: "a" and "a\r\n" both give 1.
    if (end == text.size()) break;
    start = end + 1;
    // Only an LF right after a CR belongs to the same line end; "\n\r" is two line ends.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return result;
}

// A copy of exactly the piece's bytes on the heap, so that a read past its end is caught.
struct ExactCopy {
  explicit ExactCopy(std::string_view piece) : bytes(piece.begin(), piece.end()) {}
  std::string_view view() const { return {bytes.data(), bytes.size()}; }
  // A vector, because a string keeps a NUL after its characters and a read one byte too far would
  // land on it unnoticed.
  std::vector<char> bytes;
};

bool ScanInPieces(const ScanRule& rule, std::string_view text, const std::vector<std::size_t>& cuts,
                  std::uint64_t* lines = nullptr) {
  TextScan scan(rule);
  std::size_t at = 0;
  for (std::size_t cut : cuts) {
    // Cuts must ascend: one that lies before the last or past the text's end is skipped. A cut
    // equal to the last is kept and feeds an empty piece.
    if (cut < at || cut > text.size()) continue;
    // The copy lives only until this statement ends, so whatever the scan needs from a piece later
    // it must hold itself.
    scan.Feed(ExactCopy(text.substr(at, cut - at)).view());
    at = cut;
  }
  scan.Feed(ExactCopy(text.substr(at)).view());
  bool found = scan.Finish();
  if (lines != nullptr) *lines = scan.lines();
  return found;
}

struct ScanCase {
  std::string text;
  const char* search;
  bool exact;
  bool whole;
  bool found;
};

TEST(TextScan, AppliesTheEngineRules) {
  // In the last row the "a a" at 1 is rejected for the b before it, and the search goes on after
  // its end at 4, so the overlapping one at 3 is not found. The Ctrl-Z literal is split because a
  // hex escape would take in the c and a of "cat" as digits.
  const ScanCase cases[] = {
      {"a cat here", "CAT", false, false, true},
      {"a CaT here", "CAT", false, false, true},
      {"a CaT here", "CAT", true, false, false},
      {"a cat here", "cat", true, false, true},
      {"a cat here", "cat", false, false, false},  // the shadow is upper-cased
      {"caf\xE9", "CAF\xC9", false, false, false},
      {"CAF\xE9", "CAF\xE9", false, false, true},
      {"concat", "CAT", false, true, false},
      {"concat cat", "CAT", false, true, true},
      {"cats\r\ncat_x\ncat9\r(cat)", "CAT", false, true, true},
      {"cats\r\ncat_x\ncat9\r", "CAT", false, true, false},
      {"ca\r\nt", "CA\r\nT", true, false, false},  // never across a line end
      {"ca\nt", "CAT", false, false, false},
      {"xx\x1A"
       "cat",
       "CAT", false, false, false},  // nothing after the first Ctrl-Z
      {"cat\x1A", "CAT", false, true, true},
      {"", "CAT", false, false, false},
      {"cat", "", false, false, false},
      {"ba a a", "A A", false, true, false},
  };
  for (const ScanCase& c : cases) {
    ScanRule rule(c.search, c.exact, c.whole);
    EXPECT_EQ(ScanInPieces(rule, c.text, {}), c.found)
        << "'" << c.search << "' in '" << c.text << "'";
    EXPECT_EQ(Reference(c.text, c.search, c.exact, c.whole).first_line != kNoLine, c.found)
        << "reference: '" << c.search << "' in '" << c.text << "'";
  }
}

TEST(TextScan, StopsAtTheFirstCtrlZ) {
  ScanRule rule("CAT", false, false);
  TextScan scan(rule);
  EXPECT_FALSE(scan.Feed("one\r\ntwo\x1A\r\ncat"));
  EXPECT_TRUE(scan.ended_by_ctrl_z());
  EXPECT_FALSE(scan.Feed("cat cat"));
  EXPECT_FALSE(scan.Finish());
  // The line that Ctrl-Z cuts short counts, and what was fed afterwards adds none.
  EXPECT_EQ(scan.lines(), 2u);
}

TEST(TextScan, FindsOccurrencesAcrossBufferEnds) {
  ScanRule rule("NEEDLE", false, true);
  std::string text = std::string(40, 'x') + " needle " + std::string(40, 'y');
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    EXPECT_TRUE(ScanInPieces(rule, text, {cut})) << "cut at " << cut;
    // Cut at 42, the word arrives as "n", "e", "ed", "le", so a match can span four pieces.
    EXPECT_TRUE(ScanInPieces(rule, text, {cut, cut + 1, cut + 3})) << "cuts at " << cut;
  }
  // A cut at 47 parts "needle" from the "z", so a match at a piece's end can't be accepted as a
  // whole word before the next byte is known.
  std::string glued = std::string(40, 'x') + " needlez";
  for (std::size_t cut = 0; cut <= glued.size(); ++cut) {
    EXPECT_FALSE(ScanInPieces(rule, glued, {cut})) << "cut at " << cut;
  }
}

TEST(LineCounter, CountsEveryKindOfLineEnd) {
  struct LinesCase {
    std::string text;
    std::uint64_t lines;
  };
  const LinesCase cases[] = {
      {"", 0},
      {"a", 1},
      {"a\r\n", 1},
      {"a\r\nb", 2},
      {"a\rb\nc", 3},
      {"\r\r\n\n", 3},
      {"\n\n", 2},
      {"\r\n\r\n", 2},
      {"\n\r", 2},
      {std::string(100, '\n'), 100},
      {std::string(100, '\r'), 100},
  };
  for (const LinesCase& c : cases) {
    EXPECT_EQ(CountLines(c.text), c.lines) << "'" << c.text << "'";
    // Includes the cut between a CR and its LF, where the second piece's LF must not count again.
    for (std::size_t cut = 0; cut <= c.text.size(); ++cut) {
      LineCounter counter;
      counter.Feed(std::string_view(c.text).substr(0, cut));
      counter.Feed(std::string_view(c.text).substr(cut));
      EXPECT_EQ(counter.lines(), c.lines) << "'" << c.text << "' cut at " << cut;
    }
  }
  std::string crlf;
  for (int k = 0; k < 1000; ++k) crlf += "line\r\n";
  EXPECT_EQ(CountLines(crlf), 1000u);
}

TEST(FindLineWithOccurrence, GivesTheStartOfTheLine) {
  ScanRule rule("CAT", false, false);
  EXPECT_EQ(FindLineWithOccurrence(rule, "one\r\ntwo\ncat\r\n"), 9u);
  EXPECT_EQ(FindLineWithOccurrence(rule, "cat"), 0u);
  EXPECT_EQ(FindLineWithOccurrence(rule, "one\rtwo cat"), 4u);
  EXPECT_EQ(FindLineWithOccurrence(rule, "one\r\ntwo\n"), kNoLine);
  ScanRule whole("CAT", false, true);
  // "concat\r\n" takes 8 bytes and "cats\r\n" 6, so the third line starts at 14.
  EXPECT_EQ(FindLineWithOccurrence(whole, "concat\r\ncats\r\nthe cat\r\n"), 14u);
}

// Rejected whole words lying across the scan's blocks, right before line ends of each kind:
// nothing is found and every line end is counted once.
TEST(TextScan, CountsLinesAroundRejectedWholeWords) {
  ScanRule rule("CAT", false, true);
  const char* ends[] = {"\n", "\r\n", "\r"};
  for (std::size_t shift = 0; shift < 70; ++shift) {
    std::string text(shift, 'y');
    // Each round adds two lines, and a letter follows every line end, so no CR meets the next LF
    // by chance: 80 lines in all.
    for (int k = 0; k < 40; ++k) text += std::string("xcat") + ends[k % 3] + "concat" + ends[k % 2];
    ReferenceResult expected = Reference(text, "CAT", false, true);
    ASSERT_EQ(expected.first_line, kNoLine);
    for (std::size_t cut : {std::size_t{0}, shift, text.size() / 2}) {
      std::uint64_t lines = 0;
      EXPECT_FALSE(ScanInPieces(rule, text, {cut}, &lines)) << "shift " << shift;
      EXPECT_EQ(lines, expected.lines) << "shift " << shift << " cut " << cut;
    }
  }
}

// The scan must agree with the line engine on every text: never "no" where a line holds an
// occurrence (and not "yes" where none does), whatever the buffers' boundaries.
TEST(TextScan, AgreesWithTheLineEngineOnRandomTexts) {
  // The fixed seed gives the same texts in each run, so a failure can be repeated.
  std::mt19937 random(7);
  const std::string alphabet = "aAbB_ -\r\n\r\n\x1A\xE1";
  for (int round = 0; round < 30000; ++round) {
    std::size_t len = random() % (round % 3 == 0 ? 400 : 60);
    std::string text(len, ' ');
    for (char& ch : text) {
      ch = random() % 40 == 0 ? '\x1A' : alphabet[random() % (alphabet.size() - 1)];
    }
    std::string search(1 + random() % 4, ' ');
    for (char& ch : search) ch = "AB_ -\xE1"[random() % 6];
    bool exact = random() % 3 == 0;
    bool whole = random() % 2 == 0;
    // Small letters go into the search text only when case counts; otherwise it stays as
    // upper-cased as the shadow.
    if (exact) {
      for (char& ch : search) {
        if (random() % 2 == 0 && ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
      }
    }
    ReferenceResult expected = Reference(text, search, exact, whole);
    ScanRule rule(search, exact, whole);

    std::vector<std::size_t> cuts;
    std::size_t pieces = random() % 5;
    for (std::size_t k = 0; k < pieces; ++k) cuts.push_back(len == 0 ? 0 : random() % len);
    // Unsorted, the smaller cuts would be skipped by ScanInPieces and fewer boundaries tried.
    std::sort(cuts.begin(), cuts.end());
    std::uint64_t lines = 0;
    bool found = ScanInPieces(rule, text, cuts, &lines);
    ASSERT_EQ(found, expected.first_line != kNoLine)
        << "'" << search << "' exact " << exact << " whole " << whole << " in a text of " << len;
    // The reference counts on past an occurrence, so the counts are compared only where there is
    // none.
    if (!found) {
      ASSERT_EQ(lines, expected.lines);
    }

    // The line finder gets the text already ended at Ctrl-Z, as the reference ends it for itself.
    // Without a Ctrl-Z, find gives npos and substr keeps everything.
    std::string_view before_ctrl_z = std::string_view(text).substr(0, text.find(kCtrlZ));
    ASSERT_EQ(FindLineWithOccurrence(rule, ExactCopy(before_ctrl_z).view()), expected.first_line)
        << "'" << search << "' exact " << exact << " whole " << whole;
  }
}

}  // namespace
}  // namespace app
