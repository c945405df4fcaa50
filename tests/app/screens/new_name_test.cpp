/*
 * Drives AskNewName with scripted keys over a real scratch directory, then checks the outcome, the
 * files and the screen. Keys pushed before Ask() are read first; when the queue runs dry, the
 * starved handler runs the next step added by Then(), which can look at the open dialog and push
 * more keys. The fixture's window stands for the status window beneath, and its picture, taken at
 * the end of SetUp, is what the screen must return to.
 */
#include "app/screens/new_name.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run/run_settings.h"
#include "platform/host_file.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "platform/test_dir.h"
#include "tui/cursor.h"
#include "tui/kit_fixture.h"
#include "tui/screen_picture.h"
#include "tui/window_stack.h"

namespace app {
namespace {

using screen_picture::AttrRows;
using screen_picture::Picture;
using screen_picture::TextRows;

using platform::kKeyEnter;
using platform::kKeyEscape;

// Must match what the dialog writes to the letter, line end included, since Ask() counts dialogs
// by finding it in standard output.
const std::string kLabelLine = "  New Name:\n";

// A run's status window with the changed text waiting in the temporary file, in a scratch
// directory that is the current directory.
class NewNameTest : public tui::KitTest {
 protected:
  // The scratch directory becomes the current one so that the bare names given to AskNewName and
  // StatPath are found there.
  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(dir_.ok());
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    previous_ = previous;
    std::free(previous);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    test::WriteBytes(dir_ / TempFileName, "changed text\r\n");
    ASSERT_EQ(chmod((dir_ / TempFileName).c_str(), 0644), 0);
    test::WriteBytes(dir_ / "ORIGINAL.TXT", "original text\r\n");
    ASSERT_EQ(platform::StatPath("ORIGINAL.TXT", original_), 0);

    // A wait with no step left throws, so a dialog asked once too often fails the test instead of
    // hanging it. The step is taken off the queue before it runs, so it may add further steps
    // itself.
    platform::SetStarvedHandler([this] {
      if (steps_.empty()) throw tui::UnexpectedKeyWait();
      std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
    });
    // Over a pattern rather than a blank screen, a cell the dialog failed to restore shows up in
    // the comparison.
    screen_picture::FillWithPattern(Video());
    tui::OpenWindow(1, 10, 80, 21, 0x1F, 0x1E, 1);
    tui::HideCursor();
    // Taken after the window is open and the cursor hidden, so it holds the state every dialog has
    // to leave behind.
    before_ = Video();
  }
  // Leaves the scratch directory first, so that it is no longer the current one when dir_ is
  // destroyed after this.
  void TearDown() override {
    (void)chdir(previous_.c_str());
    tui::CloseWindow();
    KitTest::TearDown();
  }

  static void Type(std::string_view text) {
    for (char ch : text) platform::PushKey(platform::PrintableKey(ch));
  }
  // Only queues the keys; several answers queued in a row go to successive dialogs.
  static void Answer(std::string_view name) {
    Type(name);
    platform::PushKey(kKeyEnter);
  }
  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }

  // Runs the dialog; the label it writes through the console also reaches standard output
  // while no display shows the screen, and is counted there.
  NewNameOutcome Ask() {
    // Counts in its destructor, so dialogs_ is right only once Ask() has returned. The destructor
    // also ends the capture when the starved handler throws.
    struct LabelCount {
      explicit LabelCount(int& count) : count_(count) { ::testing::internal::CaptureStdout(); }
      ~LabelCount() {
        std::string out = ::testing::internal::GetCapturedStdout();
        for (std::size_t at; (at = out.find(kLabelLine)) != std::string::npos;) {
          out.erase(at, kLabelLine.size());
          ++count_;
        }
        std::fputs(out.c_str(), stdout);  // anything else, such as a failure in a step
      }
      // Refers to dialogs_ itself, so the count adds up over several calls of Ask() in one test.
      int& count_;
    } counting(dialogs_);
    return AskNewName(TempFileName, original_);
  }

