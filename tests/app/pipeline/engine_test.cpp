#include "app/pipeline/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/pipeline/commit_queue.h"
#include "app/run/passed_over.h"
#include "app/run/run_plan.h"
#include "app/run/run_settings.h"
#include "app/run/run_tally.h"
#include "app/screens/status_window.h"
#include "app/told_problems.h"
#include "platform/heap_arena.h"
#include "platform/key_queue.h"
#include "platform/pending_drawing.h"
#include "platform/test_dir.h"
#include "platform/text_layer.h"
#include "tui/kit_fixture.h"
#include "tui/screen_picture.h"

namespace app {
namespace {

using screen_picture::AttrRows;
using screen_picture::TextRows;
using screen_picture::TrimmedRow;

class EngineTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    test::InScratchDir::SetUp();
    platform::SetStarvedHandler([] { throw tui::UnexpectedKeyWait(); });
    tui::StartFreshKit();
    ResetProblems();
  }
  void TearDown() override {
    StopCommits();
    platform::SetStarvedHandler(nullptr);
    ResetProblems();
    test::InScratchDir::TearDown();
  }

  // The run's engine, as the main run makes it before the walk.
  void Search(const char* search, const char* replacement, bool automatic = true,
              bool exact_case = false) {
    RunSettings settings;
    settings.search_text = search;
    settings.replacement_text = replacement;
    settings.automatic = automatic ? 1 : 0;
    settings.exact_case = exact_case ? 1 : 0;
    engine.reset();
    engine.emplace(PrepareRun(settings), tally);
    OpenStatusWindow();
  }

  void Process(const std::string& path) { ProcessFile(*engine, path); }

  static void Keys(const std::string& keys) {
    for (char key : keys) platform::PushKey(static_cast<std::uint8_t>(key));
  }

  // The screen as a frame would show it: what is kept back to be drawn is drawn first.
  static platform::VideoBuffer& Video() {
    platform::DrawPending();
    return platform::VideoMemory(platform::kColourSegment);
  }

  static std::string Told() { return test::ToldProblems(); }

  RunTally tally;
  std::optional<Engine> engine;
};

TEST_F(EngineTest, StatusWindowAfterAnAutomaticChange) {
  test::WriteBytes("T.TXT", "first line\r\nan OLD word\r\n");
  Search("OLD", "new");
  Process(".\\T.TXT");
  EXPECT_EQ(test::ReadBytes("T.TXT"), "first line\r\nan new word\r\n");
  auto row = [](std::vector<std::pair<int, std::string>> texts) {
    std::string cells(80, ' ');
    for (const auto& [column, text] : texts) cells.replace(column - 1, text.size(), text);
    return cells;
  };
  EXPECT_EQ(TextRows(Video(), 1, 11, 80, 11).front(),
            "│" + row({{3, ".\\T.TXT"}}).substr(1, 78) + "│");
  EXPECT_EQ(TextRows(Video(), 1, 13, 80, 13).front(),
            "│" + row({{3, "Line: 2"}, {23, "Changes: 1"}, {45, "Total: 1"}}).substr(1, 78) + "│");
  EXPECT_EQ(AttrRows(Video(), 1, 13, 80, 13).front(),
            "Y" + std::string(7, 'W') + std::string(10, 'C') + std::string(13, 'W') +
                std::string(10, 'C') + std::string(10, 'W') + std::string(10, 'C') +
                std::string(18, 'W') + "Y");
  EXPECT_EQ(TextRows(Video(), 1, 10, 3, 10).front(), "┌──");
  // The rows of the change are blank again once it was dealt with.
  EXPECT_EQ(AttrRows(Video(), 8, 15, 78, 16),
            (std::vector<std::string>{std::string(71, 'g'), std::string(71, 'g')}));
}

TEST_F(EngineTest, AskedAboutEachOfThreeOccurrencesNoYesNo) {
  test::WriteBytes("T.TXT", "cat cat cat\n");
  Search("CAT", "dog", false);
  Keys(
      "nyn"
      "y");
  Process(".\\T.TXT");
  EXPECT_EQ(test::ReadBytes("T.TXT"), "cat dog cat\n");
  EXPECT_EQ(tally.total_changes, 1);
}

