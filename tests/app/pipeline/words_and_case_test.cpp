// Whole words and case beyond ASCII, as every part of the search applies them: the occurrence
// loop (in place and through the window of long lines), the pre-scan of a file fed in pieces,
// the search for the first line with an occurrence, and the engine on a real file; each held
// against the table and against a plain reference read straight from utf8proc.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/pipeline/commit_queue.h"
#include "app/pipeline/engine.h"
#include "app/run/passed_over.h"
#include "app/run/run_plan.h"
#include "app/run/run_settings.h"
#include "app/run/run_tally.h"
#include "app/screens/status_window.h"
#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "app/text/text_rewriter.h"
#include "app/told_problems.h"
#include "app/utf8_reference.h"
#include "platform/key_queue.h"
#include "platform/test_dir.h"
#include "support/strings.h"
#include "tui/kit_fixture.h"

namespace app {
namespace {

struct WordCase {
  const char* search;  // as typed
  const char* line;
  bool exact;
  bool whole;
  const char* replaced;  // every occurrence replaced by "#"
};

const WordCase kCases[] = {
    // Case beyond ASCII: only a-z and A-Z fold; every other letter compares exactly.
    {"über", "Über über ÜBER", false, false, "Über # ÜBER"},
    {"über", "Über über ÜBER", true, false, "Über # ÜBER"},
    {"ÜBER", "über", false, false, "über"},
    {"café", "café Café CAFÉ", false, false, "# # CAFÉ"},
    {"москва", "Москва МОСКВА москва", false, false, "Москва МОСКВА #"},
    {"σοφία", "ΣΟΦΊΑ σοφία", false, false, "ΣΟΦΊΑ #"},
    {"Σ", "σ ς Σ", false, false, "σ ς #"},
    {"ǆ", "ǅ Ǆ ǆ", false, false, "ǅ Ǆ #"},
    {"µ", "µ μ Μ", false, false, "# μ Μ"},
    {"é", "É é E e", false, false, "É # E e"},
    // Nor does ASCII meet anything else.
    {"ı", "ı I i", false, false, "# I i"},
    {"i", "ı I i İ", false, false, "ı # # İ"},
    {"k", "\xE2\x84\xAA k K", false, false, "\xE2\x84\xAA # #"},  // the Kelvin sign
    {"ß", "ß SS ẞ", false, false, "# SS ẞ"},
    {"ſ", "ſ s S", false, false, "# s S"},
    // Characters that have no case, and wide ones.
    {"日本", "日本語 日本", false, false, "#語 #"},
    {"日本", "日本語 日本", false, true, "日本語 #"},
    // Whole words: letters, marks and digits of every script are word characters.
    {"caf", "café CAFÉ caf", false, true, "café CAFÉ #"},
    {"café", "café. cafés (Café) (CAFÉ)", false, true, "#. cafés (#) (CAFÉ)"},
    {"cafe", "cafe\xCC\x81 cafe", false, true, "cafe\xCC\x81 #"},  // a combining acute
    {"cat", "ﾈcat cat", false, true, "ﾈcat #"},                    // a halfwidth katakana
    {"12", "١12 12", false, true, "١12 #"},                        // an Arabic-Indic digit
    {"x", "x² x", false, true, "#² #"},  // a superscript is no decimal digit
    {"a", "€a a", false, true, "€# #"},  // nor is a currency sign a letter
    {"Straße", "Straße Straßen", true, true, "# Straßen"},
    // Bytes that are no part of UTF-8 never make a word and compare exactly.
    {"cat",
     "\xE9"
     "cat\xE9",
     false, true, "\xE9#\xE9"},
    {"cat",
     "\xC3"
     "cat \xA9"
     "cat",
     false, true, "\xC3# \xA9#"},
    {"caf\xE9", "CAF\xE9 caf\xC9 caf\xE9", false, false, "# caf\xC9 #"},
    {"\xE9", "caf\xE9 caf\xC3\xA9", false, false, "caf# caf\xC3\xA9"},
    // A search text in UTF-8 never matches inside a character, nor part of one.
    {"é", "\xC3\xC3\xA9\xA9", false, false, "\xC3#\xA9"},
};

std::string CaseName(const WordCase& c) {
  return std::string("'") + c.search + "' in '" + c.line + "'" + (c.exact ? " exact" : "") +
         (c.whole ? " whole" : "");
}

std::string ThroughTheLoop(const WordCase& c, std::size_t windowed_from) {
  const std::string search = c.exact ? c.search : support::UpperCase(std::string(c.search));
  ReplacePlan plan = MakeReplacePlan(search, "#", c.exact, c.whole, false);
  LineReplacer replacer(plan, windowed_from);
  AcceptingHost host;
  std::string changed;
  replacer.Replace(c.line, changed, host);
  return changed;
}

TEST(WordsAndCase, TheLoopReplacesWhatTheTableAndTheReferenceSay) {
  for (const WordCase& c : kCases) {
    const std::string prepared = reference::Prepared(c.search, c.exact);
    EXPECT_EQ(reference::ReplaceAll(prepared, "#", c.line, c.exact, c.whole), c.replaced)
        << "the reference: " << CaseName(c);
    EXPECT_EQ(support::UpperCase(std::string(c.search)), reference::Prepared(c.search, false))
        << CaseName(c);
    EXPECT_EQ(ThroughTheLoop(c, std::string::npos), c.replaced) << CaseName(c);
    EXPECT_EQ(ThroughTheLoop(c, 0), c.replaced) << "through the window: " << CaseName(c);
  }
}

TEST(WordsAndCase, TheScanFindsALineExactlyWhereTheLoopDoes) {
  for (const WordCase& c : kCases) {
    const std::string search = c.exact ? c.search : support::UpperCase(std::string(c.search));
    const bool holds = std::string(c.line) != c.replaced;
    ScanRule rule(search, c.exact, c.whole);
    // The line among others that hold nothing, cut into two buffers at every point.
    const std::string text = std::string("---\n") + c.line + "\r\n+++";
    EXPECT_EQ(FindLineWithOccurrence(rule, text), holds ? 4 : kNoLine) << CaseName(c);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      TextScan scan(rule);
      std::string first = text.substr(0, cut);
      std::string second = text.substr(cut);
      scan.Feed(first);
      scan.Feed(second);
      ASSERT_EQ(scan.Finish(), holds) << CaseName(c) << " cut at " << cut;
    }
  }
}

// The whole run's search, as the main run prepares it, on a file.
class WordsAndCaseInTheEngine : public test::InScratchDir {
 protected:
  void SetUp() override {
    test::InScratchDir::SetUp();
    tui::StartFreshKit();
    ResetProblems();
  }
  void TearDown() override {
    StopCommits();
    ResetProblems();
    test::InScratchDir::TearDown();
  }
};

TEST_F(WordsAndCaseInTheEngine, AnAutomaticRunChangesEachFileAsTheTableSays) {
  for (const WordCase& c : kCases) {
    test::WriteBytes("T.TXT", std::string("---\r\n") + c.line + "\n+++");
    RunSettings settings;
    settings.search_text = c.search;
    settings.replacement_text = "#";
    settings.automatic = 1;
    settings.exact_case = c.exact ? 1 : 0;
    settings.whole_words = c.whole ? 1 : 0;
    RunTally tally;
    Engine engine(PrepareRun(settings), tally);
    OpenStatusWindow();
    ProcessFile(engine, ".\\T.TXT");
    StopCommits();
    EXPECT_EQ(test::ReadBytes("T.TXT"), std::string("---\r\n") + c.replaced + "\n+++")
        << CaseName(c);
  }
}

}  // namespace
}  // namespace app
