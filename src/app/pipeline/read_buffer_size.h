// The size of a file's read buffer: 16384 bytes, less when the heap's largest free block is
// smaller (rounded down to a multiple of 16), and only just more than the file when the file is
// smaller, so that a file of up to 16 KB is read in one piece.
#pragma once

#include <cstdint>

namespace app {

inline constexpr std::uint16_t kFullReadBuffer = 16384;
// No buffer can be had: the file is passed over for want of memory and never read.
inline constexpr std::uint16_t kNoReadBuffer = 0;

// largest_free_block as the heap reports it; file_size in bytes.
std::uint16_t ReadBufferSize(std::uint64_t file_size, std::int64_t largest_free_block);

}  // namespace app
