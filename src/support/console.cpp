// The console's text window, attribute and cursor, and its line output into video memory (and,
// while no full-screen display shows that memory, onto standard output as well).
#include "support/console.h"

#include <cstdio>

#include "platform/display.h"
#include "platform/pc_state.h"
#include "platform/text_layer.h"

namespace support {
namespace {

TextWindowRect text_window;
std::uint8_t current_attr = 0x07;

int WindowWidth() { return text_window.right - text_window.left + 1; }
int WindowHeight() { return text_window.bottom - text_window.top + 1; }

platform::LayerCell& LayerAt(int column0, int row0) {
  return platform::ActiveTextLayer()[static_cast<std::size_t>(row0 * platform::kScreenColumns +
                                                              column0)];
}

// A cell about to be written: a character beside it in the layer is gone.
std::uint8_t* CellAt(int column0, int row0) {
  LayerAt(column0, row0) = {};
  return &platform::ActiveVideoMemory()[row0 * platform::kRowBytes + column0 * 2];
}

void BlankRow(int row0) {
  for (int column0 = text_window.left; column0 <= text_window.right; ++column0) {
    std::uint8_t* cell = CellAt(column0, row0);
    cell[0] = ' ';
    cell[1] = current_attr;
  }
}

void ScrollUp() {
  for (int row0 = text_window.top; row0 < text_window.bottom; ++row0) {
    for (int column0 = text_window.left; column0 <= text_window.right; ++column0) {
      platform::LayerCell moved = LayerAt(column0, row0 + 1);
      std::uint8_t* to = CellAt(column0, row0);
      const std::uint8_t* from = CellAt(column0, row0 + 1);
      to[0] = from[0];
      to[1] = from[1];
      LayerAt(column0, row0) = moved;
    }
  }
  BlankRow(text_window.bottom);
}

// The cursor as a window cell; one that was moved outside the window (by whatever set the
// hardware cursor directly) is taken as the nearest window cell, so output never leaves it.
void CursorInWindow(int& x, int& y) {
  x = CursorX();
  y = CursorY();
  if (x < 1) x = 1;
  if (x > WindowWidth()) x = WindowWidth();
  if (y < 1) y = 1;
  if (y > WindowHeight()) y = WindowHeight();
}

void PlaceCursor(int x, int y) {
  platform::CursorCell& cell = platform::HardwareCursorCell();
  cell.column = text_window.left + x;
  cell.row = text_window.top + y;
}

void BreakLine(int& x, int& y) {
  x = 1;
  if (y < WindowHeight()) {
    ++y;
  } else {
    ScrollUp();
  }
}

void CopyToStandardOutput(std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

}  // namespace

void ResetConsole() {
  text_window = TextWindowRect{};
  current_attr = 0x07;
  PlaceCursor(1, 1);
}

void SetTextWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > platform::kScreenColumns || y2 > platform::kScreenRows || x1 > x2 ||
      y1 > y2) {
    return;
  }
  text_window.left = static_cast<std::uint8_t>(x1 - 1);
  text_window.top = static_cast<std::uint8_t>(y1 - 1);
  text_window.right = static_cast<std::uint8_t>(x2 - 1);
  text_window.bottom = static_cast<std::uint8_t>(y2 - 1);
  PlaceCursor(1, 1);
}

TextWindowRect CurrentTextWindow() { return text_window; }

std::uint8_t& CurrentAttr() { return current_attr; }

void ClearTextWindow() {
  for (int row0 = text_window.top; row0 <= text_window.bottom; ++row0) BlankRow(row0);
  PlaceCursor(1, 1);
}

void MoveCursor(int x, int y) {
  if (x < 1 || y < 1 || x > WindowWidth() || y > WindowHeight()) return;
  PlaceCursor(x, y);
}

int CursorX() { return platform::HardwareCursorCell().column - text_window.left; }
int CursorY() { return platform::HardwareCursorCell().row - text_window.top; }

void WriteText(std::string_view text) {
  if (!platform::DisplayActive()) CopyToStandardOutput(text);
  int x = 1;
  int y = 1;
  CursorInWindow(x, y);
  for (char ch : text) {
    std::uint8_t* cell = CellAt(text_window.left + x - 1, text_window.top + y - 1);
    cell[0] = static_cast<std::uint8_t>(ch);
    cell[1] = current_attr;
    if (x < WindowWidth()) {
      ++x;
    } else {
      BreakLine(x, y);
    }
  }
  PlaceCursor(x, y);
}

void WriteLine(std::string_view text) {
  WriteText(text);
  if (!platform::DisplayActive()) std::fputc('\n', stdout);
  int x = 1;
  int y = 1;
  CursorInWindow(x, y);
  BreakLine(x, y);
  PlaceCursor(x, y);
}

}  // namespace support
