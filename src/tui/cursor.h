// The cursor layer: the text cursor's shape in scan lines (the emulated int 10h functions 01h
// and 03h), hidden, the adapter's underline (insert) or tall (overwrite) cursor. The adapter is
// told by the video mode byte: 7 is monochrome, with its 14-line cells.
#pragma once

#include "platform/pc_state.h"

namespace tui {

using CursorShape = platform::CursorShape;

CursorShape GetCursorShape();
void SetCursorShape(CursorShape shape);

// The invisible-cursor bit (start line 20h, end line 00h); CursorVisible becomes false.
void HideCursor();
// The adapter's underline cursor (0Ah-0Bh monochrome, else 06h-07h); CursorVisible becomes true.
// No shape is saved by HideCursor or restored here.
void RestoreCursor();
// The tall cursor: 02h-0Bh monochrome, else 02h-08h.
void SetOverwriteCursor();
// From the underline cursor to the tall one with InsertMode off; from any other shape (tall or
// hidden) to the underline cursor with InsertMode on.
void ToggleInsertCursor();

// Typing inserts (true) or overwrites; true at start, changed only by ToggleInsertCursor.
bool InsertMode();
// False after HideCursor, true after RestoreCursor; true at start.
bool CursorVisible();

// Program start and tests: InsertMode and CursorVisible true again. The shape is left alone.
void ResetCursorLayer();

}  // namespace tui
