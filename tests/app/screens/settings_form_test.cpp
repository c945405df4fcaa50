#include "app/screens/settings_form.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/run/run_settings.h"
#include "app/screens/version.h"
#include "platform/heap_arena.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "tui/cursor.h"
#include "tui/form.h"
#include "tui/kit_fixture.h"
#include "tui/screen_picture.h"
#include "tui/window_stack.h"

namespace app {
namespace {

using screen_picture::AttrRows;
using screen_picture::Picture;
using screen_picture::TextRows;
using Rows = std::vector<std::string>;

using platform::kKeyBackspace;
using platform::kKeyDown;
using platform::kKeyEnter;
using platform::kKeyEscape;
using platform::kKeyShiftTab;
using platform::kKeySpace;
using platform::kKeyTab;

constexpr std::uint16_t kKeyX = platform::PrintableKey('x');

class SettingsFormTest : public tui::KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    platform::SetStarvedHandler([this] {
      if (steps_.empty()) throw tui::UnexpectedKeyWait();
      std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
    });
    tui::HideCursor();  // as the program calls the form
  }
  void TearDown() override { KitTest::TearDown(); }

  static void Push(std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t key : keys) platform::PushKey(key);
  }
  static void Type(std::string_view text) {
    for (char ch : text) platform::PushKey(platform::PrintableKey(ch));
  }
  // Tab from a text field to the next control, n times.
  static void Tabs(int n) {
    for (int i = 0; i < n; ++i) platform::PushKey(kKeyTab);
  }
  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }

  // The text of a field's box (its end cells included), columns 23 to 57 of row y.
  static std::string Box(int y) { return TextRows(Video(), 23, y, 57, y).front(); }

  std::deque<std::function<void()>> steps_;
  RunSettings settings;
};

