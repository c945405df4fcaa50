// Screen output primitives: characters and attributes stored straight into text video memory at
// absolute cells, box frames and drop shadows, and small bridges to the console's text window.
// Columns and rows are 1-based (1..80, 1..25) except the x of PutText and PutTextAttr, a 0-based
// column. Nothing is clipped: a text that runs past column 80 goes on in the next row. Only a
// store outside the 4000 bytes of the screen is impossible; it is dropped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/counted_string.h"

namespace tui {

// Frame sets, by FrameStyle 0..4: horizontal, vertical, top-left, top-right, bottom-left and
// bottom-right, as code page 437 bytes. 0 blank, 1 single, 2 double, 3 double horizontal with
// single vertical, 4 single horizontal with double vertical.
inline constexpr int kFrameStyles = 5;
const std::array<support::CountedString, kFrameStyles>& FrameSets();

inline constexpr std::uint8_t ShadowAttr = 0x08;

// A text window's corners, 1-based inclusive absolute cells.
struct WindowCorners {
  std::uint8_t x1 = 1;
  std::uint8_t y1 = 1;
  std::uint8_t x2 = 80;
  std::uint8_t y2 = 25;
  friend bool operator==(const WindowCorners&, const WindowCorners&) = default;
};

// B000h when the video mode byte is 7 (monochrome), otherwise B800h.
std::uint16_t VideoSegment();
// The segment every write goes to, taken once by InitScreen.
std::uint16_t VideoBase();
void InitScreen();

// CurrentAttr := attr, then the console's text window is cleared and its cursor homed.
void ClearWindow(std::uint8_t attr);

void PutChar(int x, int y, std::uint8_t ch);
void PutAttr(int x, int y, std::uint8_t attr);
// Attributes of count cells from (x, y) rightward.
void FillAttr(int x, int y, int count, std::uint8_t attr);
// Characters of text from 0-based column x of row y; attributes untouched.
void PutText(int x, int y, std::string_view text);
// PutText, then exactly the cells written get attr.
void PutTextAttr(int x, int y, std::uint8_t attr, std::string_view text);
void FillRectAttr(int x1, int y1, int x2, int y2, std::uint8_t attr);
// Every cell of the rectangle becomes a blank in attr.
void BlankRect(int x1, int y1, int x2, int y2, std::uint8_t attr);

// The border of the rectangle in FrameSets[style] and attr; the inside is untouched. A style
// outside 0..4 draws the blank frame.
void DrawFrame(int x1, int y1, int x2, int y2, std::uint8_t attr, int style);
// attr on every border cell; characters untouched.
void FrameAttr(int x1, int y1, int x2, int y2, std::uint8_t attr);
// ShadowAttr on the two columns to the right of the window (from its second row to the row below
// it) and the row below it (from its third column), as far as they lie on the screen.
void DrawShadow(int x1, int y1, int x2, int y2);

// Text from outside (file lines, names, typed fields) as the screen shows it. With UTF-8 text
// on (platform::Utf8Text) each well-formed, showable character beyond ASCII takes one cell, an
// East Asian wide one two, and is kept beside video memory in the text layer; every other byte
// (ASCII, controls, bytes that are no part of UTF-8) takes one cell through the glyph table.
// Without it every byte is one cell, as for the program's own texts.
struct OutsideChar {
  std::size_t length = 1;  // bytes
  int width = 1;           // cells
  bool layered = false;    // shown through the text layer
};
OutsideChar OutsideCharAt(std::string_view text, std::size_t at);
// Cells of the whole text.
int OutsideCells(std::string_view text);
// The start of the longest end of text that takes at most max_cells cells, whole characters
// only; `cells` receives the cells it takes. Reads no more of text than that end and a
// character before it, so a long line costs no more than a short one.
std::size_t OutsideTailStart(std::string_view text, int max_cells, int& cells);
// Puts the text from 0-based column x of row y into at most `cells` cells (attributes
// untouched); a wide character that would not fit whole ends it there. Returns the cells
// written.
int PutOutsideText(int x, int y, std::string_view text, int cells);

// A position relative to the console's text window made absolute, as an unsigned byte.
std::uint8_t ScreenColumn(std::int8_t x);
std::uint8_t ScreenRow(std::int8_t y);

WindowCorners SaveTextWindow();
void RestoreTextWindow(const WindowCorners& corners);

}  // namespace tui
