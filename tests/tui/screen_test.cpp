/*
 * Checks the drawing routines by calling them on emulated video memory and reading the cells back,
 * either as rows of glyphs and attribute letters or cell by cell against a copy taken beforehand.
 * Text calls take the column before the first character, so column 0 starts at the left edge,
 * while single-cell, fill and rectangle calls count columns from 1. Rows count from 1 in both. The
 * tests also cover state the routines share: the text window, the cursor, the current attribute
 * and the video segment, which InitScreen picks from the mode byte and which therefore has to be
 * set before it.
 */
#include "tui/screen.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/console.h"
#include "tui/kit_fixture.h"
#include "tui/screen_picture.h"

namespace tui {
namespace {

using screen_picture::AttrAt;
using screen_picture::AttrRows;
using screen_picture::CharAt;
using screen_picture::TextRows;
using Rows = std::vector<std::string>;

class ScreenTest : public KitTest {};

// The seven characters start one cell after the given column, so column 2 fills columns 3 to 9.
TEST_F(ScreenTest, PutTextAttrColoursExactlyTheCellsWritten) {
  PutTextAttr(2, 13, 0x1B, "Line: 0");
  EXPECT_EQ(TextRows(Video(), 1, 13, 12, 13), Rows{"  Line: 0   "});
  EXPECT_EQ(AttrRows(Video(), 1, 13, 12, 13), Rows{"..CCCCCCC..."});

  // FillAttr names its first cell directly: ten cells from column 9 are columns 9 to 18. Column 9
  // already had the attribute, so the coloured run grows from 7 to 16 cells.
  FillAttr(9, 13, 10, 0x1B);
  EXPECT_EQ(AttrRows(Video(), 1, 13, 20, 13), Rows{"..CCCCCCCCCCCCCCCC.."});
}

TEST_F(ScreenTest, EmptyTextAndZeroCountChangeNothing) {
  screen_picture::FillWithPattern(Video());
  platform::VideoBuffer before = Video();
  PutText(10, 5, "");
  PutTextAttr(10, 5, 0x4F, "");
  FillAttr(10, 5, 0, 0x4F);
  EXPECT_EQ(Video(), before);
}

// The second text is shorter than the first, so the remaining "c" shows that PutText does not
// erase beyond its own length, and the unchanged "ggg" that it leaves attributes alone.
TEST_F(ScreenTest, TextsAndAttributesAreWrittenSeparately) {
  PutTextAttr(0, 1, 0x70, "abc");
  PutText(0, 1, "XY");
  EXPECT_EQ(TextRows(Video(), 1, 1, 3, 1), Rows{"XYc"});
  EXPECT_EQ(AttrRows(Video(), 1, 1, 3, 1), Rows{"ggg"});
  PutAttr(2, 1, 0x4F);
  PutChar(3, 1, 'Z');
  EXPECT_EQ(TextRows(Video(), 1, 1, 3, 1), Rows{"XYZ"});
  EXPECT_EQ(AttrRows(Video(), 1, 1, 3, 1), Rows{"gRg"});
}

// Column 78 puts "a" and "b" in columns 79 and 80; "c" and "d" then land in columns 1 and 2 of row
// 4, attributes included.
TEST_F(ScreenTest, TextPastColumn80GoesOnInTheNextRow) {
  PutTextAttr(78, 3, 0x1F, "abcd");
  EXPECT_EQ(TextRows(Video(), 79, 3, 80, 3), Rows{"ab"});
  EXPECT_EQ(TextRows(Video(), 1, 4, 3, 4), Rows{"cd "});
  EXPECT_EQ(AttrRows(Video(), 1, 4, 3, 4), Rows{"WW."});
}

TEST_F(ScreenTest, NothingIsStoredBeyondTheScreen) {
  // The monochrome buffer is filled too, so that a store straying from the colour screen into it
  // would show in the final comparison.
  platform::VideoBuffer& mono = platform::VideoMemory(platform::kMonoSegment);
  screen_picture::FillWithPattern(mono);
  platform::VideoBuffer mono_before = mono;

  // Only three of the ten characters fit, in columns 78 to 80 of the last row; with no next row to
  // go on in, the other seven are dropped.
  PutTextAttr(77, 25, 0x4F, "0123456789");
  EXPECT_EQ(TextRows(Video(), 78, 25, 80, 25), Rows{"012"});
  EXPECT_EQ(AttrRows(Video(), 78, 25, 80, 25), Rows{"RRR"});
  FillAttr(79, 25, 200, 0x1F);
  FillRectAttr(70, 24, 90, 30, 0x70);
  // Column 81 of row 25 is the first cell past the screen, and column 0 of row 1 below is the one
  // just before it.
  PutChar(81, 25, 'x');
  PutAttr(1, 26, 0x4F);
  PutChar(0, 1, 'x');
  BlankRect(78, 24, 82, 27, 0x1E);
  DrawFrame(70, 20, 85, 30, 0x1E, 1);

  EXPECT_EQ(mono, mono_before);
}

TEST_F(ScreenTest, BlankRectBlanksEveryCellInTheAttribute) {
  // The pattern's characters run from '!' to 'z' and never include a blank, so a blank found later
  // must come from BlankRect.
  screen_picture::FillWithPattern(Video());
  BlankRect(3, 2, 5, 3, 0x70);
  EXPECT_EQ(TextRows(Video(), 3, 2, 5, 3), (Rows{"   ", "   "}));
  EXPECT_EQ(AttrRows(Video(), 3, 2, 5, 3), (Rows{"ggg", "ggg"}));
  EXPECT_NE(CharAt(Video(), 6, 2), ' ');
  EXPECT_NE(CharAt(Video(), 3, 4), ' ');
}

TEST_F(ScreenTest, DrawFrameDrawsTheBorderAndLeavesTheInside) {
  screen_picture::FillWithPattern(Video());
  platform::VideoBuffer before = Video();
  DrawFrame(23, 15, 45, 21, 0x1E, 1);

  EXPECT_EQ(TextRows(Video(), 23, 15, 45, 15), Rows{"┌─────────────────────┐"});
  EXPECT_EQ(TextRows(Video(), 23, 21, 45, 21), Rows{"└─────────────────────┘"});
  int border_cells = 0;
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // The top and bottom rows belong to the border over their full width, the rows between only
      // at columns 23 and 45.
      bool on_border =
          (y == 15 || y == 21) ? (x >= 23 && x <= 45) : (y > 15 && y < 21 && (x == 23 || x == 45));
      if (on_border) {
        ++border_cells;
        EXPECT_EQ(AttrAt(Video(), x, y), 0x1E) << x << "," << y;
        if (y != 15 && y != 21) {
          EXPECT_EQ(CharAt(Video(), x, y), 0xB3) << x << "," << y;
        }
      } else {
        EXPECT_EQ(CharAt(Video(), x, y), CharAt(before, x, y)) << x << "," << y;
        EXPECT_EQ(AttrAt(Video(), x, y), AttrAt(before, x, y)) << x << "," << y;
      }
    }
  }
  // Two rows of 23 cells plus two sides of 5 cells make 56, which guards the condition above
  // against checking too few cells.
  EXPECT_EQ(border_cells, 56);
}

