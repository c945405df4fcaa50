#include "tui/out_of_memory_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/heap_arena.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "support/console.h"
#include "support/heap_guard.h"
#include "support/program_end.h"
#include "tui/cursor.h"
#include "tui/keyboard.h"
#include "tui/kit_fixture.h"
#include "tui/screen.h"
#include "tui/screen_picture.h"
#include "tui/window_stack.h"

namespace tui {
namespace {

using screen_picture::AttrRows;
using screen_picture::Picture;
using screen_picture::TextRows;
using Rows = std::vector<std::string>;

using platform::kKeyEscape;
using platform::kKeyF1;

constexpr std::uint16_t kKeyX = platform::PrintableKey('x');

class OutOfMemoryScreenTest : public KitTest {
 protected:
  // A request that cannot be met: the heap's tail is full and the request is larger than what
  // is left of it. The reserve is all there is beside.
  static bool RequestTooMuch() {
    void* p = nullptr;
    ::testing::internal::CaptureStdout();
    bool given = support::SafeGetMem(p, 100);
    told_ += ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(p, nullptr);
    return given;
  }

  // The status window of a run, with its cursor and attribute moved, under the request.
  void SetUp() override {
    KitTest::SetUp();
    screen_picture::FillWithPattern(Video());
    OpenWindow(1, 10, 80, 21, 0x1F, 0x1E, 1);
    support::MoveCursor(4, 3);
    support::CurrentAttr() = 0x1B;
    filler_ = FillHeapLeaving(64);
    before_ = Video();
    free_before_ = platform::HeapTotalFree();
    told_.clear();
  }

  void ExpectAllAsBefore() {
    EXPECT_EQ(Video(), before_);
    EXPECT_EQ(WindowDepth(), 1);
    support::TextWindowRect window = support::CurrentTextWindow();
    EXPECT_EQ(window.left, 1);
    EXPECT_EQ(window.top, 10);
    EXPECT_EQ(window.right, 78);
    EXPECT_EQ(window.bottom, 19);
    EXPECT_EQ(support::CursorX(), 4);
    EXPECT_EQ(support::CursorY(), 3);
    EXPECT_EQ(support::CurrentAttr(), 0x1B);
    EXPECT_NE(support::ReserveBlock(), nullptr);
    EXPECT_EQ(platform::HeapTotalFree(), free_before_);
  }

  Filler filler_{};
  platform::VideoBuffer before_{};
  std::size_t free_before_ = 0;
  static inline std::string told_;
};

TEST_F(OutOfMemoryScreenTest, Picture) {
  platform::ResetPc();  // a blank screen beneath, for the picture
  before_ = Video();
  Rows text;
  Rows attrs;
  platform::CursorCell cursor;
  platform::SetStarvedHandler([&] {
    text = TextRows(Video(), 21, 8, 61, 16);
    attrs = AttrRows(Video(), 21, 8, 61, 16);
    cursor = platform::HardwareCursorCell();
    platform::PushKey(kKeyX);
  });
  EXPECT_FALSE(RequestTooMuch());

  EXPECT_EQ(text, Picture(R"(
                                         |
 ╔═══════════════════════════════════╗   |
 ║     * * * Out of memory * * *     ║   |
 ║                                   ║   |
 ║   Press ESCAPE to halt program    ║   |
 ║                                   ║   |
 ╚═══════════════════════════════════╝   |
                                         |
                                         |
)"));
  // R bright white on red, s the shadow, . the screen beneath.
  EXPECT_EQ(attrs, Picture(R"(
.........................................|
.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRR...|
.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRss.|
.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRss.|
.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRss.|
.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRss.|
.RRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRRss.|
...sssssssssssssssssssssssssssssssssssss.|
.........................................|
)"));
  EXPECT_EQ(cursor.column, 23);  // window row 4 after the last line break
  EXPECT_EQ(cursor.row, 13);
  EXPECT_EQ(told_, "     * * * Out of memory * * *\n\n   Press ESCAPE to halt program\n");
  EXPECT_EQ(Video(), before_);
}

TEST_F(OutOfMemoryScreenTest, AnotherKeyRestoresEverythingAndRefusesTheRequest) {
  platform::PushKey(kKeyX);
  EXPECT_FALSE(RequestTooMuch());
  EXPECT_TRUE(platform::KeyQueueEmpty());
  ExpectAllAsBefore();

  // And again: the reserve was taken back whole, so the next refusal asks just once more.
  platform::PushKey(kKeyX);
  EXPECT_FALSE(RequestTooMuch());
  ExpectAllAsBefore();
}

TEST_F(OutOfMemoryScreenTest, F1ContinuesAndItsScanCodeAnswersTheNextWindow) {
  platform::PushKey(kKeyF1);
  EXPECT_FALSE(RequestTooMuch());
  EXPECT_EQ(PendingScan(), platform::KeyScan(kKeyF1));
  ExpectAllAsBefore();

  EXPECT_FALSE(RequestTooMuch());  // no key queued: a wait would fail the test
  EXPECT_EQ(PendingScan(), 0);
  ExpectAllAsBefore();
}

// Runs in the child of an exit test when the program ends.
void ReportCursor() {
  CursorShape shape = GetCursorShape();
  std::fprintf(stderr, "cursor=%02X-%02X visible=%d\n", shape.start, shape.end,
               CursorVisible() ? 1 : 0);
}

TEST_F(OutOfMemoryScreenTest, EscEndsTheProgramWithCodeZeroAndTheCursorRestored) {
  EXPECT_EXIT(
      {
        support::InstallExitRoutine(ReportCursor);
        HideCursor();
        platform::PushKey(kKeyEscape);
        RequestTooMuch();
        std::fputs("went on\n", stderr);
      },
      ::testing::ExitedWithCode(0), "^cursor=06-07 visible=1\n$");
}

TEST(OutOfMemoryScreenWithoutRoom, RefusesQuietlyWhenItsOwnWindowCannotOpen) {
  platform::SetStarvedHandler([] { throw UnexpectedKeyWait(); });
  StartFreshKit(64);  // not even the reserve: the screen cannot open its window at start-up
  EXPECT_EQ(support::ReserveBlock(), nullptr);
  EXPECT_EQ(WindowDepth(), 0);

  platform::VideoBuffer& video = platform::VideoMemory(platform::kColourSegment);
  screen_picture::FillWithPattern(video);
  platform::VideoBuffer before = video;
  support::SetTextWindow(5, 5, 30, 10);
  support::MoveCursor(2, 3);
  support::CurrentAttr() = 0x70;
  void* p = nullptr;
  EXPECT_FALSE(support::SafeGetMem(p, 100));
  EXPECT_EQ(video, before);
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_EQ(support::CurrentTextWindow().left, 4);
  EXPECT_EQ(support::CurrentTextWindow().top, 4);
  EXPECT_EQ(support::CursorX(), 2);
  EXPECT_EQ(support::CursorY(), 3);
  EXPECT_EQ(support::CurrentAttr(), 0x70);

  // A window refused for want of heap: refused without a word, and its close does nothing.
  OpenWindow(1, 1, 10, 5, 0x1F, 0x1E, 1);
  EXPECT_EQ(WindowDepth(), 0);
  CloseWindow();
  EXPECT_EQ(video, before);

  platform::SetStarvedHandler(nullptr);
  support::ResetHeapGuard();
  platform::ResetHeap();
}

}  // namespace
}  // namespace tui
