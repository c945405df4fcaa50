// The characters beside video memory that a cell byte cannot hold: text from outside (file
// lines, names, typed fields) shown in a UTF-8 terminal, each well-formed character in one cell
// and an East Asian wide one in two. Video memory stays the truth: a cell written through the
// layer also holds a stand-in byte in video memory (the code page 437 byte of the same glyph
// where there is one, else '?'), and the layer's character counts only while its cell still
// holds that byte, so any write that passes the layer by simply wins. The screen layer above
// writes both through the same operations; the terminal display and golden screens read both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc_state.h"

namespace platform {

struct LayerCell {
  std::uint8_t length = 0;  // bytes of the UTF-8 character; 0: the cell byte shows as it is
  std::uint8_t stand_in = 0;
  bool right_half = false;  // the second cell of the wide character in the cell to its left
  std::array<char, 4> bytes{};
  friend bool operator==(const LayerCell&, const LayerCell&) = default;
};

inline constexpr int kScreenCells = kScreenColumns * kScreenRows;
using TextLayer = std::array<LayerCell, kScreenCells>;

// The layer beside the buffer at a video segment, and beside the buffer the mode shows.
TextLayer& TextLayerOf(std::uint16_t segment);
TextLayer& ActiveTextLayer();

// Whether text from outside is UTF-8: on the screen through the layer, and from the keyboard
// as its UTF-8 bytes. Set from the locale when the full-screen display starts; off at power-on,
// when every byte is one cell and one character.
bool& Utf8Text();

// What a cell shows, with the layer's word checked against video memory: the character's
// bytes, empty when the cell's byte shows through the glyph table. A wide character shows
// only while both of its cells are intact; its second cell then shows nothing of its own
// (right_half is set).
struct ShownCell {
  std::string_view character;
  int width = 1;
  bool right_half = false;
};
ShownCell ShownCellAt(const VideoBuffer& video, const TextLayer& layer, int index);

// Both layers empty (power-on).
void ResetTextLayers();

}  // namespace platform
