/*
 * Checks that text windows opened on a simulated screen save what they cover and put it back when
 * closed, together with the text window, cursor, colour and heap. The fixture fills the screen
 * with a pattern and keeps a copy; tests open windows, damage the covered cells and compare the
 * screen with that copy or a later snapshot. Opens and closes pair up last in, first out, and an
 * open that fails still has to be matched by its own close. Small heaps and queued keys drive the
 * failure paths.
 */
#include "tui/window_stack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/heap_arena.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "support/console.h"
#include "support/heap_guard.h"
#include "tui/kit_fixture.h"
#include "tui/screen.h"
#include "tui/screen_picture.h"

namespace tui {
namespace {

using screen_picture::AttrRows;
using screen_picture::TextRows;
using Rows = std::vector<std::string>;

constexpr std::uint16_t kKeyX = platform::PrintableKey('x');

class WindowStackTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // A patterned background makes a restored row or column that lands in the wrong place visible,
    // which a blank screen would hide.
    screen_picture::FillWithPattern(Video());
    // The window, cursor and colour set here differ from the full-screen state 0, 0, 79, 24, so a
    // close that merely resets the console fails the later check.
    support::SetTextWindow(5, 3, 40, 8);
    support::MoveCursor(3, 2);
    support::CurrentAttr() = 0x2A;
    // The copy has to come after the fill, since it is what a full restore is compared with.
    before_ = Video();
  }

  // Coordinates go in counted from 1 and are read back counted from 0, so SetTextWindow(5, 3, 40,
  // 8) reads as 4, 2, 39, 7. The cursor stays counted from 1 and is relative to the text window.
  static void ExpectConsoleAsBefore() {
    support::TextWindowRect window = support::CurrentTextWindow();
    EXPECT_EQ(window.left, 4);
    EXPECT_EQ(window.top, 2);
    EXPECT_EQ(window.right, 39);
    EXPECT_EQ(window.bottom, 7);
    EXPECT_EQ(support::CursorX(), 3);
    EXPECT_EQ(support::CursorY(), 2);
    EXPECT_EQ(support::CurrentAttr(), 0x2A);
  }

  // Draws over every cell of the rectangle, so that a restore that misses one shows.
  static void Scribble(int x1, int y1, int x2, int y2) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) {
        PutChar(x, y, '#');
        PutAttr(x, y, 0x74);
      }
    }
  }

  // Goes stale once a test calls ResetPc, so the tests that do so compare with something else.
  platform::VideoBuffer before_;
};

TEST_F(WindowStackTest, StatusWindowOpensAndClosesExactly) {
  std::size_t free_before = platform::HeapTotalFree();
  OpenWindow(1, 10, 80, 21, 0x1F, 0x1E, 1);

  // An assertion rather than an expectation, because the record at index 0 is read next and means
  // nothing if no window is open.
  ASSERT_EQ(WindowDepth(), 1);
  const WindowRecord& record = WindowStack()[0];
  // A row is 80 cells of two bytes, character and attribute. Rows 10 to 21 make 12, and one more
  // below is saved even though this window has no shadow.
  EXPECT_EQ(record.row_bytes, 160);
  EXPECT_EQ(record.row_count, 13);
  EXPECT_EQ(record.screen_offset, 9 * 160);
  EXPECT_FALSE(record.has_shadow);
  // The open takes one block for the row table and one for each of the 13 saved rows; the close
  // must give all of them back.
  EXPECT_EQ(platform::HeapTotalFree(), free_before - kRowTableBytes - 13 * 160);

  const std::string inside(78, ' ');
  // The line character takes several bytes in UTF-8, so the edge is built by appending and not
  // with a repeat count as for the spaces.
  const std::string edge = []() {
    std::string line;
    for (int i = 0; i < 78; ++i) line += "─";
    return line;
  }();
  EXPECT_EQ(TextRows(Video(), 1, 10, 80, 12),
            (Rows{"┌" + edge + "┐", "│" + inside + "│", "│" + inside + "│"}));
  EXPECT_EQ(TextRows(Video(), 1, 20, 80, 21), (Rows{"│" + inside + "│", "└" + edge + "┘"}));
  // Y stands for the frame attribute 0x1E and W for the inside attribute 0x1F.
  EXPECT_EQ(AttrRows(Video(), 1, 10, 80, 11),
            (Rows{std::string(80, 'Y'), "Y" + std::string(78, 'W') + "Y"}));
  EXPECT_EQ(AttrRows(Video(), 1, 21, 80, 21), Rows{std::string(80, 'Y')});
  for (int y : {9, 22}) {
    EXPECT_EQ(TextRows(Video(), 1, y, 80, y), TextRows(before_, 1, y, 80, y)) << "row " << y;
  }

  // The text window becomes the inside of the frame: columns 2 to 79 and rows 11 to 20, which read
  // back counted from 0 as 1 to 78 and 10 to 19.
  support::TextWindowRect window = support::CurrentTextWindow();
  EXPECT_EQ(window.left, 1);
  EXPECT_EQ(window.top, 10);
  EXPECT_EQ(window.right, 78);
  EXPECT_EQ(window.bottom, 19);
  EXPECT_EQ(support::CursorX(), 1);
  EXPECT_EQ(support::CursorY(), 1);
  EXPECT_EQ(support::CurrentAttr(), 0x1F);

  ::testing::internal::CaptureStdout();
  // Twelve lines overrun the ten inside rows, so the close is also tested after output has run
  // past the bottom of the window.
  for (int i = 0; i < 12; ++i) support::WriteLine("line of the run");
  ::testing::internal::GetCapturedStdout();
  PutTextAttr(30, 20, 0x4F, " Press any key to exit ");
  // Row 22 lies under the frame but belongs to the saved area, so damage there must be undone too.
  Scribble(1, 22, 80, 22);

  CloseWindow();
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_EQ(Video(), before_);
  ExpectConsoleAsBefore();
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
}

