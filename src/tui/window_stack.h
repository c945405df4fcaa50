// The window stack: framed pop-up windows, strictly nested. Opening a window saves the screen it
// covers (with room for a drop shadow: two columns to the right and one row below, as far as the
// screen goes), the console's text window, cursor and attribute; draws the frame (and shadow);
// and makes the cleared inside the console's text window. CloseWindow puts all of it back.
// Saved rows live on the run-time heap, one block a row plus a RowTable, taken through the heap
// guard; a row whose block is refused is not saved and keeps on close what the window left.
//
// Every open must be matched by one CloseWindow. An open that fails (no heap for the RowTable,
// or kWindowLimit windows already open) draws nothing, leaves the console's text window at the
// full screen, and is remembered, so that its CloseWindow does nothing instead of closing the
// window beneath. Opening a window starts the full-screen display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc_state.h"

namespace tui {

inline constexpr int kWindowLimit = 50;
// The RowTable holds one pointer for each screen row.
inline constexpr std::size_t kRowTableBytes = platform::kScreenRows * sizeof(std::uint8_t*);

struct WindowRecord {
  // Entry i for saved row i (0-based); null when that row was not saved.
  std::uint8_t** row_table = nullptr;
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  std::uint8_t top = 0;
  std::uint8_t bottom = 0;
  std::uint8_t old_win_left = 0;
  std::uint8_t old_win_right = 0;
  std::uint8_t old_win_top = 0;
  std::uint8_t old_win_bottom = 0;
  std::uint8_t old_cursor_x = 0;
  std::uint8_t old_cursor_y = 0;
  std::uint8_t row_bytes = 0;
  std::uint8_t row_count = 0;
  bool has_shadow = false;
  std::uint8_t old_attr = 0;
  std::uint16_t screen_offset = 0;
};

// The open windows, entry 0 the bottom one; WindowDepth of them are in use.
const std::array<WindowRecord, kWindowLimit>& WindowStack();
int WindowDepth();

// Start-up: takes the video segment and empties the stack. Blocks of windows still open are
// forgotten, not released: callers reset the heap with it.
void InitWindows();

// Records a new top window with the state to restore and takes its RowTable; false (with the
// stack as it was) when that is refused or the stack is full. Either way the console's text
// window is then the full screen.
bool PushWindow(int x1, int y1, int x2, int y2);
// Saves the screen area of the top window, one heap block a row.
void SaveArea(int x1, int y1, int x2, int y2);

void OpenWindow(int x1, int y1, int x2, int y2, std::uint8_t fill_attr, std::uint8_t frame_attr,
                int style);
void OpenShadowWindow(int x1, int y1, int x2, int y2, std::uint8_t fill_attr,
                      std::uint8_t frame_attr, int style);
void CloseWindow();

}  // namespace tui
