// The run time's heap services over the bounded arena: the largest free block, and blocks taken
// and given back by size. Callers take at most 65528 bytes at a time and only less than the
// largest free block.
#pragma once

#include <cstdint>

namespace support {

inline constexpr std::uint16_t kLargestHeapRequest = 65528;

std::int32_t LargestFreeBlock();
void* AllocBlock(std::uint16_t size);
void ReleaseBlock(void* block, std::uint16_t size);

}  // namespace support