TEST_F(WindowStackTest, ShadowWindowPicture) {
  // Clears the fixture's pattern so that the expected picture can be written out against a blank
  // screen.
  platform::ResetPc();
  support::ResetConsole();
  OpenShadowWindow(3, 2, 12, 6, 0x1F, 0x1E, 2);
  EXPECT_TRUE(WindowStack()[0].has_shadow);
  EXPECT_EQ(TextRows(Video(), 1, 1, 15, 8), (Rows{
                                                "               ",
                                                "  ╔════════╗   ",
                                                "  ║        ║   ",
                                                "  ║        ║   ",
                                                "  ║        ║   ",
                                                "  ╚════════╝   ",
                                                "               ",
                                                "               ",
                                            }));
  // The shadow (s) falls two columns to the right and one row down: columns 13 and 14 beside rows
  // 3 to 6, and columns 5 to 14 on row 7. This is why the saved area is wider and taller than the
  // frame.
  EXPECT_EQ(AttrRows(Video(), 1, 1, 15, 8), (Rows{
                                                "...............",
                                                "..YYYYYYYYYY...",
                                                "..YWWWWWWWWYss.",
                                                "..YWWWWWWWWYss.",
                                                "..YWWWWWWWWYss.",
                                                "..YYYYYYYYYYss.",
                                                "....ssssssssss.",
                                                "...............",
                                            }));
  CloseWindow();
  EXPECT_EQ(AttrRows(Video(), 1, 1, 15, 8), Rows(8, std::string(15, '.')));
}

// Corners are inclusive and counted from 1; row_bytes and row_count are the expected size of the
// saved area, at two bytes a cell.
struct AreaCase {
  int x1, y1, x2, y2;
  int row_bytes, row_count;
};

TEST_F(WindowStackTest, SavedAreaHasRoomForTheShadowAsFarAsTheScreenGoes) {
  // The area grows by two columns and one row, cut off at column 80 and row 25. For (22, 9)-(58,
  // 14), 37 + 2 columns give 78 bytes and 6 + 1 rows give 7. The sizes are the same with and
  // without a shadow.
  const AreaCase cases[] = {
      {1, 10, 80, 21, 160, 13},  // right edge 80: no extra columns
      {22, 9, 58, 14, 78, 7},   {40, 18, 74, 21, 74, 5},
      {20, 4, 60, 22, 86, 20},  {60, 5, 79, 9, 42, 6},  // right edge 79: one extra column
      {10, 20, 30, 25, 46, 6},                          // bottom row 25: no extra row
      {1, 1, 80, 25, 160, 25},
  };
  for (const AreaCase& c : cases) {
    for (bool shadow : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2
                                        << (shadow ? " shadow" : ""));
      if (shadow) {
        OpenShadowWindow(c.x1, c.y1, c.x2, c.y2, 0x1F, 0x1E, 1);
      } else {
        OpenWindow(c.x1, c.y1, c.x2, c.y2, 0x1F, 0x1E, 1);
      }
      ASSERT_EQ(WindowDepth(), 1);
      const WindowRecord& record = WindowStack()[0];
      EXPECT_EQ(record.row_bytes, c.row_bytes);
      EXPECT_EQ(record.row_count, c.row_count);
      EXPECT_EQ(record.screen_offset, (c.y1 - 1) * 160 + (c.x1 - 1) * 2);
      // Turns the sizes back into inclusive corners: from column 22, 78 bytes end at 22 + 39 - 1 =
      // 60.
      int saved_right = c.x1 + c.row_bytes / 2 - 1;
      int saved_bottom = c.y1 + c.row_count - 1;
      for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) {
          // Cells outside the saved area could not be put back by a close, so the open must not
          // have touched them.
          if (x >= c.x1 && x <= saved_right && y >= c.y1 && y <= saved_bottom) continue;
          ASSERT_EQ(screen_picture::CharAt(Video(), x, y), screen_picture::CharAt(before_, x, y));
          ASSERT_EQ(screen_picture::AttrAt(Video(), x, y), screen_picture::AttrAt(before_, x, y));
        }
      }
      // Damages the whole saved area, margin included, so the comparison after the close covers
      // every saved cell.
      Scribble(c.x1, c.y1, saved_right, saved_bottom);
      CloseWindow();
      EXPECT_EQ(Video(), before_);
      ExpectConsoleAsBefore();
    }
  }
}