struct FrameCase {
  int style;
  Rows picture;
};

TEST_F(ScreenTest, EachFrameStyleHasItsSixCharacters) {
  const FrameCase cases[] = {
      {0, {"    ", " xx ", "    "}}, {1, {"┌──┐", "│xx│", "└──┘"}}, {2, {"╔══╗", "║xx║", "╚══╝"}},
      {3, {"╒══╕", "│xx│", "╘══╛"}}, {4, {"╓──╖", "║xx║", "╙──╜"}},
  };
  for (const FrameCase& c : cases) {
    // Starts each style on a fresh screen, so nothing of the previous frame can pass for part of
    // this one.
    platform::ResetPc();
    PutText(11, 6, "xx");
    DrawFrame(11, 5, 14, 7, 0x1F, c.style);
    EXPECT_EQ(TextRows(Video(), 11, 5, 14, 7), c.picture) << "style " << c.style;
    EXPECT_EQ(AttrRows(Video(), 11, 5, 14, 7), (Rows{"WWWW", "W..W", "WWWW"}))
        << "style " << c.style;
    EXPECT_EQ(FrameSets()[static_cast<std::size_t>(c.style)].size(), 6u);
  }
}

// With no room between the corners the horizontal or vertical edges have length zero, and must
// draw nothing rather than run on.
TEST_F(ScreenTest, FramesTwoCellsWideOrHighAreCornersOnly) {
  DrawFrame(10, 5, 11, 6, 0x1E, 2);
  EXPECT_EQ(TextRows(Video(), 9, 4, 12, 7), (Rows{"    ", " ╔╗ ", " ╚╝ ", "    "}));
  EXPECT_EQ(AttrRows(Video(), 9, 4, 12, 7), (Rows{"....", ".YY.", ".YY.", "...."}));

  DrawFrame(20, 5, 24, 6, 0x1E, 1);
  EXPECT_EQ(TextRows(Video(), 20, 5, 24, 6), (Rows{"┌───┐", "└───┘"}));
  DrawFrame(30, 5, 31, 8, 0x1E, 1);
  EXPECT_EQ(TextRows(Video(), 30, 5, 31, 8), (Rows{"┌┐", "││", "││", "└┘"}));
}

