/*
 * Forwards to the platform's heap arena, narrowing the largest free size to a signed 32-bit
 * number.
 */
#include "support/runtime_heap.h"

#include "platform/heap_arena.h"

namespace support {

std::int32_t LargestFreeBlock() { return static_cast<std::int32_t>(platform::HeapLargestFree()); }
void* AllocBlock(std::uint16_t size) { return platform::HeapAlloc(size); }
void ReleaseBlock(void* block, std::uint16_t size) { platform::HeapRelease(block, size); }

}  // namespace support