TEST_F(WindowStackTest, NestedWindowsCloseInReverseOrder) {
  std::size_t free_before = platform::HeapTotalFree();
  ::testing::internal::CaptureStdout();
  OpenWindow(1, 10, 80, 21, 0x1F, 0x1E, 1);
  support::WriteLine("status");
  // Moves the cursor off its starting place so that closing the inner windows has a distinct
  // position to bring back.
  support::MoveCursor(5, 4);
  platform::VideoBuffer with_status = Video();

  OpenShadowWindow(20, 4, 60, 22, 0x1F, 0x1E, 1);
  EXPECT_EQ(WindowDepth(), 2);
  support::WriteLine("form");
  OpenWindow(40, 18, 74, 21, 0x1F, 0x1E, 1);
  support::WriteLine("new name");
  EXPECT_EQ(WindowDepth(), 3);
  CloseWindow();
  CloseWindow();
  ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(Video(), with_status);
  EXPECT_EQ(support::CursorX(), 5);
  EXPECT_EQ(support::CursorY(), 4);
  EXPECT_EQ(support::CurrentAttr(), 0x1F);
  CloseWindow();
  EXPECT_EQ(Video(), before_);
  ExpectConsoleAsBefore();
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
}

TEST_F(WindowStackTest, AFailedOpenLeavesTheStackAndItsCloseDoesNothing) {
  OpenWindow(1, 10, 80, 21, 0x1F, 0x1E, 1);
  support::MoveCursor(7, 3);
  platform::VideoBuffer with_status = Video();
  // The filler holds the rest of the heap until it is released, so the next open fails at its
  // first allocation.
  Filler filler = FillHeapLeaving(64);

  // No room for a RowTable: the out-of-memory window is shown, one key dismisses it.
  platform::PushKey(kKeyX);
  ::testing::internal::CaptureStdout();
  OpenWindow(40, 18, 74, 21, 0x1F, 0x1E, 1);
  std::string told = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(told.find("* * * Out of memory * * *"), std::string::npos);
  EXPECT_TRUE(platform::KeyQueueEmpty());
  EXPECT_EQ(WindowDepth(), 1);
  EXPECT_EQ(Video(), with_status);
  // After the failed open the text window is the full screen, not the inside of the status window
  // that is still open.
  support::TextWindowRect window = support::CurrentTextWindow();
  EXPECT_EQ(window.left, 0);
  EXPECT_EQ(window.top, 0);
  EXPECT_EQ(window.right, 79);
  EXPECT_EQ(window.bottom, 24);
  EXPECT_NE(support::ReserveBlock(), nullptr);

  // A window opened above the failed one closes first; then the failed one's close does
  // nothing and the status window is still there.
  platform::HeapRelease(filler.block, filler.size);
  OpenShadowWindow(20, 4, 60, 22, 0x1F, 0x1E, 1);
  EXPECT_EQ(WindowDepth(), 2);
  CloseWindow();
  EXPECT_EQ(Video(), with_status);
  // This close pairs with the failed open, so the depth stays at 1; the status window needs the
  // third close.
  CloseWindow();
  EXPECT_EQ(WindowDepth(), 1);
  EXPECT_EQ(Video(), with_status);

  CloseWindow();
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_EQ(Video(), before_);
  // The status window's record still holds the console state from before it opened, even though
  // the failed open changed the text window in between.
  ExpectConsoleAsBefore();
}

