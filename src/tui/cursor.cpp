/*
 * Shapes go straight to the adapter's cursor register, while two flags beside it remember the
 * typing mode and whether the cursor was hidden. SetCursorShape touches neither flag, so a caller
 * that sets a shape directly leaves them as they were.
 */
#include "tui/cursor.h"

namespace tui {
namespace {

bool insert_mode = true;
bool cursor_visible = true;

bool Monochrome() { return platform::VideoModeByte() == platform::kMonoVideoMode; }

CursorShape UnderlineShape() {
  return Monochrome() ? CursorShape{0x0A, 0x0B} : CursorShape{0x06, 0x07};
}

}  // namespace

CursorShape GetCursorShape() { return platform::HardwareCursorShape(); }

void SetCursorShape(CursorShape shape) { platform::HardwareCursorShape() = shape; }

void HideCursor() {
  SetCursorShape(CursorShape{platform::kCursorHiddenBit, 0x00});
  cursor_visible = false;
}

void RestoreCursor() {
  SetCursorShape(UnderlineShape());
  cursor_visible = true;
}

void SetOverwriteCursor() {
  SetCursorShape(Monochrome() ? CursorShape{0x02, 0x0B} : CursorShape{0x02, 0x08});
}

void ToggleInsertCursor() {
  // The shape on the adapter decides, not insert_mode: a toggle from a hidden cursor gives the
  // underline and insert mode, whatever the mode was.
  if (GetCursorShape() == UnderlineShape()) {
    insert_mode = false;
    SetOverwriteCursor();
  } else {
    insert_mode = true;
    HideCursor();
    RestoreCursor();
  }
}

bool InsertMode() { return insert_mode; }
bool CursorVisible() { return cursor_visible; }

void ResetCursorLayer() {
  insert_mode = true;
  cursor_visible = true;
}

}  // namespace tui
