#include "tui/line_editor.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "platform/text_layer.h"
#include "support/console.h"
#include "tui/cursor.h"
#include "tui/kit_fixture.h"
#include "tui/screen.h"
#include "tui/screen_picture.h"

namespace tui {
namespace {

using screen_picture::AttrRows;
using screen_picture::TextRows;

using platform::kKeyBackspace;
using platform::kKeyCtrlL;
using platform::kKeyDelete;
using platform::kKeyEnd;
using platform::kKeyEnter;
using platform::kKeyEscape;
using platform::kKeyHome;
using platform::kKeyInsert;
using platform::kKeyLeft;
using platform::kKeyRight;
using platform::kKeyShiftTab;
using platform::kKeyTab;

// The insert and overwrite shapes for a colour mode. The monochrome test has its own values.
constexpr platform::CursorShape kUnderline{0x06, 0x07};
constexpr platform::CursorShape kTall{0x02, 0x08};

// A letter key as the keyboard gives it: scan code high, character low. The editor sees only
// the character.
std::uint16_t Letter(char ch) { return platform::PrintableKey(ch); }

// The field lies on row 5 from column 11, ten cells wide; its marker cells are columns 10 and
// 21, which the caller colours 74h.
class LineEditorTest : public KitTest {
 protected:
  static constexpr int kX = 11;
  static constexpr int kY = 5;
  static constexpr int kWidth = 10;

  void SetUp() override {
    KitTest::SetUp();
    // A colour other than the field's 70h lets the tests see that the editor leaves the marker
    // cells' attributes alone.
    PutAttr(kX - 1, kY, 0x74);
    PutAttr(kX + kWidth, kY, 0x74);
    // Each time the editor finds no key, the next step runs: it may look at the screen and
    // push keys. With no step left, the wait fails the test.
    platform::SetStarvedHandler([this] {
      if (steps_.empty()) throw UnexpectedKeyWait();
      // Taken off the queue before it runs, so the next wait finds the following step.
      std::function<void()> step = std::move(steps_.front());
      steps_.pop_front();
      step();
    });
  }

  static void Push(std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t key : keys) platform::PushKey(key);
  }
  static void Type(std::string_view text) {
    for (char ch : text) platform::PushKey(Letter(ch));
  }
  void Then(std::function<void()> step) { steps_.push_back(std::move(step)); }

  // Keys and steps must be set up before this call, because it returns when an ending key has been
  // read. The code of that key is left in exit_key_.
  support::CountedString Edit(std::string_view text) {
    return EditLine(kX, kY, kWidth, 0x70, support::CountedString(text), exit_key_);
  }

  // The field with its two marker cells.
  static std::string Field() { return TextRows(Video(), kX - 1, kY, kX + kWidth, kY).front(); }
  // In these rows g is the field's 70h and r the marker cells' 74h.
  static std::string FieldAttrs() { return AttrRows(Video(), kX - 1, kY, kX + kWidth, kY).front(); }
  // The cursor's cell in the field, 1 for its first cell.
  static int CursorCell() {
    // The row is checked with each reading, so a cursor on another line cannot pass for a right
    // column.
    EXPECT_EQ(platform::HardwareCursorCell().row, kY);
    return platform::HardwareCursorCell().column - kX + 1;
  }

  using Keys = std::vector<std::uint16_t>;
  static void PushAll(const Keys& keys) {
    for (std::uint16_t key : keys) platform::PushKey(key);
  }

  // One step of a key script: its keys are pressed, then the field with its marker cells shows
  // picture and the cursor stands in the field's cell cursor (neither is looked at where the
  // step gives no picture).
  struct Step {
    Keys keys;
    std::string picture{};
    int cursor = 0;
  };
  // A key script: the edit opens on text (the cursor after it), takes the steps in turn and
  // ends with Enter, which gives result; insert_mode_after is the mode the edit leaves behind
  // for the next one.
  struct Script {
    const char* name;
    std::string text;
    std::vector<Step> steps;
    std::string result;
    bool insert_mode_after = true;
  };

  // The field as the test reads it.
  virtual std::string Picture() const { return Field(); }