TEST_F(EngineTest, TheMatchIsShownHighlightedWhileTheQuestionWaits) {
  test::WriteBytes("T.TXT", "say hello\n");
  Search("HELLO", "bye", false);
  platform::SetStarvedHandler([] {
    EXPECT_TRUE(TrimmedRow(Video(), 15).starts_with("│ From: say hello"));
    EXPECT_EQ(AttrRows(Video(), 9, 15, 18, 15).front(), "ggggrrrrrg");
    EXPECT_EQ(AttrRows(Video(), 9, 16, 16, 16).front(), "ggggrrrg");
    EXPECT_NE(TrimmedRow(Video(), 19).find("Change this occurence? (Y/N/A/Q)"), std::string::npos);
    platform::PushKey('y');
    platform::SetStarvedHandler([] { platform::PushKey('n'); });
  });
  Process(".\\T.TXT");
  // N at the disposition question: the original stays.
  EXPECT_EQ(test::ReadBytes("T.TXT"), "say hello\n");
}

TEST_F(EngineTest, AVeryLongLineOfTwoByteCharactersFillsTheRowsOfTheChange) {
  // Only a part of a line this long is shown, and that part must fill the row's 70 cells also
  // where a character takes two bytes.
  platform::Utf8Text() = true;
  std::string tail;
  for (std::size_t k = 0; k < kWindowedLine; ++k) tail += "\xD0\xB6";
  test::WriteBytes("T.TXT", "say OLD " + tail + "\n");
  Search("OLD", "new", false);
  std::string shown_tail;
  for (int k = 0; k < 62; ++k) shown_tail += "\xD0\xB6";
  platform::SetStarvedHandler([&] {
    auto row = [](int r) {
      return screen_picture::ShownRows(Video(), platform::TextLayerOf(platform::kColourSegment), 9,
                                       r, 78, r)
          .front();
    };
    EXPECT_EQ(row(15), "say OLD " + shown_tail);
    EXPECT_EQ(row(16), "say new " + shown_tail);
    platform::PushKey('n');
    platform::SetStarvedHandler([] { throw tui::UnexpectedKeyWait(); });
  });
  Process(".\\T.TXT");
  platform::Utf8Text() = false;
}

TEST_F(EngineTest, AcceptAllAnswersTheRestOfOneFileOnly) {
  test::WriteBytes("A.TXT", "x x\nx\n");
  test::WriteBytes("B.TXT", "x\n");
  Search("X", "y", false);
  Keys("a");
  Process(".\\A.TXT");
  EXPECT_EQ(test::ReadBytes("A.TXT"), "y y\ny\n");
  Keys("yy");
  Process(".\\B.TXT");
  EXPECT_EQ(test::ReadBytes("B.TXT"), "y\n");
  EXPECT_TRUE(platform::KeyQueueEmpty());
}

TEST_F(EngineTest, QuitInTheMiddleKeepsTheRestOfTheFile) {
  test::WriteBytes("T.TXT", "x1\r\nx2\nx3\rx4");
  Search("X", "y", false);
  Keys(
      "yq"
      "y");
  Process(".\\T.TXT");
  EXPECT_EQ(test::ReadBytes("T.TXT"), "y1\r\nx2\nx3\rx4");
  EXPECT_TRUE(tally.quit_requested);
}

TEST_F(EngineTest, EveryOccurrenceDeclinedAsksNothingMoreAndKeepsTheFile) {
  test::WriteBytes("T.TXT", "x\n");
  struct stat before = test::StatOf("T.TXT");
  Search("X", "y", false);
  Keys("n");
  Process(".\\T.TXT");
  EXPECT_EQ(test::StatOf("T.TXT").st_ino, before.st_ino);
  EXPECT_TRUE(platform::KeyQueueEmpty());
}

TEST_F(EngineTest, RenameKeepsTheChangesUnderTheNewNameAndTheOriginalAsItWas) {
  test::WriteBytes("T.TXT", "x\n");
  test::WriteBytes("TAKEN.TXT", "mine\n");
  Search("X", "y", false);
  // An existing name opens the dialog again; then a new one is taken.
  Keys("yr");
  Keys("TAKEN.TXT\r");
  Keys("NEW.TXT\r");
  Process(".\\T.TXT");
  EXPECT_EQ(test::ReadBytes("T.TXT"), "x\n");
  EXPECT_EQ(test::ReadBytes("TAKEN.TXT"), "mine\n");
  EXPECT_EQ(test::ReadBytes("NEW.TXT"), "y\n");
  EXPECT_TRUE(platform::KeyQueueEmpty());
}

