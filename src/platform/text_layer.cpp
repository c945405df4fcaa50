/*
 * Two character layers, one for each video buffer, and the UTF-8 flag live in one static object
 * that is handed out by reference. ShownCellAt sets a layer cell against the video byte and, for a
 * wide character, against the neighbouring cell as well. If a check fails it returns a default
 * ShownCell, so the video byte shows instead.
 */
#include "platform/text_layer.h"

#include "platform/utf8.h"

namespace platform {
namespace {

struct Layers {
  TextLayer colour{};
  TextLayer mono{};
  bool utf8 = false;
};

Layers& State() {
  static Layers layers;
  return layers;
}

// Video memory holds two bytes a cell, so cell 81 is checked at byte 162; the attribute byte after
// it may change without losing the character.
bool Intact(const VideoBuffer& video, const LayerCell& cell, int index) {
  return cell.length > 0 && video[static_cast<std::size_t>(index) * 2] == cell.stand_in;
}

}  // namespace

TextLayer& TextLayerOf(std::uint16_t segment) {
  return segment == kMonoSegment ? State().mono : State().colour;
}

TextLayer& ActiveTextLayer() {
  return TextLayerOf(VideoModeByte() == kMonoVideoMode ? kMonoSegment : kColourSegment);
}

bool& Utf8Text() { return State().utf8; }

ShownCell ShownCellAt(const VideoBuffer& video, const TextLayer& layer, int index) {
  const LayerCell& cell = layer[static_cast<std::size_t>(index)];
  if (!Intact(video, cell, index)) return {};
  std::string_view character(cell.bytes.data(), cell.length);
  if (cell.right_half) {
    // Shown by the cell to its left, if that one is still the wide character's first half.
    if (index % kScreenColumns == 0) return {};
    const LayerCell& left = layer[static_cast<std::size_t>(index) - 1];
    if (!Intact(video, left, index - 1) || left.right_half || left.bytes != cell.bytes) return {};
    return {{}, 0, true};
  }
  Utf8Char decoded = DecodeUtf8(cell.bytes.data(), cell.length);
  // Bytes that do not decode count as one cell wide, and so does a zero-width character below.
  int width = decoded.length == 0 ? 1 : Utf8CellWidth(decoded.code);
  if (width == 2) {
    // The second half must be intact and the character's, in the same row.
    if (index % kScreenColumns == kScreenColumns - 1) return {};
    const LayerCell& right = layer[static_cast<std::size_t>(index) + 1];
    if (!Intact(video, right, index + 1) || !right.right_half || right.bytes != cell.bytes) {
      return {};
    }
  }
  return {character, width == 2 ? 2 : 1, false};
}

void ResetTextLayers() {
  State().colour = TextLayer{};
  State().mono = TextLayer{};
  State().utf8 = false;
}

}  // namespace platform
