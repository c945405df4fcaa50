// The console: a text window on the 80 x 25 screen inside which line output, clearing and the
// cursor work, in the current attribute. Output goes into video memory; while the full-screen
// display has not started, line output also goes to standard output as plain text, so that what
// Zarn prints before or without its screen stays readable in the terminal.
#pragma once

#include <cstdint>
#include <string_view>

namespace support {

// The current text window, 0-based inclusive corners as the console keeps them.
struct TextWindowRect {
  std::uint8_t left = 0;
  std::uint8_t top = 0;
  std::uint8_t right = 79;
  std::uint8_t bottom = 24;
};

// The full screen, attribute 07h, cursor at the window's top left. Program start and tests.
void ResetConsole();

// 1-based inclusive absolute corners; a rectangle that does not fit the screen is ignored. The
// cursor goes to the new window's cell (1, 1).
void SetTextWindow(int x1, int y1, int x2, int y2);
TextWindowRect CurrentTextWindow();

// The attribute used by line output and ClearTextWindow.
std::uint8_t& CurrentAttr();

// The text window becomes blanks in CurrentAttr; the cursor goes to its cell (1, 1).
void ClearTextWindow();

// Cursor position relative to the text window, 1-based; it is the hardware cursor. A position
// outside the window is ignored.
void MoveCursor(int x, int y);
int CursorX();
int CursorY();

// Writes text at the cursor in CurrentAttr, wrapping inside the window and scrolling it up one
// row at its bottom. Every byte is stored as a character (a control byte shows as its glyph);
// only WriteLine breaks the line.
void WriteText(std::string_view text);
// Writes text, then the line break: column 1 of the next row, scrolling at the bottom.
void WriteLine(std::string_view text = {});

}  // namespace support