TEST_F(ScreenTest, FrameAttrColoursTheBorderOnly) {
  PutText(4, 3, "abcde");
  FrameAttr(5, 3, 7, 5, 0x4F);
  EXPECT_EQ(TextRows(Video(), 5, 3, 9, 3), Rows{"abcde"});
  EXPECT_EQ(AttrRows(Video(), 4, 2, 8, 6), (Rows{".....", ".RRR.", ".R.R.", ".RRR.", "....."}));
}

// A window and the cells its shadow should cover, already cut to the 80 by 25 screen; no strips
// means no shadow at all.
struct ShadowCase {
  int x1, y1, x2, y2;
  // Shadowed cells as inclusive rectangles of columns and rows.
  std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> strips;
};

// The shadow lies two columns right and one row down. Window 22,9 to 58,14 darkens columns 59 and
// 60 in rows 10 to 15, and columns 24 to 58 in row 15. The other cases touch the right edge, leave
// one column beside it, touch the bottom, or do both.
TEST_F(ScreenTest, DrawShadowDarkensOnlyTheStripsOnTheScreen) {
  const ShadowCase cases[] = {
      {22, 9, 58, 14, {{{59, 60}, {10, 15}}, {{24, 58}, {15, 15}}}},
      {1, 10, 80, 21, {{{3, 80}, {22, 22}}}},
      {60, 5, 79, 10, {{{80, 80}, {6, 11}}, {{62, 79}, {11, 11}}}},
      {10, 20, 30, 25, {{{31, 32}, {21, 25}}}},
      {70, 22, 80, 25, {}},
  };
  for (const ShadowCase& c : cases) {
    screen_picture::FillWithPattern(Video());
    platform::VideoBuffer before = Video();
    DrawShadow(c.x1, c.y1, c.x2, c.y2);
    std::set<std::pair<int, int>> shadowed;
    for (const auto& [columns, rows] : c.strips) {
      for (int x = columns.first; x <= columns.second; ++x) {
        for (int y = rows.first; y <= rows.second; ++y) shadowed.insert({x, y});
      }
    }
    for (int y = 1; y <= 25; ++y) {
      for (int x = 1; x <= 80; ++x) {
        std::uint8_t expected = shadowed.count({x, y}) ? ShadowAttr : AttrAt(before, x, y);
        EXPECT_EQ(AttrAt(Video(), x, y), expected)
            << "window " << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2 << " cell " << x
            << "," << y;
        // A shadow changes attributes only, so the text beneath stays readable.
        EXPECT_EQ(CharAt(Video(), x, y), CharAt(before, x, y));
      }
    }
  }
}

