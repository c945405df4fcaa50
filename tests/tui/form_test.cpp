/*
 * Builds a small form in a window, drives its controls with queued keys, and checks the pictures,
 * ending keys and focus numbers that result. Adding a control draws it and gives it the next focus
 * number; running one leaves a key, which NextFocus turns into the next number. Keys are pushed
 * before a control runs, or by steps that the key wait calls when the queue is empty, which is how
 * a test looks at the screen in the middle of a run. A form's records lie on the emulated heap, so
 * a test that builds more than once frees the form in between.
 */
#include "tui/form.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/heap_arena.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "platform/text_layer.h"
#include "support/console.h"
#include "tui/cursor.h"
#include "tui/kit_fixture.h"
#include "tui/screen.h"
#include "tui/screen_picture.h"
#include "tui/window_stack.h"

namespace tui {
namespace {

using screen_picture::AttrAt;
using screen_picture::AttrRows;
using screen_picture::CharAt;
using screen_picture::TextRows;
using Rows = std::vector<std::string>;

using platform::kKeyDown;
using platform::kKeyEnter;
using platform::kKeyEscape;
using platform::kKeyPadDown;
using platform::kKeyPadUp;
using platform::kKeyShiftTab;
using platform::kKeySpace;
using platform::kKeyTab;
using platform::kKeyUp;

constexpr std::uint16_t kKeyX = platform::PrintableKey('x');
constexpr std::uint16_t kKeyA = platform::PrintableKey('a');

void Push(std::initializer_list<std::uint16_t> keys) {
  for (std::uint16_t key : keys) platform::PushKey(key);
}

// A small form in a window: two text fields (focus 1, 2), three check boxes (3 to 5, the second
// set) and two buttons (6, 7).
class FormTest : public KitTest {
 protected:
  // Replaces the base fixture's throwing key wait, so the base set-up has to come first. A wait
  // with no step left still throws.
  void SetUp() override {
    KitTest::SetUp();
    platform::SetStarvedHandler([this] {
      if (steps_.empty()) throw UnexpectedKeyWait();
      // The step leaves the queue before it runs, so a later wait starts the next step and not
      // this one again.
      std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
    });
    OpenWindow(10, 2, 70, 20, 0x1F, 0x1E, 1);
    // The tests that look for a hidden cursor after a control has run depend on it being hidden
    // here.
    HideCursor();
  }
  // The form goes back while its heap still exists, as the base TearDown resets the heap. Tests
  // that free the form themselves clear built_ to prevent a second FreeForm.
  void TearDown() override {
    if (built_) FreeForm(form_);
    KitTest::TearDown();
  }

  // The order of the calls fixes the focus numbers the tests use. Positions are screen
  // coordinates: a text field at 13, 4 has its label on row 4 and its box on row 5, columns 13 to
  // 24, while a check box at x 14 has its label from column 15 and its mark at column 32.
  void Build(const support::CountedString& name = "abc") {
    InitForm(form_, key_);
    AddTextField(form_, 13, 4, 12, "Name:", name);
    AddTextField(form_, 13, 7, 12, "Note:", "");
    AddCheckBox(form_, 14, 10, "First", false);
    AddCheckBox(form_, 14, 11, "Second", true);
    AddCheckBox(form_, 14, 12, "Third", false);
    AddButton(form_, 40, 10, "Yes");
    AddButton(form_, 40, 13, "No");
    built_ = true;
  }

  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }

  Form form_;
  std::uint8_t key_ = 0;
  bool built_ = false;
  std::deque<std::function<void()>> steps_;
};

TEST_F(FormTest, ControlsAreDrawnWhenAddedAndNumberedInTheOrderOfAdding) {
  Build();
  // InitForm leaves Enter in the key, so the first NextFocus goes from focus 0 to control 1.
  EXPECT_EQ(key_, 0x0D);
  EXPECT_EQ(form_.control_count, 7);
  EXPECT_EQ(form_.focus, 0);
  EXPECT_EQ(form_.text_fields[1]->focus_index, 2);
  EXPECT_EQ(form_.check_boxes[0]->focus_index, 3);
  EXPECT_EQ(form_.buttons[1]->focus_index, 7);
  // The caption is stored with a blank at each side, and the drawn button is as wide as that.
  EXPECT_EQ(form_.buttons[0]->caption, " Yes ");

  const std::string blank(40, ' ');
  // Columns 11 to 50 and rows 3 to 14 take in all the controls and some window around them. A
  // button's shadow starts one column to the right and one row down, so "Yes" on row 10 shares row
  // 11 with the second check box.
  EXPECT_EQ(TextRows(Video(), 11, 3, 50, 14),
            (Rows{
                blank,
                "  Name:" + std::string(33, ' '),
                "   abc" + std::string(34, ' '),
                blank,
                "  Note:" + std::string(33, ' '),
                blank,
                blank,
                "    First" + std::string(11, ' ') + "[ ]" + std::string(7, ' ') + " Yes ▄    ",
                "    Second" + std::string(10, ' ') + "[X]" + std::string(8, ' ') + "▀▀▀▀▀    ",
                "    Third" + std::string(11, ' ') + "[ ]" + std::string(17, ' '),
                std::string(30, ' ') + " No ▄     ",
                std::string(31, ' ') + "▀▀▀▀     ",
            }));
  // Two window cells, an end cell, ten cells of text, the other end cell and 26 window cells make
  // the 40 columns. The end cells have their own colour because the overflow markers appear there.
  const std::string box = "WWrggggggggggr" + std::string(26, 'W');
  EXPECT_EQ(AttrRows(Video(), 11, 3, 50, 14),
            (Rows{
                std::string(40, 'W'),
                "WWYYYYY" + std::string(33, 'W'),
                box,
                std::string(40, 'W'),
                "WWYYYYY" + std::string(33, 'W'),
                box,
                std::string(40, 'W'),
                "WWWWYYYYY" + std::string(11, 'W') + "YYY" + std::string(7, 'W') + "gggggkWWWW",
                "WWWWYYYYYY" + std::string(10, 'W') + "YWY" + std::string(8, 'W') + "kkkkkWWWW",
                "WWWWYYYYY" + std::string(11, 'W') + "YYY" + std::string(17, 'W'),
                std::string(30, 'W') + "ggggkWWWWW",
                std::string(31, 'W') + "kkkkWWWWW",
            }));
}

TEST_F(FormTest, ATextFieldShowsWhatFitsAndMarksTheRest) {
  struct Case {
    std::string value;
    std::string box;
  };
  const Case cases[] = {
      {"", "            "},
      {"abcdefghij", " abcdefghij "},  // exactly the room inside the end cells
      {"abcdefghijk", " abcdefghij►"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Takes away the previous round's picture, so that what is compared was drawn by this Build.
    ClearWindow(0x1F);
    Build(support::CountedString(c.value));
    EXPECT_EQ(TextRows(Video(), 13, 5, 24, 5).front(), c.box);
    EXPECT_EQ(AttrRows(Video(), 13, 5, 24, 5).front(), "rggggggggggr");
    // Each round builds into the same form_, so its records go back before the next InitForm.
    FreeForm(form_);
    built_ = false;
  }
}

// The form takes four text fields, five check boxes and two buttons. Build uses two, three and two
// of these, so four more additions fill it at 11 controls.
TEST_F(FormTest, AControlBeyondItsKindsCapacityIsNotAdded) {
  Build();
  AddTextField(form_, 13, 15, 12, "Third:", "");
  AddTextField(form_, 13, 15, 12, "Fourth:", "");
  AddCheckBox(form_, 14, 13, "Fourth", false);
  AddCheckBox(form_, 14, 14, "Fifth", false);
  EXPECT_EQ(form_.control_count, 11);

  // Row 17 is still empty, so a refused control that drew anything would differ from this copy.
  platform::VideoBuffer before = Video();
  AddTextField(form_, 13, 17, 12, "Fifth:", "x");
  AddCheckBox(form_, 14, 17, "Sixth", true);
  AddButton(form_, 40, 17, "Maybe");
  EXPECT_EQ(Video(), before);
  EXPECT_EQ(form_.control_count, 11);
  EXPECT_EQ(form_.text_count, 4);
  EXPECT_EQ(form_.check_count, 5);
  EXPECT_EQ(form_.button_count, 2);
}

TEST_F(FormTest, ARefusedRecordIsNotAddedAndTheNextControlNumbersOn) {
  InitForm(form_, key_);
  // The form is set up without Build, so the flag is set by hand for TearDown to free the records.
  built_ = true;
  // Rounds the record's size up to a multiple of 8, so 44 would become 48. With 8 bytes more left
  // free, the first check box fits and the second does not.
  const std::size_t one_record = (sizeof(FormCheckBox) + 7) / 8 * 8;
  Filler filler = FillHeapLeaving(one_record + 8);
  AddCheckBox(form_, 14, 10, "First", false);
  ASSERT_EQ(form_.control_count, 1);

  platform::VideoBuffer before = Video();
  // The key has to be queued before the allocation fails: the screen waits for one, and an empty
  // queue would throw.
  Push({kKeyX});  // goes on past the out-of-memory screen
  ::testing::internal::CaptureStdout();
  AddCheckBox(form_, 14, 11, "Second", true);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Out of memory"), std::string::npos);
  EXPECT_TRUE(platform::KeyQueueEmpty());
  EXPECT_EQ(Video(), before);
  EXPECT_EQ(form_.control_count, 1);

  // With the filler gone there is room again, and the next check box takes slot 1 and focus number
  // 2. The refused one has used up neither.
  platform::HeapRelease(filler.block, filler.size);
  AddCheckBox(form_, 14, 12, "Third", false);
  EXPECT_EQ(form_.control_count, 2);
  EXPECT_EQ(form_.check_count, 2);
  EXPECT_EQ(form_.check_boxes[1]->label, "Third");
  EXPECT_EQ(form_.check_boxes[1]->focus_index, 2);
}

TEST_F(FormTest, FreeFormGivesEveryRecordBack) {
  // Taken after the window is open, so the difference is the form's own records.
  std::size_t free_before = platform::HeapTotalFree();
  Build();
  EXPECT_LT(platform::HeapTotalFree(), free_before);
  FreeForm(form_);
  built_ = false;
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
  EXPECT_EQ(form_.text_fields[0], nullptr);
  EXPECT_EQ(form_.check_boxes[2], nullptr);
  EXPECT_EQ(form_.buttons[1], nullptr);
}

// Enter (0Dh) and Tab (09h) go on by one and wrap from 7 to 1; Shift-Tab (0Fh) goes back and wraps
// from 1 to 7; Esc (1Bh) gives 0. Other codes leave the focus alone, which lets a control say
// "stay here" by returning 00h or 20h.
TEST_F(FormTest, NextFocusTurnsTheKeyIntoTheNextControl) {
  Build();
  struct Case {
    std::uint8_t focus;
    std::uint8_t key;
    std::uint8_t next;
  };
  const Case cases[] = {
      {0, 0x0D, 1}, {1, 0x09, 2}, {3, 0x0D, 4}, {7, 0x09, 1}, {7, 0x0D, 1}, {2, 0x0F, 1},
      {1, 0x0F, 7}, {4, 0x1B, 0}, {4, 0x0C, 4}, {4, 0x00, 4}, {4, 0x20, 4},
  };
  for (const Case& c : cases) {
    form_.focus = c.focus;
    EXPECT_EQ(NextFocus(form_, c.key), c.next) << int(c.focus) << " " << int(c.key);
    EXPECT_EQ(form_.focus, c.next);
  }
}

// RunCheckBox moves the form's focus itself, and the key it leaves completes the move. Tab on box
// 2 must first put the focus on the last box, 5, for NextFocus to reach 6; Shift-Tab puts it on 3,
// so that the step back gives 2. The arrows set the new box's number and leave 00h. Enter toggles
// and leaves 20h instead of 0Dh, which would have moved the focus on.
TEST_F(FormTest, CheckBoxKeys) {
  struct Case {
    const char* name;
    std::uint8_t index;
    std::initializer_list<std::uint16_t> keys;
    std::uint8_t key;
    bool marked;
    std::uint8_t next_focus;
  };
  // Box i has focus number i + 2; box 2 starts set.
  const Case cases[] = {
      {"Tab leaves after the group", 2, {kKeyTab}, 0x09, true, 6},
      {"Shift-Tab leaves before it", 2, {kKeyShiftTab}, 0x0F, true, 2},
      {"Up on the first goes to the last", 1, {kKeyUp}, 0x00, false, 5},
      {"Down on the last goes to the first", 3, {kKeyDown}, 0x00, false, 3},
      {"Up", 2, {kKeyUp}, 0x00, true, 3},
      {"Down", 2, {kKeyDown}, 0x00, true, 5},
      {"Enter toggles and stays", 1, {kKeyEnter}, 0x20, true, 3},
      {"Space toggles and stays", 2, {kKeySpace}, 0x20, false, 4},
      {"Esc", 2, {kKeyEscape}, 0x1B, true, 0},
      {"the pad's arrows and letters do nothing",
       1,
       {kKeyPadUp, kKeyPadDown, kKeyA, kKeyEscape},
       0x1B,
       false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    // RunCheckBox is given the box's index but works on the focus too, so both must name the same
    // control.
    form_.focus = static_cast<std::uint8_t>(c.index + 2);
    Push(c.keys);
    EXPECT_EQ(RunCheckBox(form_, c.index, key_), c.marked);
    EXPECT_TRUE(platform::KeyQueueEmpty());
    EXPECT_EQ(key_, c.key);
    EXPECT_EQ(form_.check_boxes[c.index - 1]->marked, c.marked);
    // The boxes lie on rows 10 to 12, so box i is on row 9 + i. A set mark differs from a clear
    // one in colour as well as in character.
    EXPECT_EQ(CharAt(Video(), 32, 9 + c.index), c.marked ? 'X' : ' ');
    EXPECT_EQ(AttrAt(Video(), 32, 9 + c.index), c.marked ? 0x1F : 0x1E);
    EXPECT_EQ(NextFocus(form_, key_), c.next_focus);
    FreeForm(form_);
    built_ = false;
  }
}

TEST_F(FormTest, ACheckBoxShowsTheCursorOnItsMarkWhileItRuns) {
  Build();
  // Focus number 4 is check box 2.
  form_.focus = 4;
  Then([&] {
    EXPECT_TRUE(CursorVisible());
    EXPECT_EQ(platform::HardwareCursorCell().column, 32);
    EXPECT_EQ(platform::HardwareCursorCell().row, 11);
    // These are the colours of the box at rest: what shows the focus is the cursor on the mark.
    EXPECT_EQ(AttrRows(Video(), 15, 11, 33, 11).front(), "YYYYYY" + std::string(10, 'W') + "YWY");
    Push({kKeyTab});
  });
  RunCheckBox(form_, 2, key_);
  EXPECT_FALSE(CursorVisible());
}

// RunButton sets the flag on Enter and otherwise leaves it alone; it does not clear it. A caller
// therefore starts with the flag false.
TEST_F(FormTest, ButtonKeys) {
  struct Case {
    const char* name;
    std::initializer_list<std::uint16_t> keys;
    bool pressed_before;
    std::uint8_t key;
    bool pressed;
  };
  const Case cases[] = {
      {"Enter presses", {kKeyEnter}, false, 0x0D, true},
      {"Space and letters do nothing", {kKeySpace, kKeyA, kKeyTab}, false, 0x09, false},
      {"Shift-Tab", {kKeyShiftTab}, false, 0x0F, false},
      {"Esc", {kKeyEscape}, false, 0x1B, false},
      {"a pressed flag stays set", {kKeyTab}, true, 0x09, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build();
    bool pressed = c.pressed_before;
    Push(c.keys);
    RunButton(form_, 1, pressed, key_);
    EXPECT_TRUE(platform::KeyQueueEmpty());
    EXPECT_EQ(key_, c.key);
    EXPECT_EQ(pressed, c.pressed);
    // Whatever key ended it, the button is back in its colours without the focus.
    EXPECT_EQ(AttrRows(Video(), 41, 10, 46, 10).front(), "gggggk");
    FreeForm(form_);
    built_ = false;
  }
}

TEST_F(FormTest, AButtonWithTheFocusIsRedOnGreyAndTheCursorStaysHidden) {
  Build();
  Then([&] {
    // With the focus the characters and the shadow stay the same; the face alone changes from g to
    // r.
    EXPECT_EQ(TextRows(Video(), 41, 13, 45, 14), (Rows{" No ▄", " ▀▀▀▀"}));
    EXPECT_EQ(AttrRows(Video(), 41, 13, 45, 14), (Rows{"rrrrk", "Wkkkk"}));
    EXPECT_FALSE(CursorVisible());
    Push({kKeyEnter});
  });
  bool pressed = false;
  RunButton(form_, 2, pressed, key_);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(AttrRows(Video(), 41, 13, 45, 13).front(), "ggggk");
}

// The third argument is what gets edited, whatever the form holds: "xyz" replaces "abc" here. The
// result is both returned and stored in the field's record.
TEST_F(FormTest, EditFieldEditsTheCallersValueAndKeepsTheResult) {
  Build("abc");
  Push({kKeyA, kKeyTab});
  EXPECT_EQ(EditField(form_, 1, "xyz", key_), "xyza");
  EXPECT_EQ(key_, 0x09);
  EXPECT_EQ(form_.text_fields[0]->value, "xyza");
  EXPECT_EQ(TextRows(Video(), 13, 5, 24, 5).front(), " xyza       ");
  EXPECT_FALSE(CursorVisible());  // hidden before, hidden again

  // Esc gives an empty result and stores it, so the passed "note" does not survive in the record
  // either.
  Push({kKeyEscape});
  EXPECT_EQ(EditField(form_, 2, "note", key_), "");
  EXPECT_EQ(key_, 0x1B);
  EXPECT_EQ(form_.text_fields[1]->value, "");
}

// Ten characters fill the box at rest, but the editor needs a cell for the cursor after the text.
// It shows the last nine, b to j, from column 14, with the cursor in the tenth cell, column 23.
TEST_F(FormTest, EnteringAFullFieldScrollsItWithTheMarkerInTheEndCell) {
  Build("abcdefghij");
  EXPECT_EQ(TextRows(Video(), 13, 5, 24, 5).front(), " abcdefghij ");
  Then([&] {
    EXPECT_EQ(TextRows(Video(), 13, 5, 24, 5).front(), "◄bcdefghij  ");
    EXPECT_EQ(platform::HardwareCursorCell().column, 23);
    Push({kKeyEnter});
  });
  EXPECT_EQ(EditField(form_, 1, form_.text_fields[0]->value, key_), "abcdefghij");
  // Nothing redraws the box: it keeps the editor's picture, and its end cells their colour.
  EXPECT_EQ(TextRows(Video(), 13, 5, 24, 5).front(), "◄bcdefghij  ");
  EXPECT_EQ(AttrRows(Video(), 13, 5, 24, 5).front(), "rggggggggggr");
}

// In a UTF-8 terminal a field holding UTF-8 shows a character a cell, a wide one in two, and
// scrolls by whole characters, its markers in the end cells.
TEST_F(FormTest, AFieldHoldingUtf8ShowsAndScrollsInCells) {
  platform::Utf8Text() = true;
  auto shown = [] {
    return screen_picture::ShownRows(Video(), platform::TextLayerOf(platform::kColourSegment), 13,
                                     5, 24, 5)
        .front();
  };
  // Ten wide characters need twenty cells, twice the room inside the end cells.
  Build("日本語のテキストです");
  // Ten cells inside the end cells: five wide characters, and the rest marked.
  EXPECT_EQ(shown(), " 日本語のテ►");
  Then([&] {
    // The end in view in at most nine cells, the cursor's in the ninth; a fifth wide character
    // would not fit.
    EXPECT_EQ(shown(), "◄ストです   ");
    // Four wide characters fill columns 14 to 21, which puts the cursor in 22.
    EXPECT_EQ(platform::HardwareCursorCell().column, 22);
    Push({platform::kKeyHome});
  });
  Then([&] {
    EXPECT_EQ(shown(), " 日本語のテ►");
    EXPECT_EQ(platform::HardwareCursorCell().column, 14);
    Push({platform::ByteKey(0xC3), platform::ByteKey(0xA9), kKeyEnter});  // é typed at the start
  });
  EXPECT_EQ(EditField(form_, 1, form_.text_fields[0]->value, key_), "é日本語のテキストです");
  // The new character takes one cell and four wide ones take eight. The cell left over is too
  // narrow for another wide character and stays blank before the marker.
  EXPECT_EQ(shown(), " é日本語の ►");
  EXPECT_EQ(AttrRows(Video(), 13, 5, 24, 5).front(), "rggggggggggr");
}

// The loop of the form's one caller, over this form: the focus numbers met, in order.
std::vector<int> RunForm(Form& form, std::uint8_t key, bool (&pressed)[2]) {
  std::vector<int> visited;
  // Esc has to end the loop here, since one more NextFocus would give 0 and there is no control 0.
  do {
    std::uint8_t n = NextFocus(form, key);
    visited.push_back(n);
    // Turns a focus number into an index within its kind: 4 is check box 2, and 7 is button 2 with
    // its flag in pressed[1].
    if (n <= 2) {
      EditField(form, n, form.text_fields[n - 1]->value, key);
    } else if (n <= 5) {
      RunCheckBox(form, static_cast<std::uint8_t>(n - 2), key);
    } else {
      RunButton(form, static_cast<std::uint8_t>(n - 5), pressed[n - 6], key);
    }
  } while (key != 0x1B && !pressed[0] && !pressed[1]);
  return visited;
}

TEST_F(FormTest, TheKeysMoveTheFocusAcrossFieldsCheckBoxesAndButtons) {
  Build();
  // A number is recorded for each run of a control, not for each key. Pad Down and the Space on
  // the first button are ignored within a run and add nothing, while the third box appears three
  // times in a row: on arrival and after each of its two toggles.
  Push({kKeyEnter,    kKeyTab,                               // field 1, field 2
        kKeyPadDown,  kKeyDown,     kKeyDown,     kKeyDown,  // the boxes, wrapping
        kKeyUp,       kKeySpace,    kKeyEnter,    kKeyTab,   // back to the last, toggled twice, out
        kKeySpace,    kKeyTab,      kKeyTab,                 // the buttons, and round to field 1
        kKeyShiftTab, kKeyShiftTab, kKeyShiftTab,            // back: buttons, into the boxes
        kKeyShiftTab, kKeyShiftTab, kKeyShiftTab,            // out of the boxes, field 1, round
        kKeyEnter});
  bool pressed[2] = {false, false};
  EXPECT_EQ(RunForm(form_, key_, pressed),
            (std::vector<int>{1, 2, 3, 4, 5, 3, 5, 5, 5, 6, 7, 1, 7, 6, 5, 2, 1, 7}));
  EXPECT_FALSE(pressed[0]);
  EXPECT_TRUE(pressed[1]);
  EXPECT_FALSE(form_.check_boxes[0]->marked);
  EXPECT_TRUE(form_.check_boxes[1]->marked);
  // Space set the box and Enter cleared it again.
  EXPECT_FALSE(form_.check_boxes[2]->marked);
}

TEST_F(FormTest, EscInAnyKindOfControlEndsTheLoop) {
  struct Case {
    std::initializer_list<std::uint16_t> keys;
    std::vector<int> visited;
  };
  const Case cases[] = {
      {{kKeyEscape}, {1}},
      {{kKeyTab, kKeyTab, kKeyEscape}, {1, 2, 3}},
      {{kKeyTab, kKeyTab, kKeyTab, kKeyEscape}, {1, 2, 3, 6}},
  };
  for (const Case& c : cases) {
    Build();
    Push(c.keys);
    bool pressed[2] = {false, false};
    // Enter is passed in to start at control 1. Tab in the first check box skips the other two, so
    // the last case visits 3 and then 6.
    EXPECT_EQ(RunForm(form_, 0x0D, pressed), c.visited);
    EXPECT_EQ(NextFocus(form_, 0x1B), 0);
    EXPECT_TRUE(platform::KeyQueueEmpty());
    EXPECT_FALSE(pressed[0] || pressed[1]);
    FreeForm(form_);
    built_ = false;
  }
}

}  // namespace
}  // namespace tui
