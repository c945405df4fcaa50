#include "tui/screen.h"

#include <algorithm>

#include "platform/cp437_glyphs.h"
#include "platform/pc_state.h"
#include "platform/text_layer.h"
#include "platform/utf8.h"
#include "support/console.h"

namespace tui {
namespace {

std::uint16_t video_base = platform::kColourSegment;

// Byte offset of a 1-based cell's character; its attribute is one byte further. (1, 1) gives 0 and
// (80, 25) gives 24 * 160 + 79 * 2 = 3998; (81, 1) gives 160, the first cell of row 2, which is
// how a long text runs on.
int CellOffset(int x, int y) { return (y - 1) * platform::kRowBytes + (x - 1) * 2; }

// The video memory and its layer, asked for once by what writes many bytes: the status line is
// written for every file.
struct Cells {
  Cells() : memory(platform::VideoMemory(video_base)), layer(platform::TextLayerOf(video_base)) {}

  void Store(int offset, std::uint8_t value) {
    if (offset < 0 || offset >= platform::kVideoBytes) return;
    memory[offset] = value;
    // A character byte written: whatever the layer held for the cell is gone.
    if (offset % 2 == 0) layer[static_cast<std::size_t>(offset / 2)] = {};
  }

  platform::VideoBuffer& memory;
  platform::TextLayer& layer;
};

void StoreByte(int offset, std::uint8_t value) { Cells().Store(offset, value); }

// A layered character in the cell at offset, as its first half or its second.
void StoreLayered(int offset, std::string_view character, bool right_half) {
  if (offset < 0 || offset >= platform::kVideoBytes) return;
  platform::Utf8Char decoded = platform::DecodeUtf8(character.data(), character.size());
  std::uint8_t stand_in = '?';
  if (!right_half) {
    if (auto byte = platform::Cp437ByteForGlyph(decoded.code)) stand_in = *byte;
  }
  // The order matters: StoreByte empties the layer entry of this cell, so filling the entry first
  // would lose the character.
  StoreByte(offset, stand_in);
  platform::LayerCell& cell =
      platform::TextLayerOf(video_base)[static_cast<std::size_t>(offset / 2)];
  cell.length = static_cast<std::uint8_t>(character.size());
  cell.stand_in = stand_in;
  cell.right_half = right_half;
  std::copy(character.begin(), character.end(), cell.bytes.begin());
}

// The border cells in drawing order: top and bottom edges, left and right edges, then the
// corners.
template <typename Visit>
void VisitBorder(int x1, int y1, int x2, int y2, Visit visit) {
  // The loops leave the corners out. The slot is the index into a FrameSets entry: 0 and 1 for the
  // edges, 2 to 5 for the corners.
  for (int c = x1 + 1; c <= x2 - 1; ++c) {
    visit(c, y1, 0);
    visit(c, y2, 0);
  }
  for (int r = y1 + 1; r <= y2 - 1; ++r) {
    visit(x1, r, 1);
    visit(x2, r, 1);
  }
  visit(x1, y1, 2);
  visit(x2, y1, 3);
  visit(x1, y2, 4);
  visit(x2, y2, 5);
}

}  // namespace

const std::array<support::CountedString, kFrameStyles>& FrameSets() {
  static const std::array<support::CountedString, kFrameStyles> sets = {
      support::CountedString("\x20\x20\x20\x20\x20\x20"),
      support::CountedString("\xC4\xB3\xDA\xBF\xC0\xD9"),
      support::CountedString("\xCD\xBA\xC9\xBB\xC8\xBC"),
      support::CountedString("\xCD\xB3\xD5\xB8\xD4\xBE"),
      support::CountedString("\xC4\xBA\xD6\xB7\xD3\xBD"),
  };
  return sets;
}

std::uint16_t VideoSegment() {
  return platform::VideoModeByte() == platform::kMonoVideoMode ? platform::kMonoSegment
                                                               : platform::kColourSegment;
}

std::uint16_t VideoBase() { return video_base; }

void InitScreen() { video_base = VideoSegment(); }

void ClearWindow(std::uint8_t attr) {
  support::CurrentAttr() = attr;
  support::ClearTextWindow();
}

void PutChar(int x, int y, std::uint8_t ch) { StoreByte(CellOffset(x, y), ch); }

// The attribute byte has an odd offset, so Store leaves the layer entry alone and a layered
// character survives recolouring.
void PutAttr(int x, int y, std::uint8_t attr) { StoreByte(CellOffset(x, y) + 1, attr); }

void FillAttr(int x, int y, int count, std::uint8_t attr) {
  for (int i = 0; i < count; ++i) PutAttr(x + i, y, attr);
}

void PutText(int x, int y, std::string_view text) {
  int offset = CellOffset(x + 1, y);
  Cells cells;
  for (char ch : text) {
    if (offset >= platform::kVideoBytes) return;
    cells.Store(offset, static_cast<std::uint8_t>(ch));
    offset += 2;
  }
}

OutsideChar OutsideCharAt(std::string_view text, std::size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80 || !platform::Utf8Text()) return {};
  platform::Utf8Char ch =
      platform::DecodeUtf8(text.data() + at, std::min<std::size_t>(4, text.size() - at));
  if (ch.length == 0 || !platform::Utf8Showable(ch.code)) return {};
  // Any cell width but 2 counts as 1, so that a layered character moves the callers on by at least
  // one cell.
  return {ch.length, platform::Utf8CellWidth(ch.code) == 2 ? 2 : 1, true};
}