TEST_F(ScreenTest, PositionsRelativeToTheTextWindow) {
  support::SetTextWindow(21, 5, 60, 20);
  EXPECT_EQ(ScreenColumn(1), 21);
  // Position 1 is the window's first column, 21, so -1 lies two columns to its left, at 19.
  EXPECT_EQ(ScreenColumn(-1), 19);
  EXPECT_EQ(ScreenRow(1), 5);
  EXPECT_EQ(ScreenRow(0), 4);
  support::SetTextWindow(1, 1, 80, 25);
  // Here the sum is -1, which wraps to 255 instead of staying negative.
  EXPECT_EQ(ScreenColumn(-1), 255);  // an unsigned byte
}

TEST_F(ScreenTest, TextWindowSavedOneBasedAndRestored) {
  support::SetTextWindow(21, 5, 60, 20);
  WindowCorners saved = SaveTextWindow();
  EXPECT_EQ(saved, (WindowCorners{21, 5, 60, 20}));
  support::SetTextWindow(1, 1, 80, 25);
  RestoreTextWindow(saved);
  // The current window is held zero-based, so each restored corner reads one less than the saved
  // value.
  support::TextWindowRect window = support::CurrentTextWindow();
  EXPECT_EQ(window.left, 20);
  EXPECT_EQ(window.top, 4);
  EXPECT_EQ(window.right, 59);
  EXPECT_EQ(window.bottom, 19);
}

TEST_F(ScreenTest, ClearWindowClearsTheTextWindowInTheAttribute) {
  screen_picture::FillWithPattern(Video());
  support::SetTextWindow(3, 2, 5, 3);
  // Moves the cursor off the home position, so that its return to 1,1 can be seen.
  support::MoveCursor(2, 2);
  ClearWindow(0x1F);
  EXPECT_EQ(support::CurrentAttr(), 0x1F);
  EXPECT_EQ(support::CursorX(), 1);
  EXPECT_EQ(support::CursorY(), 1);
  EXPECT_EQ(TextRows(Video(), 3, 2, 5, 3), (Rows{"   ", "   "}));
  EXPECT_EQ(AttrRows(Video(), 3, 2, 5, 3), (Rows{"WWW", "WWW"}));
  EXPECT_NE(CharAt(Video(), 2, 2), ' ');
  EXPECT_NE(CharAt(Video(), 6, 3), ' ');
  EXPECT_NE(CharAt(Video(), 3, 4), ' ');
}

TEST_F(ScreenTest, ModeByteSevenSelectsTheMonochromeBuffer) {
  platform::VideoBuffer& mono = platform::VideoMemory(platform::kMonoSegment);
  const std::uint8_t modes[] = {7, 3, 2, 0};
  for (std::uint8_t mode : modes) {
    // Both buffers must be blank again, because the one written in the previous round is the one
    // expected untouched in the next.
    platform::ResetPc();
    platform::VideoModeByte() = mode;
    InitScreen();
    bool monochrome = mode == 7;
    EXPECT_EQ(VideoSegment(), monochrome ? 0xB000 : 0xB800);
    EXPECT_EQ(VideoBase(), VideoSegment());
    PutTextAttr(0, 1, 0x70, "m");
    DrawFrame(10, 10, 12, 12, 0x1E, 1);
    platform::VideoBuffer& written = monochrome ? mono : Video();
    platform::VideoBuffer& untouched = monochrome ? Video() : mono;
    // The mode is widened to int so that a failure prints a number, not a control character.
    EXPECT_EQ(CharAt(written, 1, 1), 'm') << "mode " << int{mode};
    EXPECT_EQ(AttrAt(written, 10, 10), 0x1E) << "mode " << int{mode};
    EXPECT_EQ(CharAt(untouched, 1, 1), ' ') << "mode " << int{mode};
    EXPECT_EQ(AttrAt(untouched, 10, 10), 0x07) << "mode " << int{mode};
  }
}

// Changing the mode byte after InitScreen has no effect on later writes, which still reach the
// colour buffer.
TEST_F(ScreenTest, VideoBaseIsNotReReadAfterStartUp) {
  InitScreen();
  platform::VideoModeByte() = 7;
  PutChar(1, 1, 'c');
  EXPECT_EQ(CharAt(Video(), 1, 1), 'c');
}

}  // namespace
}  // namespace tui