TEST_F(EngineTest, AFileChangedMeanwhileIsNotOverwritten) {
  test::WriteBytes("T.TXT", "x\n");
  Search("X", "y", false);
  platform::SetStarvedHandler([] {
    platform::PushKey('y');
    platform::SetStarvedHandler([] {
      // Another program writes the file while the disposition question waits.
      test::WriteBytes("T.TXT", "someone else's text, longer\n");
      platform::PushKey('y');
    });
  });
  Process(".\\T.TXT");
  EXPECT_EQ(test::ReadBytes("T.TXT"), "someone else's text, longer\n");
}

// With the commit pipeline, as the main run has it.
TEST_F(EngineTest, AFileTheRunChangedIsNotSearchedAgainByAnyName) {
  test::WriteBytes("T.TXT", "banana\n");
  ASSERT_EQ(symlink("T.TXT", "L.TXT"), 0);
  Search("A", "aa");
  StartCommits(tally);
  // Twice by its name, as two file specs would have it, and once through a link.
  Process(".\\T.TXT");
  Process(".\\T.TXT");
  Process(".\\L.TXT");
  StopCommits();
  // Whatever reaches it again, the text the run inserted is never searched again.
  EXPECT_EQ(test::ReadBytes("T.TXT"), "baanaanaa\n");
  EXPECT_EQ(Told(), "");
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
}

TEST_F(EngineTest, TheRunsNotesAndThoseOfItsCommitsKeepTheOrderOfTheFiles) {
  for (const char* name : {"A.TXT", "C.TXT", "E.TXT"}) test::WriteBytes(name, "x\n");
  for (const char* name : {"B.TXT", "D.TXT"}) ASSERT_EQ(mkdir(name, 0755), 0);
  Search("X", "y", false);
  StartCommits(tally);
  // Another program writes C.TXT while the question whether to overwrite it waits.
  auto answer = [](bool meddle) {
    platform::SetStarvedHandler([meddle] {
      platform::PushKey('y');
      platform::SetStarvedHandler([meddle] {
        if (meddle) test::WriteBytes("C.TXT", "someone else's text\n");
        platform::PushKey('y');
      });
    });
  };
  answer(false);
  Process(".\\A.TXT");
  Process(".\\B.TXT");  // no file: noted by the run itself
  answer(true);
  Process(".\\C.TXT");
  Process(".\\D.TXT");
  answer(false);
  Process(".\\E.TXT");
  StopCommits();
  EXPECT_EQ(test::ReadBytes("A.TXT"), "y\n");
  EXPECT_EQ(test::ReadBytes("C.TXT"), "someone else's text\n");
  EXPECT_EQ(test::ReadBytes("E.TXT"), "y\n");
  EXPECT_EQ(Told(),
            "zarn: 3 files left unchanged:\n"
            "  ./B.TXT: could not be read: Is a directory\n"
            "  ./C.TXT: it changed while Zarn was working on it, so it was left as it is\n"
            "  ./D.TXT: could not be read: Is a directory\n");
}

// The walk took the link for a file; by its turn it leads to a directory, which the walk would
// have passed over.
TEST_F(EngineTest, ALinkThatLeadsToADirectoryByItsTurnIsPassedOver) {
  ASSERT_EQ(mkdir("DIR", 0755), 0);
  ASSERT_EQ(symlink("DIR", "L.TXT"), 0);
  Search("X", "y", false);
  Process(".\\L.TXT");
  EXPECT_EQ(Told(), "");
}