TEST_F(WindowStackTest, ARefusedRowIsNotSavedAndTheOthersAreRestored) {
  // Window (10, 5)-(20, 8) saves 5 rows of 26 bytes (32 in the heap). Room for the RowTable
  // and two rows: rows 3 to 5 are refused, each after an out-of-memory window.
  std::size_t free_before = platform::HeapTotalFree();
  Filler filler = FillHeapLeaving(kRowTableBytes + 2 * 32);
  // The keys are queued before the open because each out-of-memory window waits for one, and three
  // rows are refused.
  for (int i = 0; i < 3; ++i) platform::PushKey(kKeyX);
  ::testing::internal::CaptureStdout();
  OpenWindow(10, 5, 20, 8, 0x1F, 0x1E, 1);
  ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(WindowDepth(), 1);
  EXPECT_TRUE(platform::KeyQueueEmpty());
  const WindowRecord& record = WindowStack()[0];
  // Entries 0 and 1 hold screen rows 5 and 6; a null entry marks a row that was not saved, here
  // rows 7 to 9.
  EXPECT_NE(record.row_table[0], nullptr);
  EXPECT_NE(record.row_table[1], nullptr);
  EXPECT_EQ(record.row_table[2], nullptr);
  EXPECT_EQ(record.row_table[3], nullptr);
  EXPECT_EQ(record.row_table[4], nullptr);

  Scribble(10, 5, 22, 9);
  platform::VideoBuffer scribbled = Video();
  CloseWindow();
  EXPECT_EQ(TextRows(Video(), 1, 1, 80, 6), TextRows(before_, 1, 1, 80, 6));
  EXPECT_EQ(AttrRows(Video(), 1, 1, 80, 6), AttrRows(before_, 1, 1, 80, 6));
  // The close must skip the null entries, so rows 7 to 9 keep the scribble while rows 5 and 6 come
  // back.
  EXPECT_EQ(TextRows(Video(), 1, 7, 80, 9), TextRows(scribbled, 1, 7, 80, 9));
  EXPECT_EQ(AttrRows(Video(), 1, 7, 80, 9), AttrRows(scribbled, 1, 7, 80, 9));
  ExpectConsoleAsBefore();

  platform::HeapRelease(filler.block, filler.size);
  // Once the filler is gone the total matches again, which shows that the row table and the two
  // saved rows were released.
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
}

TEST_F(WindowStackTest, NoMoreThanFiftyWindowsOpen) {
  // Neighbouring windows are four columns wide and start one column apart, so they overlap and
  // closing them in the wrong order would leave traces.
  for (int i = 0; i < kWindowLimit; ++i) OpenWindow(1 + i, 1, 4 + i, 4, 0x1F, 0x1E, 1);
  ASSERT_EQ(WindowDepth(), kWindowLimit);
  platform::VideoBuffer with_fifty = Video();

  OpenShadowWindow(60, 10, 70, 20, 0x4F, 0x4F, 2);  // refused without a word
  EXPECT_EQ(WindowDepth(), kWindowLimit);
  EXPECT_EQ(Video(), with_fifty);
  // Uses up the close owed to the refused open; without that count it would take away the topmost
  // real window.
  CloseWindow();
  EXPECT_EQ(WindowDepth(), kWindowLimit);
  EXPECT_EQ(Video(), with_fifty);

  for (int i = 0; i < kWindowLimit; ++i) CloseWindow();
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_EQ(Video(), before_);
  ExpectConsoleAsBefore();
}

TEST_F(WindowStackTest, AWindowWithoutAnInsideIsRefused) {
  // Columns 10 and 11 are both frame, leaving nothing between them; the next window reaches column
  // 81, one past the screen edge.
  OpenWindow(10, 5, 11, 9, 0x1F, 0x1E, 1);
  OpenWindow(70, 5, 81, 9, 0x1F, 0x1E, 1);
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_EQ(Video(), before_);
  CloseWindow();
  CloseWindow();
  EXPECT_EQ(Video(), before_);
}

TEST_F(WindowStackTest, ACloseWithNothingOpenDoesNothing) {
  CloseWindow();
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_EQ(Video(), before_);
  ExpectConsoleAsBefore();
}

TEST_F(WindowStackTest, WindowsUseTheSegmentTakenAtStartUp) {
  platform::ResetPc();
  platform::VideoModeByte() = platform::kMonoVideoMode;
  // The video mode has to be set first, because InitKit picks the screen segment from it.
  InitKit();
  platform::VideoBuffer& mono = platform::VideoMemory(platform::kMonoSegment);
  screen_picture::FillWithPattern(mono);
  platform::VideoBuffer mono_before = mono;
  OpenWindow(1, 10, 80, 21, 0x1F, 0x1E, 1);
  // 0xDA is the top left corner of a single frame in the PC character set. The colour screen must
  // stay blank at the same cell.
  EXPECT_EQ(screen_picture::CharAt(mono, 1, 10), 0xDA);
  EXPECT_EQ(screen_picture::CharAt(Video(), 1, 10), ' ');
  CloseWindow();
  EXPECT_EQ(mono, mono_before);
}

}  // namespace
}  // namespace tui
