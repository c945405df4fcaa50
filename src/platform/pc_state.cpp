/*
 * Holds the emulated machine in one static object and hands out references into it, so callers
 * change the state directly.
 */
#include "platform/pc_state.h"

#include "platform/key_queue.h"
#include "platform/text_layer.h"

namespace platform {
namespace {

VideoBuffer BlankBuffer() {
  VideoBuffer buffer{};
  // Each cell is two bytes, character first, then attribute.
  for (int i = 0; i < kVideoBytes; i += 2) {
    buffer[i] = ' ';
    buffer[i + 1] = 0x07;
  }
  return buffer;
}

struct PcState {
  VideoBuffer colour = BlankBuffer();
  VideoBuffer mono = BlankBuffer();
  std::uint8_t video_mode = 3;
  std::uint8_t break_flag = 0;
  CursorShape cursor_shape;
  CursorCell cursor_cell;
};

PcState& State() {
  static PcState state;
  return state;
}

}  // namespace

VideoBuffer& VideoMemory(std::uint16_t segment) {
  return segment == kMonoSegment ? State().mono : State().colour;
}

// The mode is looked up at each call; a reference kept across a mode change still names the
// earlier buffer.
VideoBuffer& ActiveVideoMemory() {
  return VideoMemory(State().video_mode == kMonoVideoMode ? kMonoSegment : kColourSegment);
}

std::uint8_t& VideoModeByte() { return State().video_mode; }
std::uint8_t& BreakFlag() { return State().break_flag; }
CursorShape& HardwareCursorShape() { return State().cursor_shape; }
CursorCell& HardwareCursorCell() { return State().cursor_cell; }

void ResetPc() {
  // Assigning in place keeps references handed out earlier valid; they now see the reset values.
  State() = PcState{};
  ResetTextLayers();
  ClearKeyQueue();
}

}  // namespace platform
