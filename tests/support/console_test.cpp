/*
 * Checks that console output lands in the emulated PC's video memory, confined to a text window.
 * The fixture resets the machine and the console before each test, because window, attribute,
 * cursor and video mode are global state that would otherwise carry over. Tests set up that state,
 * write text, and read characters, attributes and cursor back. Window corners are passed counted
 * from 1 but come back from CurrentTextWindow counted from 0, while cursor positions count from 1
 * inside the window.
 */
#include "support/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc_state.h"
#include "tui/screen_picture.h"

namespace support {
namespace {

using screen_picture::AttrRows;
using screen_picture::TextRows;
using Rows = std::vector<std::string>;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetPc();
    ResetConsole();
  }

  static platform::VideoBuffer& Video() { return platform::ActiveVideoMemory(); }

  // Output that also goes to standard output (no display runs in tests) is kept out of the log.
  template <typename Write>
  static std::string Captured(Write write) {
    ::testing::internal::CaptureStdout();
    // The flush after this call pushes text still held by stdio into the capture before it is read
    // back.
    write();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(ConsoleTest, StartsAtTheFullScreenIn07) {
  TextWindowRect window = CurrentTextWindow();
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
  EXPECT_EQ(window.right, 79);
  EXPECT_EQ(window.bottom, 24);
  EXPECT_EQ(CurrentAttr(), 0x07);
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(ConsoleTest, TextWindowOutsideTheScreenIsIgnored) {
  SetTextWindow(10, 5, 20, 8);
  const int bad[][4] = {{0, 5, 20, 8},   {10, 0, 20, 8}, {10, 5, 81, 8},
                        {10, 5, 20, 26}, {21, 5, 20, 8}, {10, 9, 20, 8}};
  // Each set breaks one rule: left or top of 0, right past 80, bottom past 25, left beyond right,
  // top beyond bottom. The valid window set first must survive them all, so 10, 5, 20, 8 reads
  // back as 9, 4, 19, 7.
  for (const auto& corners : bad) SetTextWindow(corners[0], corners[1], corners[2], corners[3]);
  TextWindowRect window = CurrentTextWindow();
  EXPECT_EQ(window.left, 9);
  EXPECT_EQ(window.top, 4);
  EXPECT_EQ(window.right, 19);
  EXPECT_EQ(window.bottom, 7);
}

TEST_F(ConsoleTest, CursorIsTheHardwareCursorRelativeToTheWindow) {
  SetTextWindow(21, 5, 60, 20);
  EXPECT_EQ(platform::HardwareCursorCell().column, 21);  // homed by the new window
  EXPECT_EQ(platform::HardwareCursorCell().row, 5);
  // Column 3 of a window starting at 21 is screen column 21 + 3 - 1 = 23, and row 2 is 5 + 2 - 1 =
  // 6. The window is 40 wide and 16 high, so 41 and 17 below are the first positions past it.
  MoveCursor(3, 2);
  EXPECT_EQ(platform::HardwareCursorCell().column, 23);
  EXPECT_EQ(platform::HardwareCursorCell().row, 6);
  EXPECT_EQ(CursorX(), 3);
  EXPECT_EQ(CursorY(), 2);
  MoveCursor(41, 1);  // outside the window: ignored
  MoveCursor(1, 17);
  MoveCursor(0, 1);
  EXPECT_EQ(CursorX(), 3);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, ClearTextWindowBlanksOnlyTheWindow) {
  screen_picture::FillWithPattern(Video());
  SetTextWindow(3, 2, 5, 3);
  CurrentAttr() = 0x1F;
  MoveCursor(3, 2);
  ClearTextWindow();
  EXPECT_EQ(TextRows(Video(), 3, 2, 5, 3), (Rows{"   ", "   "}));
  EXPECT_EQ(AttrRows(Video(), 3, 2, 5, 3), (Rows{"WWW", "WWW"}));
  // The pattern cells directly left, right, above and below the window must not have been blanked.
  EXPECT_NE(screen_picture::CharAt(Video(), 2, 2), ' ');
  EXPECT_NE(screen_picture::CharAt(Video(), 6, 2), ' ');
  EXPECT_NE(screen_picture::CharAt(Video(), 3, 1), ' ');
  EXPECT_NE(screen_picture::CharAt(Video(), 3, 4), ' ');
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(ConsoleTest, TextWrapsInsideTheWindow) {
  SetTextWindow(11, 3, 15, 5);
  CurrentAttr() = 0x4F;
  ClearTextWindow();
  // The window is five columns wide, so "abcde" fills its first row and "fgh" goes on the second,
  // leaving the cursor at 4, 2.
  Captured([] { WriteText("abcdefgh"); });
  EXPECT_EQ(TextRows(Video(), 10, 2, 16, 6),
            (Rows{"       ", " abcde ", " fgh   ", "       ", "       "}));
  EXPECT_EQ(AttrRows(Video(), 10, 2, 16, 6),
            (Rows{".......", ".RRRRR.", ".RRRRR.", ".RRRRR.", "......."}));
  EXPECT_EQ(CursorX(), 4);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, LinesScrollTheWindowUpAtItsBottom) {
  screen_picture::FillWithPattern(Video());
  // A copy, not a reference, so it keeps the screen as it was before the window is drawn.
  platform::VideoBuffer before = Video();
  SetTextWindow(11, 3, 15, 5);
  CurrentAttr() = 0x70;
  ClearTextWindow();
  Captured([] {
    WriteLine("one");
    WriteLine("two");
    // Filling the last cell scrolls "one" away, then the line break scrolls "two" away, which
    // leaves "three" on the top row. The blank rows keep the 0x70 they were scrolled in with.
    WriteLine("three");  // exactly the width: wraps, then the line break scrolls
    CurrentAttr() = 0x1F;
    WriteText("four");
  });
  EXPECT_EQ(TextRows(Video(), 11, 3, 15, 5), (Rows{"three", "     ", "four "}));
  EXPECT_EQ(AttrRows(Video(), 11, 3, 15, 5), (Rows{"ggggg", "ggggg", "WWWWg"}));
  EXPECT_EQ(CursorX(), 5);
  EXPECT_EQ(CursorY(), 3);
  // Nothing outside the window moved.
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      if (x >= 11 && x <= 15 && y >= 3 && y <= 5) continue;
      ASSERT_EQ(screen_picture::CharAt(Video(), x, y), screen_picture::CharAt(before, x, y));
      ASSERT_EQ(screen_picture::AttrAt(Video(), x, y), screen_picture::AttrAt(before, x, y));
    }
  }
}

TEST_F(ConsoleTest, WritingTheLastCellOfTheWindowScrollsIt) {
  SetTextWindow(1, 24, 80, 25);
  Captured([] {
    WriteLine("top");
    // The x's fill row 25 to its last cell, which scrolls them to row 24 at once and pushes "top"
    // out, without waiting for another character.
    WriteText(std::string(80, 'x'));
  });
  EXPECT_EQ(screen_picture::TrimmedRow(Video(), 24), std::string(80, 'x'));
  EXPECT_EQ(screen_picture::TrimmedRow(Video(), 25), "");
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, ControlBytesAreStoredAsCharacters) {
  Captured([] { WriteText("a\nb"); });
  // The line feed takes a cell like a letter does, so three bytes move the cursor to column 4 on
  // the same row.
  EXPECT_EQ(screen_picture::CharAt(Video(), 2, 1), '\n');
  EXPECT_EQ(CursorX(), 4);
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(ConsoleTest, OutputAtACursorMovedOutsideTheWindowStaysInside) {
  screen_picture::FillWithPattern(Video());
  platform::VideoBuffer before = Video();
  SetTextWindow(11, 3, 15, 5);
  // Sets the cursor directly, past the check in MoveCursor. The write pulls column 70 back to the
  // window's right edge, 15, then wraps to the next row.
  platform::HardwareCursorCell() = {70, 3};
  Captured([] { WriteText("z"); });
  EXPECT_EQ(screen_picture::CharAt(Video(), 15, 3), 'z');
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
  EXPECT_EQ(screen_picture::CharAt(Video(), 70, 3), screen_picture::CharAt(before, 70, 3));
}

TEST_F(ConsoleTest, LinesAlsoGoToStandardOutputWhileNoDisplayRuns) {
  std::string out = Captured([] {
    WriteText("Usage: ");
    WriteLine("zarn");
    WriteLine();
    WriteLine("end");
  });
  EXPECT_EQ(out, "Usage: zarn\n\nend\n");
  EXPECT_EQ(screen_picture::TrimmedRow(Video(), 1), "Usage: zarn");
  EXPECT_EQ(screen_picture::TrimmedRow(Video(), 3), "end");
}

TEST_F(ConsoleTest, WritesIntoTheBufferOfTheVideoMode) {
  platform::VideoModeByte() = platform::kMonoVideoMode;
  Captured([] { WriteText("mono"); });
  EXPECT_EQ(screen_picture::TrimmedRow(platform::VideoMemory(platform::kMonoSegment), 1), "mono");
  EXPECT_EQ(screen_picture::TrimmedRow(platform::VideoMemory(platform::kColourSegment), 1), "");
}

}  // namespace
}  // namespace support