int OutsideCells(std::string_view text) {
  int cells = 0;
  for (std::size_t at = 0; at < text.size();) {
    OutsideChar ch = OutsideCharAt(text, at);
    cells += ch.width;
    at += ch.length;
  }
  return cells;
}

std::size_t OutsideTailStart(std::string_view text, int max_cells, int& cells) {
  cells = 0;
  std::size_t start = text.size();
  while (start > 0) {
    // The character that ends at `start`: a layered one of 2 to 4 bytes, else one byte. A byte
    // that begins a layered character is never inside another, so this is where reading from
    // the front would have cut too.
    std::size_t length = 1;
    // Only a character of exactly k bytes ends at start; a shorter one beginning there ends
    // earlier. With the bytes 61 C3 A9 and start 3, k = 3 finds the one-byte 61 and k = 2 finds C3
    // A9.
    for (std::size_t k = std::min<std::size_t>(4, start); k >= 2; --k) {
      if (OutsideCharAt(text, start - k).length == k) {
        length = k;
        break;
      }
    }
    int width = OutsideCharAt(text, start - length).width;
    // Stops at the first character that does not fit, even if a narrower one stands before it. Two
    // wide characters and max_cells 3 give the second one only, with cells = 2.
    if (cells + width > max_cells) break;
    cells += width;
    start -= length;
  }
  return start;
}

int PutOutsideText(int x, int y, std::string_view text, int cells) {
  int offset = CellOffset(x + 1, y);
  int used = 0;
  Cells store;
  for (std::size_t at = 0; at < text.size() && used < cells;) {
    OutsideChar ch = OutsideCharAt(text, at);
    // A wide character with one cell left ends the text: two wide ones in 3 cells return 2, and
    // the third cell keeps what it showed.
    if (used + ch.width > cells) break;
    if (ch.layered) {
      std::string_view character = text.substr(at, ch.length);
      StoreLayered(offset, character, false);
      if (ch.width == 2) StoreLayered(offset + 2, character, true);
    } else {
      store.Store(offset, static_cast<std::uint8_t>(text[at]));
    }
    offset += 2 * ch.width;
    used += ch.width;
    at += ch.length;
  }
  return used;
}

void PutTextAttr(int x, int y, std::uint8_t attr, std::string_view text) {
  PutText(x, y, text);
  FillAttr(x + 1, y, static_cast<int>(text.size()), attr);
}

void FillRectAttr(int x1, int y1, int x2, int y2, std::uint8_t attr) {
  int width = x2 - x1 + 1;
  for (int row = y1; row <= y2; ++row) FillAttr(x1, row, width, attr);
}

void BlankRect(int x1, int y1, int x2, int y2, std::uint8_t attr) {
  for (int c = x1; c <= x2; ++c) {
    for (int r = y1; r <= y2; ++r) PutTextAttr(c - 1, r, attr, " ");
  }
}

void DrawFrame(int x1, int y1, int x2, int y2, std::uint8_t attr, int style) {
  if (style < 0 || style >= kFrameStyles) style = 0;
  const support::CountedString& set = FrameSets()[static_cast<std::size_t>(style)];
  VisitBorder(x1, y1, x2, y2, [&set](int x, int y, std::size_t slot) {
    PutChar(x, y, static_cast<std::uint8_t>(set[slot]));
  });
  FrameAttr(x1, y1, x2, y2, attr);
}

void FrameAttr(int x1, int y1, int x2, int y2, std::uint8_t attr) {
  VisitBorder(x1, y1, x2, y2, [attr](int x, int y, std::size_t) { PutAttr(x, y, attr); });
}

// For a window 22, 9, 58, 14 the shadow takes columns 59 and 60 in rows 10 to 15 and columns 24 to
// 58 in row 15. SaveArea in window_stack.cpp keeps two columns and one row more than the window; a
// wider shadow would stay behind on close.
void DrawShadow(int x1, int y1, int x2, int y2) {
  const int last_column = platform::kScreenColumns;
  const int last_row = platform::kScreenRows;
  for (int column = x2 + 1; column <= x2 + 2 && column <= last_column; ++column) {
    for (int row = y1 + 1; row <= y2 + 1 && row <= last_row; ++row)
      PutAttr(column, row, ShadowAttr);
  }
  if (y2 < last_row) {
    for (int column = x1 + 2; column <= x2; ++column) PutAttr(column, y2 + 1, ShadowAttr);
  }
}

// The console's window edges are 0-based and x is 1-based, so their sum is already a 1-based
// column: left 22 and x 1 give 23.
std::uint8_t ScreenColumn(std::int8_t x) {
  return static_cast<std::uint8_t>(x + support::CurrentTextWindow().left);
}

std::uint8_t ScreenRow(std::int8_t y) {
  return static_cast<std::uint8_t>(y + support::CurrentTextWindow().top);
}

WindowCorners SaveTextWindow() {
  support::TextWindowRect window = support::CurrentTextWindow();
  return WindowCorners{
      static_cast<std::uint8_t>(window.left + 1), static_cast<std::uint8_t>(window.top + 1),
      static_cast<std::uint8_t>(window.right + 1), static_cast<std::uint8_t>(window.bottom + 1)};
}

void RestoreTextWindow(const WindowCorners& corners) {
  support::SetTextWindow(corners.x1, corners.y1, corners.x2, corners.y2);
}

}  // namespace tui