  // Runs the script on a fresh kit, with the text mode (UTF-8 or not) as it is now.
  void Run(const Script& script) {
    SCOPED_TRACE(script.name);
    const bool utf8 = platform::Utf8Text();
    StartFreshKit();
    platform::Utf8Text() = utf8;
    PutAttr(kX - 1, kY, 0x74);
    PutAttr(kX + kWidth, kY, 0x74);
    steps_.clear();
    const std::size_t count = script.steps.size();
    PushAll(count > 0 ? script.steps.front().keys : Keys{kKeyEnter});
    for (std::size_t i = 0; i < count; ++i) {
      Then([this, &script, i, count] {
        const Step& step = script.steps[i];
        if (!step.picture.empty()) {
          EXPECT_EQ(Picture(), step.picture) << "after step " << i + 1;
          EXPECT_EQ(CursorCell(), step.cursor) << "after step " << i + 1;
        }
        PushAll(i + 1 < count ? script.steps[i + 1].keys : Keys{kKeyEnter});
      });
    }
    EXPECT_EQ(Edit(script.text), script.result);
    EXPECT_EQ(exit_key_, kEditEnter);
    EXPECT_EQ(InsertMode(), script.insert_mode_after);
    EXPECT_TRUE(steps_.empty()) << "the edit ended before every step was looked at";
    steps_.clear();
  }

