// The emulated PC beneath Zarn: the two text video buffers, the BIOS data bytes that the
// program reads (video mode, break flag) and the hardware cursor. Plain data: tests read and
// write it directly; the terminal display (display.h) shows it.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kRowBytes = kScreenColumns * 2;
inline constexpr int kVideoBytes = kScreenRows * kRowBytes;  // 4000

inline constexpr std::uint16_t kColourSegment = 0xB800;
inline constexpr std::uint16_t kMonoSegment = 0xB000;
inline constexpr std::uint8_t kMonoVideoMode = 7;

using VideoBuffer = std::array<std::uint8_t, kVideoBytes>;

// The buffer at a video segment: B000h is the monochrome buffer, anything else the colour one.
VideoBuffer& VideoMemory(std::uint16_t segment);
// The buffer that the current video mode shows: what the terminal draws.
VideoBuffer& ActiveVideoMemory();

// BIOS data area bytes: the video mode (0040:0049h) and the break flag (0040:0071h).
std::uint8_t& VideoModeByte();
std::uint8_t& BreakFlag();

// The cursor's shape in scan lines; bit 5 of the start line (20h) hides it.
struct CursorShape {
  std::uint8_t start = 0x06;
  std::uint8_t end = 0x07;
  friend bool operator==(const CursorShape&, const CursorShape&) = default;
};
inline constexpr std::uint8_t kCursorHiddenBit = 0x20;
CursorShape& HardwareCursorShape();

// The hardware cursor's cell, 1-based absolute column and row.
struct CursorCell {
  int column = 1;
  int row = 1;
};
CursorCell& HardwareCursorCell();

// Back to power-on: both buffers blank in 07h, colour mode 3, underline cursor at (1, 1),
// empty key queue, no characters beside the cells (text_layer.h).
void ResetPc();

}  // namespace platform
