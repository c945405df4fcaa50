/*
 * Runs the cursor layer through hiding, restoring and toggling, with the video mode byte standing
 * in for the adapter. The shapes asked for depend on that byte, so the tests set it before the
 * first cursor call and compare against a table with one row for each adapter. Insert mode goes
 * with the underline and overwrite with the tall cursor.
 */
#include "tui/cursor.h"

#include <gtest/gtest.h>

#include "platform/pc_state.h"
#include "tui/kit_fixture.h"

namespace tui {
namespace {

class CursorTest : public KitTest {};

struct AdapterCase {
  const char* adapter;
  std::uint8_t mode;
  CursorShape underline;
  CursorShape tall;
};

const AdapterCase kAdapters[] = {
    {"colour", 3, {0x06, 0x07}, {0x02, 0x08}},
    {"monochrome", 7, {0x0A, 0x0B}, {0x02, 0x0B}},
};

TEST_F(CursorTest, HideAndRestore) {
  for (const AdapterCase& a : kAdapters) {
    platform::VideoModeByte() = a.mode;
    HideCursor();
    EXPECT_EQ(GetCursorShape(), (CursorShape{0x20, 0x00})) << a.adapter;
    EXPECT_FALSE(CursorVisible()) << a.adapter;
    EXPECT_EQ(platform::HardwareCursorShape().start & platform::kCursorHiddenBit,
              platform::kCursorHiddenBit);
    RestoreCursor();
    EXPECT_EQ(GetCursorShape(), a.underline) << a.adapter;
    EXPECT_TRUE(CursorVisible()) << a.adapter;
    SetOverwriteCursor();
    EXPECT_EQ(GetCursorShape(), a.tall) << a.adapter;
  }
}

TEST_F(CursorTest, ToggleGoesUnderlineTallUnderline) {
  for (const AdapterCase& a : kAdapters) {
    // Puts each adapter at the same starting point, which the insert mode assertion below relies
    // on.
    ResetCursorLayer();
    platform::VideoModeByte() = a.mode;
    RestoreCursor();
    ASSERT_TRUE(InsertMode());
    ToggleInsertCursor();
    EXPECT_FALSE(InsertMode()) << a.adapter;
    EXPECT_EQ(GetCursorShape(), a.tall) << a.adapter;
    ToggleInsertCursor();
    EXPECT_TRUE(InsertMode()) << a.adapter;
    EXPECT_EQ(GetCursorShape(), a.underline) << a.adapter;
  }
}

TEST_F(CursorTest, ToggleFromAHiddenCursorShowsTheUnderlineInInsertMode) {
  RestoreCursor();
  ToggleInsertCursor();  // overwrite
  // Hiding leaves overwrite mode set, yet the next toggle goes to insert rather than staying with
  // the tall shape.
  HideCursor();
  ToggleInsertCursor();
  EXPECT_TRUE(InsertMode());
  EXPECT_TRUE(CursorVisible());
  EXPECT_EQ(GetCursorShape(), (CursorShape{0x06, 0x07}));
}

TEST_F(CursorTest, TheColourUnderlineOnAMonochromeAdapterIsNotItsUnderline) {
  platform::VideoModeByte() = 7;
  SetCursorShape(CursorShape{0x06, 0x07});
  ToggleInsertCursor();
  EXPECT_TRUE(InsertMode());
  EXPECT_EQ(GetCursorShape(), (CursorShape{0x0A, 0x0B}));
}

}  // namespace
}  // namespace tui
