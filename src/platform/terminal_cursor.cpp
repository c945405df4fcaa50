#include "platform/terminal_cursor.h"

namespace platform {
namespace {

constexpr int kColourCellLines = 8;
constexpr int kMonoCellLines = 14;
constexpr int kBlinkingBlock = 1;
constexpr int kBlinkingUnderline = 3;

}  // namespace

CursorLook LookOfCursor(CursorShape shape, std::uint8_t video_mode) {
  if ((shape.start & kCursorHiddenBit) != 0) return CursorLook::kHidden;
  int cell_lines = video_mode == kMonoVideoMode ? kMonoCellLines : kColourCellLines;
  // Only the low five bits are the line number.
  int start = shape.start & 0x1F;
  // A start line below the end line shows no cursor on a VGA adapter.
  if (start > (shape.end & 0x1F)) return CursorLook::kHidden;
  return start >= cell_lines / 2 ? CursorLook::kUnderline : CursorLook::kBlock;
}

int CursorStyleParameter(CursorLook look) {
  return look == CursorLook::kBlock ? kBlinkingBlock : kBlinkingUnderline;
}

}  // namespace platform
