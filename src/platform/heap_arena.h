// The run-time heap: a bounded arena, so that the largest free block is a real figure and
// running out of memory can be met and tested. Only the kit's blocks and the engine's read
// buffer live here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

inline constexpr std::size_t kDefaultHeapSize = 256 * 1024;
// Blocks are handed out in multiples of this many bytes, as a real-mode heap did.
inline constexpr std::size_t kHeapGranule = 8;

// Empties the arena and gives it the size; the default size at program start. Every block
// taken before is gone.
void ResetHeap(std::size_t size = kDefaultHeapSize);

// Size in bytes of the largest block that could be taken now.
std::size_t HeapLargestFree();
// Total free bytes.
std::size_t HeapTotalFree();

// A block of size bytes (1 or more), or nullptr when no free block is large enough.
void* HeapAlloc(std::size_t size);
// Gives back a block taken with HeapAlloc; size must be the size it was taken with.
void HeapRelease(void* block, std::size_t size);

}  // namespace platform