TEST_F(EngineTest, WithCommitsPendingRenameAndNoStillKeepTheirMeaning) {
  for (const char* name : {"A.TXT", "R.TXT", "N.TXT"}) test::WriteBytes(name, "x\n");
  Search("X", "y", false);
  StartCommits(tally);
  Keys("yy");
  Process(".\\A.TXT");
  Keys("yr");
  Keys("NEW.TXT\r");
  Process(".\\R.TXT");
  Keys("yn");
  Process(".\\N.TXT");
  StopCommits();
  EXPECT_TRUE(platform::KeyQueueEmpty());
  EXPECT_EQ(test::ReadBytes("A.TXT"), "y\n");
  EXPECT_EQ(test::ReadBytes("R.TXT"), "x\n");
  EXPECT_EQ(test::ReadBytes("NEW.TXT"), "y\n");
  EXPECT_EQ(test::ReadBytes("N.TXT"), "x\n");
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  EXPECT_EQ(Told(), "");
}

TEST_F(EngineTest, TheTemporaryNameMetInTheCurrentDirectoryIsNeverProcessed) {
  test::WriteBytes("A.TXT", "x\n");
  Search("X", "y");
  StartCommits(tally);
  Process(".\\A.TXT");
  DrainCommits();
  // A walk may meet a commit's temporary file under its name for a moment, or find it gone.
  Process(".\\ZARN.$$$");
  test::WriteBytes("ZARN.$$$", "x\n");
  Process(".\\ZARN.$$$");
  StopCommits();
  EXPECT_EQ(test::ReadBytes("A.TXT"), "y\n");
  EXPECT_EQ(test::ReadBytes("ZARN.$$$"), "x\n");
  EXPECT_EQ(Told(), "");
}

TEST_F(EngineTest, AnEmptyFileLeavesTheLineNumberOfTheFileBefore) {
  test::WriteBytes("A.TXT", "a\nb\nc\n");
  test::WriteBytes("E.TXT", "");
  Search("X", "y");
  Process(".\\A.TXT");
  Process(".\\E.TXT");
  EXPECT_TRUE(TrimmedRow(Video(), 13).starts_with("│ Line: 3 "));
}

// Every line of the text with each OLD replaced by new, line ends and what follows a Ctrl-Z kept.
std::string ReplacedByReference(const std::string& text) {
  std::string out;
  std::size_t ctrl_z = text.find('\x1A');
  std::string body = text.substr(0, ctrl_z);
  for (std::size_t i = 0; i < body.size();) {
    if (body.compare(i, 3, "OLD") == 0) {
      out += "new";
      i += 3;
    } else {
      out += body[i++];
    }
  }
  if (ctrl_z != std::string::npos) out += text.substr(ctrl_z);
  return out;
}

// Lines of the text up to its Ctrl-Z: CR LF, a lone CR and a lone LF each end one.
std::size_t LinesOf(const std::string& text) {
  std::string body = text.substr(0, text.find('\x1A'));
  std::size_t lines = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\n' || (body[i] == '\r' && (i + 1 == body.size() || body[i + 1] != '\n')))
      ++lines;
  }
  if (!body.empty() && body.back() != '\n' && body.back() != '\r') ++lines;
  return lines;
}

TEST_F(EngineTest, AnyTextThroughAnyBufferSizeComesBackWithOnlyTheChangesMade) {
  std::mt19937 random(7);
  const std::string pieces[] = {"OLD", "OL", "D", "x", "\r\n", "\r", "\n", " ", "\x1A", "OLDOLD"};
  for (std::size_t left : {16u, 17u, 40u, 64u, 200u}) {
    for (int round = 0; round < 40; ++round) {
      std::string text;
      int count = static_cast<int>(random() % 60);
      for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
      if (round % 5 == 0) text += std::string(random() % 300, 'y') + "OLD";
      test::WriteBytes("T.TXT", text);
      tui::StartFreshKit();
      tally = RunTally{};
      Search("OLD", "new", true, true);
      // Only a little heap left: the file is read through a buffer of a few bytes.
      ASSERT_NE(platform::HeapAlloc(platform::HeapLargestFree() - left), nullptr);
      Process(".\\T.TXT");
      ASSERT_EQ(test::ReadBytes("T.TXT"), ReplacedByReference(text))
          << "with " << left << " bytes of heap left, from " << ::testing::PrintToString(text);
      EXPECT_TRUE(
          TrimmedRow(Video(), 13).starts_with("│ Line: " + std::to_string(LinesOf(text)) + " "))
          << ::testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace app