TEST_F(SettingsFormTest, OpensWithTheSettingsShownAndTheFocusInSearchFor) {
  settings.replacement_text = "new";
  settings.directory_list = std::string(30, 'd') + "wxyz";  // 34: one more than the box shows
  settings.file_spec_list = "*.TXT";
  settings.exact_case = 1;
  settings.automatic = 1;

  Rows text;
  Rows attrs;
  Then([&] {
    text = TextRows(Video(), 20, 4, 62, 23);
    attrs = AttrRows(Video(), 20, 4, 62, 23);
    EXPECT_TRUE(tui::CursorVisible());
    EXPECT_EQ(platform::HardwareCursorCell().column, 24);
    EXPECT_EQ(platform::HardwareCursorCell().row, 7);
    Push({kKeyEscape});
  });
  platform::VideoBuffer before = Video();
  EXPECT_FALSE(SettingsForm(settings));

  // The title shows the version where the picture says VERS.
  Rows shown = Picture(R"(
┌───────────────────────────────────────┐  |
│                            Zarn vVERS │  |
│  Search for:                          │  |
│                                       │  |
│  Replace with:                        │  |
│   new                                 │  |
│  Directories:                         │  |
│   ddddddddddddddddddddddddddddddwxy►  │  |
│  File Specs:                          │  |
│   *.TXT                               │  |
│                                       │  |
│  ┌─────────────────────┐              │  |
│  │ Exact Case      [X] │              │  |
│  │ Whole Words     [ ] │     Okay  ▄  │  |
│  │ Subdirectories  [ ] │    ▀▀▀▀▀▀▀▀  │  |
│  │ Automatic       [X] │    Cancel ▄  │  |
│  │ Summary Report  [ ] │    ▀▀▀▀▀▀▀▀  │  |
│  └─────────────────────┘              │  |
└───────────────────────────────────────┘  |
                                           |
)");
  shown[1].replace(shown[1].find("VERS"), 4, kVersionText);
  EXPECT_EQ(text, shown);
  // W bright white, Y yellow, C light cyan on blue; g black, r red on grey; k black on blue;
  // s the shadow; . the screen beneath.
  EXPECT_EQ(attrs, Picture(R"(
YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYY..|
YWWWWWWWWWWWWWWWWWWWWWWWWWWWWCCCCCCCCCCWYss|
YWWYYYYYYYYYYYWWWWWWWWWWWWWWWWWWWWWWWWWWYss|
YWWrgggggggggggggggggggggggggggggggggrWWYss|
YWWYYYYYYYYYYYYYWWWWWWWWWWWWWWWWWWWWWWWWYss|
YWWrgggggggggggggggggggggggggggggggggrWWYss|
YWWYYYYYYYYYYYYWWWWWWWWWWWWWWWWWWWWWWWWWYss|
YWWrgggggggggggggggggggggggggggggggggrWWYss|
YWWYYYYYYYYYYYWWWWWWWWWWWWWWWWWWWWWWWWWWYss|
YWWrgggggggggggggggggggggggggggggggggrWWYss|
YWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWYss|
YWWYYYYYYYYYYYYYYYYYYYYYYYWWWWWWWWWWWWWWYss|
YWWYWYYYYYYYYYYWWWWWWYWYWYWWWWWWWWWWWWWWYss|
YWWYWYYYYYYYYYYYWWWWWYYYWYWWWggggggggkWWYss|
YWWYWYYYYYYYYYYYYYYWWYYYWYWWWWkkkkkkkkWWYss|
YWWYWYYYYYYYYYWWWWWWWYWYWYWWWggggggggkWWYss|
YWWYWYYYYYYYYYYYYYYWWYYYWYWWWWkkkkkkkkWWYss|
YWWYYYYYYYYYYYYYYYYYYYYYYYWWWWWWWWWWWWWWYss|
YYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYss|
..sssssssssssssssssssssssssssssssssssssssss|
)"));

  // Closed again: the screen as it was, no window, the cursor hidden.
  EXPECT_EQ(Video(), before);
  EXPECT_EQ(tui::WindowDepth(), 0);
  EXPECT_FALSE(tui::CursorVisible());
}

TEST_F(SettingsFormTest, OkayWithASearchTextGoesOnWithTheValuesAsShown) {
  settings.directory_list = "C:\\DOCS";
  Type("old");
  Push({kKeyTab});
  Type("new");
  Push({kKeyTab, kKeyTab, kKeyTab,                // File Specs: unchanged
        kKeyDown, kKeySpace,                      // Whole Words set
        kKeyDown, kKeyDown, kKeyDown, kKeyEnter,  // Summary Report set
        kKeyTab, kKeyEnter});                     // Okay
  std::size_t free_before = platform::HeapTotalFree();
  EXPECT_TRUE(SettingsForm(settings));
  EXPECT_TRUE(platform::KeyQueueEmpty());

  EXPECT_EQ(settings.search_text, "old");
  EXPECT_EQ(settings.replacement_text, "new");
  EXPECT_EQ(settings.directory_list, "C:\\DOCS");
  EXPECT_EQ(settings.file_spec_list, "*.*");
  EXPECT_EQ(settings.exact_case, 0);
  EXPECT_EQ(settings.whole_words, 1);
  EXPECT_EQ(settings.subdirectories, 0);
  EXPECT_EQ(settings.automatic, 0);
  EXPECT_EQ(settings.summary_report, 1);
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
  EXPECT_EQ(tui::WindowDepth(), 0);
}

TEST_F(SettingsFormTest, OkayWithoutASearchTextOrFileSpecsDoesNotGoOn) {
  // From Search for: Tab five times reaches " Okay ".
  Tabs(5);
  Push({kKeyEnter});
  EXPECT_FALSE(SettingsForm(settings));

  settings = RunSettings{};
  Type("old");
  Tabs(3);
  Push({kKeyBackspace, kKeyBackspace, kKeyBackspace});  // File Specs emptied
  Tabs(2);
  Push({kKeyEnter});
  EXPECT_FALSE(SettingsForm(settings));
  EXPECT_EQ(settings.search_text, "old");
  EXPECT_EQ(settings.file_spec_list, "");
}

TEST_F(SettingsFormTest, CancelAndEscEndTheFormAndKeepTheValuesAsLastLeft) {
  struct Case {
    const char* name;
    std::function<void()> keys;
    std::string replacement;
    std::uint8_t automatic;
  };
  const Case cases[] = {
      {"Cancel",
       [] {
         Type("old");
         Tabs(4);
         Push({kKeyDown, kKeyDown, kKeyDown, kKeySpace, kKeyTab, kKeyTab, kKeyEnter});
       },
       "xyz", 1},
      {"Shift-Tab round to Cancel",
       [] {
         Push({kKeyShiftTab, kKeyEnter});
       },
       "xyz", 0},
      {"Esc in Replace with: stores the empty text",
       [] {
         Type("old");
         Push({kKeyTab});
         Type("abc");
         Push({kKeyEscape});
       },
       "", 0},
      {"Esc on a check box keeps the flag toggled before",
       [] {
         Tabs(4);
         Push({kKeyDown, kKeyDown, kKeyDown, kKeyEnter, kKeyEscape});
       },
       "xyz", 1},
      {"Esc on a button",
       [] {
         Push({kKeyShiftTab, kKeyShiftTab, kKeyEscape});
       },
       "xyz", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = RunSettings{};
    settings.replacement_text = "xyz";
    c.keys();
    EXPECT_FALSE(SettingsForm(settings));
    EXPECT_TRUE(platform::KeyQueueEmpty());
    EXPECT_EQ(settings.replacement_text, c.replacement);
    EXPECT_EQ(settings.automatic, c.automatic);
    EXPECT_EQ(tui::WindowDepth(), 0);
  }
}

TEST_F(SettingsFormTest, CtrlLStaysInTheFieldAndEnterMovesOn) {
  Type("ab");
  Push({platform::kKeyCtrlL});  // the same field again
  Type("c");
  Push({kKeyEnter});  // to Replace with:
  Type("d");
  Push({kKeyEscape});
  EXPECT_FALSE(SettingsForm(settings));
  EXPECT_EQ(settings.search_text, "abc");
  EXPECT_EQ(settings.replacement_text, "");
}

TEST_F(SettingsFormTest, ValuesOfThirtyThreeAndThirtyFourCharacters) {
  const std::string thirty_three = "abcdefghijklmnopqrstuvwxyz0123456";
  const std::string thirty_four = thirty_three + "7";
  settings.search_text = thirty_three;
  settings.replacement_text = thirty_four;
  settings.directory_list = thirty_three;
  settings.file_spec_list = thirty_four;

  Then([&] {
    // The field being edited scrolls by one so that the cursor can stand after the text.
    EXPECT_EQ(Box(7), "◄" + thirty_three.substr(1) + "  ");
    EXPECT_EQ(platform::HardwareCursorCell().column, 56);
    EXPECT_EQ(Box(9), " " + thirty_three + "►");
    EXPECT_EQ(Box(11), " " + thirty_three + " ");
    EXPECT_EQ(Box(13), " " + thirty_three + "►");
    Push({kKeyTab});
  });
  Then([&] {
    EXPECT_EQ(Box(7), "◄" + thirty_three.substr(1) + "  ");  // left as the editor left it
    EXPECT_EQ(Box(9), "◄" + thirty_four.substr(2) + "  ");
    Push({kKeyEscape});
  });
  EXPECT_FALSE(SettingsForm(settings));
  EXPECT_EQ(settings.search_text, thirty_three);
}

TEST_F(SettingsFormTest, AControlThatCannotBeAddedEndsTheFormAtOnce) {
  // What the window takes, measured by opening it once.
  std::size_t free_before = platform::HeapLargestFree();
  tui::OpenShadowWindow(20, 4, 60, 22, 0x1F, 0x1E, 1);
  std::size_t window_bytes = free_before - platform::HeapLargestFree();
  tui::CloseWindow();
  ASSERT_EQ(platform::HeapLargestFree(), free_before);

  // Room for the window and one text field: the second text field is refused.
  const std::size_t one_field = (sizeof(tui::FormTextField) + 7) / 8 * 8;
  Filler filler = FillHeapLeaving(window_bytes + one_field + 8);
  std::size_t total_before = platform::HeapTotalFree();
  int screens = 0;
  // Each out-of-memory screen is answered with a key that goes on without the block; a form
  // that ran on regardless would ask for more keys, and fails the test.
  platform::SetStarvedHandler([&] {
    if (++screens > 10) throw tui::UnexpectedKeyWait();
    platform::PushKey(kKeyX);
  });
  settings.search_text = "old";
  platform::VideoBuffer before = Video();

  {
    // The out-of-memory screen's lines also go to standard output while no display shows them.
    struct QuietStdout {
      QuietStdout() { ::testing::internal::CaptureStdout(); }
      ~QuietStdout() { ::testing::internal::GetCapturedStdout(); }
    } quiet;
    EXPECT_FALSE(SettingsForm(settings));
  }

  EXPECT_EQ(screens, 10);  // one for each control after the first
  EXPECT_EQ(Video(), before);
  EXPECT_EQ(tui::WindowDepth(), 0);
  EXPECT_EQ(platform::HeapTotalFree(), total_before);
  EXPECT_EQ(settings.search_text, "old");
  platform::HeapRelease(filler.block, filler.size);
}

}  // namespace
}  // namespace app