  // Depth 1 is the status window alone; an empty key queue shows that the dialogs used up every
  // key they were given.
  void ExpectScreenAsBefore() {
    EXPECT_EQ(Video(), before_);
    EXPECT_EQ(tui::WindowDepth(), 1);
    EXPECT_FALSE(tui::CursorVisible());
    EXPECT_TRUE(platform::KeyQueueEmpty());
  }
  void ExpectChangedTextStillWaiting() {
    EXPECT_EQ(test::ReadBytes(dir_ / TempFileName), "changed text\r\n");
  }

  test::ScratchDir dir_;
  platform::FileInfo original_;  // the file the changed text was made from
  std::string previous_;
  platform::VideoBuffer before_{};
  std::deque<std::function<void()>> steps_;
  int dialogs_ = 0;
};

TEST_F(NewNameTest, TheDialogAsksInAWindowOfItsOwnAndEscDropsTheChange) {
  Then([&] {
    EXPECT_EQ(TextRows(Video(), 40, 18, 74, 21), Picture(R"(
┌─────────────────────────────────┐|
│  New Name:                      │|
│                                 │|
└─────────────────────────────────┘|
)"));
    EXPECT_EQ(AttrRows(Video(), 40, 18, 74, 21), Picture(R"(
YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY|
YWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWY|
YWWggggggggggggggggggggggggWWWWWWWY|
YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY|
)"));
    EXPECT_TRUE(tui::CursorVisible());
    // The window's left edge is column 40 and the grey field begins three cells on, at 43, in the
    // third row from 18.
    EXPECT_EQ(platform::HardwareCursorCell().column, 43);
    EXPECT_EQ(platform::HardwareCursorCell().row, 20);
    Type("dropped.txt");
    platform::PushKey(kKeyEscape);
  });
  NewNameOutcome outcome = Ask();
  EXPECT_FALSE(outcome.kept);
  // Error 0 with nothing kept means that the user gave the change up, not that a rename failed.
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(dialogs_, 1);
  ExpectScreenAsBefore();
  ExpectChangedTextStillWaiting();
  EXPECT_FALSE(test::Exists(dir_ / "dropped.txt"));
}

TEST_F(NewNameTest, AnEmptyNameDropsTheChange) {
  platform::PushKey(kKeyEnter);
  NewNameOutcome outcome = Ask();
  EXPECT_FALSE(outcome.kept);
  EXPECT_EQ(outcome.error, 0);
  ExpectScreenAsBefore();
  ExpectChangedTextStillWaiting();
}

// The first dialog uses up the queued answer, so the step runs while the second one waits.
TEST_F(NewNameTest, AnExistingNameAsksAgainWithAnEmptyFieldThenANewNameKeepsTheText) {
  test::WriteBytes(dir_ / "taken.txt", "someone else's\n");
  Answer("taken.txt");
  Then([&] {
    EXPECT_EQ(tui::WindowDepth(), 2);  // open again, over the status window
    // One cell more than the field on either side, all blank: the name refused before is not
    // offered again.
    EXPECT_EQ(TextRows(Video(), 42, 20, 67, 20).front(), std::string(26, ' '));
    EXPECT_EQ(platform::HardwareCursorCell().column, 43);
    Answer("kept.txt");
  });
  NewNameOutcome outcome = Ask();
  EXPECT_TRUE(outcome.kept);
  EXPECT_EQ(outcome.new_name, "kept.txt");
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(dialogs_, 2);
  ExpectScreenAsBefore();
  EXPECT_EQ(test::ReadBytes(dir_ / "kept.txt"), "changed text\r\n");
  EXPECT_EQ(test::ReadBytes(dir_ / "taken.txt"), "someone else's\n");
  EXPECT_FALSE(test::Exists(dir_ / TempFileName));
}

TEST_F(NewNameTest, ANameWithADirectoryMovesTheTextThere) {
  ASSERT_EQ(mkdir((dir_ / "out").c_str(), 0755), 0);
  // The backslash separates directories in a typed name; the host file is out/new.txt.
  Answer("out\\new.txt");
  NewNameOutcome outcome = Ask();
  EXPECT_TRUE(outcome.kept);
  EXPECT_EQ(test::ReadBytes(dir_ / "out/new.txt"), "changed text\r\n");
  EXPECT_FALSE(test::Exists(dir_ / TempFileName));
}

// In each case the first dialog gets the refused name and the second gets Esc, hence two dialogs.
TEST_F(NewNameTest, ARefusedRenameAsksAgainInsteadOfPassingForDone) {
  struct Case {
    const char* name;
    std::string refused;
    int error;
  };
  ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0755), 0);
  const Case cases[] = {
      {"into a missing directory", "missing\\x.txt", ENOENT},
      // A subdirectory does not count as an existing file, and is never replaced.
      {"a subdirectory's name", "sub", EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ask() adds to the count, so without this the second case would see 4.
    dialogs_ = 0;
    Answer(c.refused);
    platform::PushKey(kKeyEscape);
    NewNameOutcome outcome = Ask();
    EXPECT_FALSE(outcome.kept);
    // Esc after a refusal still reports the last refused name and its error, unlike Esc in a first
    // dialog, which reports 0.
    EXPECT_EQ(outcome.new_name, c.refused);
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(dialogs_, 2);
    ExpectScreenAsBefore();
    ExpectChangedTextStillWaiting();
  }
}

TEST_F(NewNameTest, AfterARefusedRenameAnotherNameKeepsTheText) {
  Answer("missing\\x.txt");
  Answer("fine.txt");
  NewNameOutcome outcome = Ask();
  EXPECT_TRUE(outcome.kept);
  EXPECT_EQ(outcome.new_name, "fine.txt");
  // The ENOENT of the first answer must not linger once a later name succeeds.
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(test::ReadBytes(dir_ / "fine.txt"), "changed text\r\n");
}

// The temporary file is 0666 each time, so the result must come from the original. Mode 0755 shows
// that it is not merely narrowed: 0755 and 0666 have only 0644 in common, yet 0755 is expected.
TEST_F(NewNameTest, TheKeptTextBearsTheOriginalsModeNeverAWiderOne) {
  for (mode_t mode : {0600, 0640, 0604, 0755}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod("ORIGINAL.TXT", mode), 0);
    // AskNewName is handed this record, so it has to be read again after each chmod.
    ASSERT_EQ(platform::StatPath("ORIGINAL.TXT", original_), 0);
    // The round before moved the temporary file away, so it is written anew.
    test::WriteBytes(dir_ / TempFileName, "changed text\r\n");
    ASSERT_EQ(chmod((dir_ / TempFileName).c_str(), 0666), 0);
    // The mode prints in decimal, 0600 as kept384.txt; it only has to differ each round, as a name
    // already there would be asked for again.
    const std::string name = "kept" + std::to_string(mode) + ".txt";
    Answer(name);
    ASSERT_TRUE(Ask().kept);
    struct stat st;
    ASSERT_EQ(stat((dir_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(NewNameTest, AUsersFileUnderACaseVariantOfTheTemporaryNameIsNeverTaken) {
  // From here the text exists only under the lower-case spelling, which must give ENOENT and stay
  // where it is.
  ASSERT_EQ(rename((dir_ / TempFileName).c_str(), (dir_ / "zarn.$$$").c_str()), 0);
  NewNameOutcome outcome = Ask();  // no key is pushed: a wait would fail the test
  EXPECT_FALSE(outcome.kept);
  EXPECT_EQ(outcome.error, ENOENT);
  EXPECT_EQ(test::ReadBytes(dir_ / "zarn.$$$"), "changed text\r\n");
}

TEST_F(NewNameTest, WithoutTheTemporaryFileNothingIsAsked) {
  ASSERT_EQ(unlink((dir_ / TempFileName).c_str()), 0);
  NewNameOutcome outcome = Ask();  // no key is pushed: a wait would fail the test
  EXPECT_FALSE(outcome.kept);
  EXPECT_EQ(outcome.error, ENOENT);
  // The missing file is noticed before any window opens.
  EXPECT_EQ(dialogs_, 0);
  ExpectScreenAsBefore();
}

}  // namespace
}  // namespace app