  std::uint8_t exit_key_ = 0;
  std::deque<std::function<void()>> steps_;
};

// Letters as the keyboard gives them.
std::vector<std::uint16_t> Typed(std::string_view text) {
  std::vector<std::uint16_t> keys;
  for (char ch : text) keys.push_back(Letter(ch));
  return keys;
}

// UTF-8 text as the keyboard queues it with UTF-8 text on: one key a byte, scan code 0.
std::vector<std::uint16_t> Utf8(std::string_view text) {
  std::vector<std::uint16_t> keys;
  for (char ch : text) keys.push_back(static_cast<std::uint8_t>(ch));
  return keys;
}

std::vector<std::uint16_t> operator+(std::vector<std::uint16_t> keys,
                                     const std::vector<std::uint16_t>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

std::vector<std::uint16_t> Repeated(std::uint16_t key, int count) {
  return std::vector<std::uint16_t>(static_cast<std::size_t>(count), key);
}

const std::string kFifteen = "abcdefghijklmno";

// The cursor needs a cell of its own after the text, so a text as long as the field already
// scrolls. With fifteen characters the nine from g to o fill cells 1 to 9, and the cursor stands
// in cell 10.
TEST_F(LineEditorTest, OpensWithTheCursorAfterTheTextAndTheEndInView) {
  struct Case {
    std::string text;
    std::string field;
    int cursor;
  };
  const Case cases[] = {
      {"", "            ", 1},
      {"abc", " abc        ", 4},
      {"abcdefghi", " abcdefghi  ", 10},  // one short of the width: not scrolled
      // As long as the field or longer: the last width - 1 characters and the cursor after
      // them in the last cell.
      {"abcdefghij", "◄bcdefghij  ", 10},
      {kFifteen, "◄ghijklmno  ", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Stored now and run inside Edit, after the opening picture is drawn and before a key is read.
    Then([&] {
      EXPECT_EQ(Field(), c.field);
      EXPECT_EQ(CursorCell(), c.cursor);
      Push({kKeyEnter});
    });
    EXPECT_EQ(Edit(c.text), c.text);
    EXPECT_EQ(exit_key_, kEditEnter);
    EXPECT_EQ(FieldAttrs(), "r" + std::string(kWidth, 'g') + "r");
    EXPECT_EQ(support::CurrentAttr(), 0x70);
  }
}

TEST_F(LineEditorTest, EndingKeysAndWhatTheyReturn) {
  struct Case {
    std::uint16_t key;
    std::uint8_t exit_key;
    std::string result;
  };
  const Case cases[] = {
      {kKeyEnter, kEditEnter, "abcx"},
      {kKeyTab, kEditTab, "abcx"},
      {kKeyShiftTab, kEditShiftTab, "abcx"},
      {kKeyCtrlL, kEditCtrlL, "abcx"},
      {kKeyEscape, kEditEsc, ""},  // whatever the text was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // The cursor opens after the text, so the letter is appended to "abc" in each case, including
    // the one that Esc then throws away.
    Type("x");
    Push({c.key});
    EXPECT_EQ(Edit("abc"), c.result);
    EXPECT_EQ(exit_key_, c.exit_key);
    EXPECT_EQ(Field(), " abcx       ");  // the field keeps the last picture, Esc or not
    EXPECT_TRUE(platform::KeyQueueEmpty());
  }
}

// The keys' rules as scripts of keys and the field after them.
TEST_F(LineEditorTest, KeyScripts) {
  const std::string full(255, 'a');
  const Script scripts[] = {
      {"keys that do not apply are ignored",
       "abc",
       {{{platform::CtrlKey('A'), platform::kKeyCtrlEnter,
          // A control character that ends no edit, under Esc's scan code.
          platform::KeyWord(platform::KeyScan(kKeyEscape),
                            platform::KeyCharacter(platform::kKeyCtrlBackslash)),
          platform::kKeyF1, platform::kKeyPageUp, platform::kKeyPadUp,
          // Extended keys whose scan codes equal the ending codes must not end the edit.
          platform::KeyWord(kEditEsc, 0), platform::KeyWord(kEditEnter, 0),
          platform::KeyWord(kEditTab, 0), platform::KeyWord(kEditCtrlL, 0)},
         " abc        ",
         4}},
       "abc"},
      // alpha and u umlaut, typed with Alt and the pad
      {"the characters above ASCII are typed",
       "",
       {{{platform::ByteKey(0xE0), platform::ByteKey(0x81)}}},
       "\xE0\x81"},
      {"typing in the last cell scrolls the text under the cursor",
       "abcdefgh",
       {{Typed("i"), " abcdefghi  ", 10}, {Typed("jk"), "◄cdefghijk  ", 10}},
       "abcdefghijk"},
      {"Backspace in a scrolled field keeps the cursor's cell until the start is in view",
       kFifteen,
       {{{kKeyBackspace}, "◄fghijklmn  ", 10},
        {Repeated(kKeyBackspace, 5), " abcdefghi  ", 10},
        {{kKeyBackspace}, " abcdefgh   ", 9}},
       "abcdefgh"},
      // The cursor on "m", "l" removed.
      {"Backspace inside a scrolled text stays on its character",
       kFifteen,
       {{{kKeyLeft, kKeyLeft, kKeyLeft, kKeyBackspace}, "◄fghijkmno  ", 7}},
       "abcdefghijkmno"},
      {"Del and Backspace blank the cells they empty, and the marker goes",
       "abcdefghijk",
       {{{kKeyHome}, " abcdefghij►", 1},
        {{kKeyDelete}, " bcdefghijk ", 1},
        {{kKeyDelete, kKeyEnd, kKeyBackspace}, " cdefghij   ", 9}},
       "cdefghij"},
      {"Home, Left and Right scroll at the edges of the field",
       kFifteen,
       {{{kKeyHome, kKeyLeft}, " abcdefghij►", 1},
        {Repeated(kKeyRight, 10), "◄bcdefghijk►", 10},
        {Repeated(kKeyLeft, 9), "◄bcdefghijk►", 1},
        {{kKeyLeft}, " abcdefghij►", 1},
        {{kKeyEnd, kKeyRight}, "◄ghijklmno  ", 10}},
       kFifteen},
      {"overwrite replaces inside and appends at the end",
       "abcd",
       {{Keys{kKeyInsert, kKeyHome} + Typed("xy") + Keys{kKeyEnd} + Typed("ef")}},
       "xycdef",
       false},
      // The 256th character is refused.
      {"insert, one place left",
       std::string(254, 'a'),
       {{Typed("xy")}},
       std::string(254, 'a') + "x"},
      {"insert at the end", full, {{Typed("x")}}, full},
      {"insert inside", full, {{{kKeyHome, Letter('x')}}}, full},
      {"overwrite at the end", full, {{{kKeyInsert, Letter('x')}}}, full, false},
      {"overwrite inside", full, {{{kKeyInsert, kKeyHome, Letter('x')}}}, full, false},
      {"after a full text Right and Del do nothing",
       std::string(250, 'a') + "vwxyz",
       {{{kKeyHome, kKeyEnd, kKeyRight, kKeyDelete}, "◄aaaavwxyz  ", 10}},
       std::string(250, 'a') + "vwxyz"},
      // Outside UTF-8 every byte is a character, as before.
      {"Backspace takes one byte of what would be a UTF-8 character",
       "",
       {{{platform::ByteKey(0xC3), platform::ByteKey(0xA9), kKeyBackspace}}},
       "\xC3"},
  };
  for (const Script& script : scripts) Run(script);
}

TEST_F(LineEditorTest, InsChangesTheCursorAndTheModeButDoesNotRedraw) {
  Then([&] {
    // The mark stands in the cell of b and would be painted over if Ins redrew the field.
    PutChar(kX + 1, kY, '#');  // a cell the editor would draw over
    Push({kKeyInsert});
  });
  Then([&] {
    EXPECT_EQ(Field(), " a#c        ");
    EXPECT_FALSE(InsertMode());
    Push({kKeyEnter});
  });
  EXPECT_EQ(Edit("abc"), "abc");
}

TEST_F(LineEditorTest, TheCursorShowsTheModeTypingWillUse) {
  // Insert mode: the underline cursor from the start; Ins makes it tall and typing overwrite.
  Then([&] {
    EXPECT_EQ(GetCursorShape(), kUnderline);
    EXPECT_TRUE(CursorVisible());
    Push({kKeyInsert});
  });
  Then([&] {
    EXPECT_EQ(GetCursorShape(), kTall);
    Push({kKeyEnter});
  });
  Edit("abc");
  EXPECT_FALSE(InsertMode());
  EXPECT_EQ(GetCursorShape(), kTall);  // visible at entry: left as the edit left it

  // The next edit starts in overwrite mode and shows it; one Ins goes back to insert.
  Then([&] {
    EXPECT_EQ(GetCursorShape(), kTall);
    // The x replaces a while overwrite is still on. Ins comes after it, so the y in the next step
    // is inserted and gives "xybc".
    Push({kKeyHome, Letter('x'), kKeyInsert});
  });
  Then([&] {
    EXPECT_EQ(GetCursorShape(), kUnderline);
    EXPECT_TRUE(InsertMode());
    Push({Letter('y'), kKeyEnter});
  });
  EXPECT_EQ(Edit("abc"), "xybc");
}

TEST_F(LineEditorTest, TheCursorShowsTheModeOnAMonochromeAdapterToo) {
  platform::VideoModeByte() = platform::kMonoVideoMode;
  // Run after the mode byte is changed, so that the screen layer starts in the monochrome mode.
  InitScreen();
  // The first edit is there to leave overwrite mode behind, so the second has to open with the
  // tall shape.
  Push({kKeyInsert, kKeyEnter});
  Edit("");
  Then([&] {
    EXPECT_EQ(GetCursorShape(), (platform::CursorShape{0x02, 0x0B}));
    Push({kKeyInsert});
  });
  Then([&] {
    EXPECT_EQ(GetCursorShape(), (platform::CursorShape{0x0A, 0x0B}));
    Push({kKeyEnter});
  });
  Edit("");
}

TEST_F(LineEditorTest, AHiddenCursorIsHiddenAgainAndTheTextWindowComesBack) {
  support::SetTextWindow(5, 3, 60, 20);
  support::CurrentAttr() = 0x1F;
  HideCursor();
  Then([&] {
    EXPECT_TRUE(CursorVisible());
    // The rectangle counts from 0 while SetTextWindow counts from 1. Left 10 and right 19 are
    // therefore columns 11 to 20, the field without its marker cells.
    EXPECT_EQ(support::CurrentTextWindow().left, kX - 1);
    EXPECT_EQ(support::CurrentTextWindow().right, kX + kWidth - 2);
    // Ins changes the shape during the edit, and the cursor must be hidden at the end all the
    // same.
    Push({kKeyInsert, kKeyEnter});
  });
  Edit("abc");
  EXPECT_FALSE(CursorVisible());
  EXPECT_EQ(GetCursorShape().start & platform::kCursorHiddenBit, platform::kCursorHiddenBit);
  support::TextWindowRect window = support::CurrentTextWindow();
  EXPECT_EQ(window.left, 4);
  EXPECT_EQ(window.top, 2);
  EXPECT_EQ(window.right, 59);
  EXPECT_EQ(window.bottom, 19);
  // The window is put back, but the current attribute stays at the field's colour.
  EXPECT_EQ(support::CurrentAttr(), 0x70);
}

TEST_F(LineEditorTest, TheFieldIsClearedAndOnlyItsCellsAndMarkersAreWritten) {
  // A patterned screen makes a stray write show up anywhere, which a blank one would not.
  screen_picture::FillWithPattern(Video());
  platform::VideoBuffer before = Video();
  Push({kKeyEnter});
  Edit(kFifteen);
  for (int y = 1; y <= platform::kScreenRows; ++y) {
    for (int x = 1; x <= platform::kScreenColumns; ++x) {
      bool field = y == kY && x >= kX && x < kX + kWidth;
      bool marker = y == kY && (x == kX - 1 || x == kX + kWidth);
      // Marker cells may get a new character but must keep their attribute, so they are left out
      // of the second check and not of this one.
      if (!field) {
        EXPECT_EQ(screen_picture::AttrAt(Video(), x, y), screen_picture::AttrAt(before, x, y));
      }
      if (!field && !marker) {
        EXPECT_EQ(screen_picture::CharAt(Video(), x, y), screen_picture::CharAt(before, x, y));
      }
    }
  }
  EXPECT_EQ(TextRows(Video(), kX - 1, kY, kX + kWidth, kY).front(), "◄ghijklmno  ");
  EXPECT_EQ(AttrRows(Video(), kX, kY, kX + kWidth - 1, kY).front(), std::string(kWidth, 'g'));
}

// The actions against a plain model of a text and a cursor, with the invariants checked after
// every step, for narrow and wide fields and texts up to the limit.
TEST(LineEditorActions, KeepTheInvariantsAndMatchAPlainTextModel) {
  // A fixed seed gives the same steps on each run, so a failure can be repeated.
  std::mt19937 random(20240611);
  for (std::uint8_t width : {2, 3, 10, 33}) {
    for (int round = 0; round < 40; ++round) {
      EditState state;
      state.width = width;
      // Lengths run from 0 to 255, so both the empty and the full text can come up.
      std::string model(random() % 256, 'q');
      for (std::size_t i = 0; i < model.size(); ++i) model[i] = char('a' + random() % 26);
      state.count = static_cast<std::uint8_t>(model.size());
      // Text starts at index 1 of the buffer, and positions count from 1 in the same way.
      std::copy(model.begin(), model.end(), state.buf.begin() + 1);
      // Sets the position, first character and column to fit the text just copied in; the checks
      // below hold from here on.
      EditEnd(state);
      std::size_t cursor = model.size();

      for (int step = 0; step < 600; ++step) {
        int action = static_cast<int>(random() % 9);
        char ch = char('A' + random() % 26);
        switch (action) {
          case 0:
          case 1: {
            bool insert = action == 0;
            bool typed = EditType(state, static_cast<std::uint8_t>(ch), insert);
            // The limit applies to both modes, so a full text refuses an overwrite too.
            EXPECT_EQ(typed, model.size() < 255);
            // A refused character must change nothing, so the model stays as it is and the checks
            // below still apply.
            if (!typed) break;
            // Overwriting at the end of the text has no character to replace and appends like an
            // insert.
            if (insert || cursor == model.size()) {
              model.insert(cursor, 1, ch);
            } else {
              model[cursor] = ch;
            }
            ++cursor;
            break;
          }
          case 2:
            EditBackspace(state);
            if (cursor > 0) model.erase(--cursor, 1);
            break;
          case 3:
            EditDelete(state);
            if (cursor < model.size()) model.erase(cursor, 1);
            break;
          case 4:
          case 5:
            EditLeft(state);
            if (cursor > 0) --cursor;
            break;
          case 6:
          case 7:
            EditRight(state);
            if (cursor < model.size()) ++cursor;
            break;
          default:
            if (random() % 2 == 0) {
              EditHome(state);
              cursor = 0;
            } else {
              EditEnd(state);
              cursor = model.size();
            }
            break;
        }
        ASSERT_EQ(state.count, model.size());
        ASSERT_EQ(std::string(state.buf.begin() + 1, state.buf.begin() + 1 + state.count), model);
        // Bytes behind the text must be 0, so a removal has to clear the places it frees and not
        // just lower the count.
        for (std::size_t i = state.count + 1; i < state.buf.size(); ++i) ASSERT_EQ(state.buf[i], 0);
        ASSERT_EQ(state.pos, static_cast<int>(cursor) + 1);
        // Ties the cursor's place in the text to its cell: with the view starting at character 7
        // and the cursor in cell 10, the position is 16, just after a text of fifteen.
        ASSERT_EQ(state.pos, state.first + state.col - 1);
        ASSERT_GE(state.col, 1);
        // The cursor stays inside the field, also at width 2, where there is one cell for text and
        // one for the cursor after it.
        ASSERT_LE(state.col, state.width);
        ASSERT_GE(state.pos, 1);
        ASSERT_LE(state.pos, state.count + 1);
      }
    }
  }
}

// With UTF-8 text on, the keyboard queues a typed character as one key a byte (scan code 0).
class Utf8LineEditorTest : public LineEditorTest {
 protected:
  void SetUp() override {
    LineEditorTest::SetUp();
    platform::Utf8Text() = true;
  }
  // The field and its marker cells as the terminal shows them.
  std::string Picture() const override {
    return screen_picture::ShownRows(Video(), platform::TextLayerOf(platform::kColourSegment),
                                     kX - 1, kY, kX + kWidth, kY)
        .front();
  }
};

// The keys over UTF-8 text act on whole characters; the field as the terminal shows it.
TEST_F(Utf8LineEditorTest, KeyScripts) {
  const Script scripts[] = {
      {"typed beyond ASCII", "", {{Utf8("é") + Utf8("日"), " é日        ", 4}}, "é日"},
      {"a wide character takes two cells", "", {{Utf8("日本語"), " 日本語     ", 7}}, "日本語"},
      {"Left steps over a character", "café", {{{kKeyLeft}, " café       ", 4}}, "café"},
      {"Backspace takes a whole character", "café", {{{kKeyBackspace}, " caf        ", 4}}, "caf"},
      {"Del takes a whole wide character",
       "日本語",
       {{{kKeyHome, kKeyRight, kKeyDelete}, " 日語       ", 3}},
       "日語"},
      {"insert between characters",
       "日語",
       {{Keys{kKeyLeft} + Utf8("本"), " 日本語     ", 5}},
       "日本語"},
      {"overwrite replaces a character whatever its length",
       "日本語",
       {{Keys{kKeyInsert, kKeyHome} + Utf8("x") + Utf8("é"), " xé語       ", 3}},
       "xé語",
       false},
      {"the end of a long text: the last cells in view, no half character",
       "日本語日本語",
       {{{}, "◄語日本語   ", 9}},
       "日本語日本語"},
      {"Home: the start in view, the wide character that does not fit is left out",
       "日本語日本語",
       {{{kKeyHome}, " 日本語日本►", 1}},
       "日本語日本語"},
      {"Right in the last cells scrolls by whole characters",
       "a日本語日本語",
       {{Keys{kKeyHome} + Repeated(kKeyRight, 5), "◄日本語日本►", 9}},
       "a日本語日本語"},
      {"Backspace in a scrolled field keeps the cursor's cell as near as it can",
       "abc日本語日本",
       {{{kKeyBackspace}, "◄日本語日   ", 9}},
       "abc日本語日"},
      {"a combining mark is a character of its own cell",
       "",
       {{Utf8("e") + Utf8("\xCC\x81"), " e \xCC\x81         ", 3}},
       "e\xCC\x81"},
      // "é" is two bytes: refused; "b" is one: the 255th.
      {"the limit holds in bytes and never splits a character",
       std::string(254, 'a'),
       {{Utf8("é") + Utf8("日") + Utf8("b") + Utf8("c")}},
       std::string(254, 'a') + "b"},
      // The key that cuts a character short is a key of its own: it ends the edit as itself,
      // and an extended key (the arrows) is dropped whole, its scan code with it.
      {"Enter after a character cut short ends the edit as Enter",
       "a",
       {{{platform::ByteKey(0xE6)}}},
       "a"},
      {"an arrow after a character cut short is dropped whole",
       "a",
       {{{platform::ByteKey(0xC3), kKeyLeft}, " a          ", 2}},
       "a"},
      // A stray continuation byte, a character cut short by a letter, and bytes that never begin
      // one; the letter still counts.
      {"bytes that begin no character are dropped",
       "a",
       {{{platform::ByteKey(0xA9), platform::ByteKey(0xC3), Letter('x'), platform::ByteKey(0xFF),
          platform::ByteKey(0xC0), platform::ByteKey(0xE6), platform::ByteKey(0x97)}}},
       "ax"},
  };
  for (const Script& script : scripts) Run(script);
}

// The actions over UTF-8 text against a plain model of characters and a cursor.
TEST(LineEditorActions, OverUtf8KeepTheInvariantsAndMatchAModelOfCharacters) {
  // There is no fixture here, so the test resets the emulated PC itself before turning UTF-8 on.
  platform::ResetPc();
  platform::Utf8Text() = true;
  // The characters take 1, 2, 3, 2, 4 and 1 bytes. The third and fifth are two cells wide, so a
  // mix-up of bytes, characters and cells shows up soon.
  const std::vector<std::string> alphabet = {"a", "é", "日", "\xCC\x81", "\xF0\x9F\x98\x80", "Z"};
  auto width = [](const std::string& ch) { return ch == "日" || ch == "\xF0\x9F\x98\x80" ? 2 : 1; };
  std::mt19937 random(7);
  for (std::uint8_t field_width : {2, 3, 10, 33}) {
    for (int round = 0; round < 30; ++round) {
      EditState state;
      state.width = field_width;
      std::vector<std::string> model;
      std::size_t cursor = 0;
      // Brings the empty state to a valid starting position.
      EditEnd(state);
      auto bytes = [&] {
        std::string text;
        for (const std::string& ch : model) text += ch;
        return text;
      };
      for (int step = 0; step < 400; ++step) {
        const std::string& ch = alphabet[random() % alphabet.size()];
        switch (random() % 8) {
          case 0:
          case 1: {
            bool insert = random() % 2 == 0;
            // The bytes an overwrite gives back before the new character is stored; 0 for an
            // insert or at the end of the text.
            std::size_t taken = !insert && cursor < model.size() ? model[cursor].size() : 0;
            // Replacing a two-byte character by a three-byte one in 254 bytes gives 255 and fits.
            // In a text that is already 255 bytes long nothing is accepted, even if the
            // replacement were shorter.
            bool fits = state.count < 255 && bytes().size() - taken + ch.size() <= 255;
            ASSERT_EQ(EditTypeText(state, ch, insert), fits);
            if (!fits) break;
            if (taken > 0) model.erase(model.begin() + static_cast<std::ptrdiff_t>(cursor));
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(cursor), ch);
            ++cursor;
            break;
          }
          case 2:
            EditBackspace(state);
            // One step removes a whole character from the model, however many bytes the editor has
            // to close up.
            if (cursor > 0) model.erase(model.begin() + static_cast<std::ptrdiff_t>(--cursor));
            break;
          case 3:
            EditDelete(state);
            if (cursor < model.size())
              model.erase(model.begin() + static_cast<std::ptrdiff_t>(cursor));
            break;
          case 4:
            EditLeft(state);
            if (cursor > 0) --cursor;
            break;
          case 5:
            EditRight(state);
            if (cursor < model.size()) ++cursor;
            break;
          case 6:
            EditHome(state);
            cursor = 0;
            break;
          default:
            EditEnd(state);
            cursor = model.size();
            break;
        }
        const std::string text = bytes();
        ASSERT_EQ(std::string(state.buf.begin() + 1, state.buf.begin() + 1 + state.count), text);
        for (std::size_t i = state.count + 1; i < state.buf.size(); ++i) ASSERT_EQ(state.buf[i], 0);
        // Walks the model up to the cursor, with at as the byte position where each character
        // starts. It ends on the position the state should have.
        std::size_t at = 1;
        int cells_before = 0;  // from first to the cursor
        // The view may begin at the start of a character but not between its bytes, where half a
        // character would be drawn.
        bool first_on_a_start = state.first == 1;
        for (std::size_t k = 0; k < cursor; ++k) {
          if (static_cast<int>(at) == state.first) first_on_a_start = true;
          if (static_cast<int>(at) >= state.first) cells_before += width(model[k]);
          at += model[k].size();
        }
        // The loop tests the starts before the cursor; the view may also begin at the cursor
        // itself.
        if (static_cast<int>(at) == state.first) first_on_a_start = true;
        ASSERT_EQ(state.pos, static_cast<int>(at));
        ASSERT_TRUE(first_on_a_start);
        ASSERT_LE(state.first, state.pos);
        // The column counts cells, not bytes or characters: behind two wide characters in view the
        // cursor is in column 5.
        ASSERT_EQ(state.col, cells_before + 1);
        // The character under the cursor has to be in view as a whole, so its width counts; after
        // the text the cursor needs one cell. In a field two cells wide, a wide character can
        // therefore be under the cursor in column 1 and not in column 2.
        int cursor_width = cursor < model.size() ? width(model[cursor]) : 1;
        ASSERT_LE(state.col - 1 + cursor_width, std::max<int>(state.width, cursor_width));
      }
    }
  }
}

}  // namespace
}  // namespace tui
