#include "tui/window_stack.h"

#include <algorithm>
#include <cstring>

#include "platform/display.h"
#include "platform/pending_drawing.h"
#include "platform/text_layer.h"
#include "support/console.h"
#include "support/heap_guard.h"
#include "tui/screen.h"

namespace tui {
namespace {

std::array<WindowRecord, kWindowLimit> window_stack;
int window_depth = 0;
// failed_opens_above[d]: opens that failed while d windows were open and whose CloseWindow is
// still to come. Strict nesting means they are closed before window d is.
std::array<int, kWindowLimit + 1> failed_opens_above{};
std::uint16_t window_segment = platform::kColourSegment;
// The text layer as each window found it, beside the cells its record keeps. Host memory, not
// the kit's heap: the layer is the host's addition to the screen.
std::array<platform::TextLayer, kWindowLimit> saved_layers;

WindowRecord& TopWindow() { return window_stack[static_cast<std::size_t>(window_depth - 1)]; }

std::uint8_t Byte(int value) { return static_cast<std::uint8_t>(value); }

// A window needs its frame on the screen and at least one cell inside it; anything else would
// make the inside's text window invalid and the console's full screen be cleared instead.
bool FitsScreen(int x1, int y1, int x2, int y2) {
  return x1 >= 1 && y1 >= 1 && x2 <= platform::kScreenColumns && y2 <= platform::kScreenRows &&
         x2 - x1 >= 2 && y2 - y1 >= 2;
}

void Open(int x1, int y1, int x2, int y2, std::uint8_t fill_attr, std::uint8_t frame_attr,
          int style, bool with_shadow) {
  // What the screen beneath still keeps back is drawn before it is saved.
  platform::DrawPending();
  platform::StartDisplay();
  if (!FitsScreen(x1, y1, x2, y2) || !PushWindow(x1, y1, x2, y2)) {
    ++failed_opens_above[static_cast<std::size_t>(window_depth)];
    return;
  }
  TopWindow().has_shadow = with_shadow;
  SaveArea(x1, y1, x2, y2);
  DrawFrame(x1, y1, x2, y2, frame_attr, style);
  if (with_shadow) DrawShadow(x1, y1, x2, y2);
  support::SetTextWindow(x1 + 1, y1 + 1, x2 - 1, y2 - 1);
  ClearWindow(fill_attr);
}

}  // namespace

const std::array<WindowRecord, kWindowLimit>& WindowStack() { return window_stack; }
int WindowDepth() { return window_depth; }

void InitWindows() {
  window_segment = VideoSegment();
  window_stack = {};
  window_depth = 0;
  failed_opens_above = {};
}

bool PushWindow(int x1, int y1, int x2, int y2) {
  bool pushed = false;
  if (window_depth < kWindowLimit) {
    ++window_depth;
    WindowRecord& record = TopWindow();
    record = WindowRecord{};
    support::TextWindowRect text_window = support::CurrentTextWindow();
    record.old_cursor_x = Byte(support::CursorX());
    record.old_cursor_y = Byte(support::CursorY());
    record.old_attr = support::CurrentAttr();
    record.old_win_left = Byte(text_window.left + 1);
    record.old_win_right = Byte(text_window.right + 1);
    record.old_win_top = Byte(text_window.top + 1);
    record.old_win_bottom = Byte(text_window.bottom + 1);
    record.left = Byte(x1);
    record.right = Byte(x2);
    record.top = Byte(y1);
    record.bottom = Byte(y2);
    void* table = nullptr;
    // An out-of-memory window may open (and close again) above this record meanwhile.
    if (support::SafeGetMem(table, kRowTableBytes)) {
      record.row_table = static_cast<std::uint8_t**>(table);
      std::fill_n(record.row_table, platform::kScreenRows, nullptr);
      failed_opens_above[static_cast<std::size_t>(window_depth)] = 0;
      pushed = true;
    } else {
      --window_depth;
    }
  }
  support::SetTextWindow(1, 1, platform::kScreenColumns, platform::kScreenRows);
  return pushed;
}

void SaveArea(int x1, int y1, int x2, int y2) {
  WindowRecord& record = TopWindow();
  int saved_right = std::min(x2 + 2, platform::kScreenColumns);
  int saved_bottom = y2 < platform::kScreenRows ? y2 + 1 : y2;
  record.screen_offset = static_cast<std::uint16_t>((y1 - 1) * platform::kRowBytes + (x1 - 1) * 2);
  record.row_bytes = Byte((saved_right - x1 + 1) * 2);
  record.row_count = Byte(saved_bottom - y1 + 1);
  saved_layers[static_cast<std::size_t>(window_depth - 1)] = platform::TextLayerOf(window_segment);
  for (int i = 0; i < record.row_count; ++i) {
    record.row_table[i] = nullptr;
    void* block = nullptr;
    if (support::SafeGetMem(block, record.row_bytes)) {
      // Taken after the block: an out-of-memory window shown meanwhile has restored the screen.
      const platform::VideoBuffer& video = platform::VideoMemory(window_segment);
      std::memcpy(block, video.data() + record.screen_offset + i * platform::kRowBytes,
                  record.row_bytes);
      record.row_table[i] = static_cast<std::uint8_t*>(block);
    }
  }
}

void OpenWindow(int x1, int y1, int x2, int y2, std::uint8_t fill_attr, std::uint8_t frame_attr,
                int style) {
  Open(x1, y1, x2, y2, fill_attr, frame_attr, style, false);
}

void OpenShadowWindow(int x1, int y1, int x2, int y2, std::uint8_t fill_attr,
                      std::uint8_t frame_attr, int style) {
  Open(x1, y1, x2, y2, fill_attr, frame_attr, style, true);
}

void CloseWindow() {
  int& failed_opens = failed_opens_above[static_cast<std::size_t>(window_depth)];
  if (failed_opens > 0) {
    --failed_opens;
    return;
  }
  if (window_depth == 0) return;
  WindowRecord& record = TopWindow();
  platform::VideoBuffer& video = platform::VideoMemory(window_segment);
  platform::TextLayer& layer = platform::TextLayerOf(window_segment);
  const platform::TextLayer& saved_layer = saved_layers[static_cast<std::size_t>(window_depth - 1)];
  for (int i = 0; i < record.row_count; ++i) {
    if (record.row_table[i] == nullptr) continue;
    std::memcpy(video.data() + record.screen_offset + i * platform::kRowBytes, record.row_table[i],
                record.row_bytes);
    const int first_cell = record.screen_offset / 2 + i * platform::kScreenColumns;
    std::copy_n(saved_layer.begin() + first_cell, record.row_bytes / 2, layer.begin() + first_cell);
  }
  for (int i = 0; i < record.row_count; ++i) {
    void* block = record.row_table[i];
    support::SafeFreeMem(block, record.row_bytes);
    record.row_table[i] = nullptr;
  }
  void* table = record.row_table;
  support::SafeFreeMem(table, kRowTableBytes);
  record.row_table = nullptr;
  support::SetTextWindow(record.old_win_left, record.old_win_top, record.old_win_right,
                         record.old_win_bottom);
  support::MoveCursor(record.old_cursor_x, record.old_cursor_y);
  support::CurrentAttr() = record.old_attr;
  --window_depth;
  // The window beneath is on top again: what it kept back while covered can be drawn.
  platform::DrawPending();
}

}  // namespace tui
