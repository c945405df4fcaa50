/*
 * Serves blocks first-fit from one byte array, with the free space recorded outside it in a map
 * ordered by offset. HeapAlloc cuts from the front of a run and HeapRelease puts the length back,
 * joined to its neighbours, so the longest run is the largest block obtainable. Blocks carry no
 * header, so the caller must give the size again on release.
 */
#include "platform/heap_arena.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <map>
#include <memory>

namespace platform {
namespace {

// 13 becomes (13 + 7) / 8 * 8 = 16, while 16 stays 16.
std::size_t RoundUp(std::size_t size) {
  return (size + kHeapGranule - 1) / kHeapGranule * kHeapGranule;
}

struct Arena {
  std::unique_ptr<std::byte[]> bytes;
  std::size_t size = 0;
  std::map<std::size_t, std::size_t> free_runs;  // offset -> length, never adjacent
};

Arena& TheArena() {
  static Arena arena = [] {
    Arena fresh;
    fresh.size = RoundUp(kDefaultHeapSize);
    fresh.bytes = std::make_unique<std::byte[]>(fresh.size);
    fresh.free_runs[0] = fresh.size;
    return fresh;
  }();
  return arena;
}

}  // namespace

void ResetHeap(std::size_t size) {
  Arena& arena = TheArena();
  // Rounded down, so the arena never exceeds the size asked for: 100 gives 96, and less than 8
  // leaves no free run.
  arena.size = size / kHeapGranule * kHeapGranule;
  arena.bytes = std::make_unique<std::byte[]>(arena.size == 0 ? 1 : arena.size);
  arena.free_runs.clear();
  if (arena.size > 0) arena.free_runs[0] = arena.size;
}

std::size_t HeapLargestFree() {
  std::size_t largest = 0;
  for (const auto& [offset, length] : TheArena().free_runs) largest = std::max(largest, length);
  return largest;
}

std::size_t HeapTotalFree() {
  std::size_t total = 0;
  for (const auto& [offset, length] : TheArena().free_runs) total += length;
  return total;
}

void* HeapAlloc(std::size_t size) {
  if (size == 0) return nullptr;
  Arena& arena = TheArena();
  std::size_t wanted = RoundUp(size);
  for (auto run = arena.free_runs.begin(); run != arena.free_runs.end(); ++run) {
    if (run->second < wanted) continue;
    // Offset and remainder are taken first, since the erase invalidates run.
    std::size_t offset = run->first;
    std::size_t left = run->second - wanted;
    arena.free_runs.erase(run);
    if (left > 0) arena.free_runs[offset + wanted] = left;
    return arena.bytes.get() + offset;
  }
  return nullptr;
}

void HeapRelease(void* block, std::size_t size) {
  if (block == nullptr || size == 0) return;
  Arena& arena = TheArena();
  auto* start = static_cast<std::byte*>(block);
  assert(start >= arena.bytes.get() && start < arena.bytes.get() + arena.size);
  std::size_t offset = static_cast<std::size_t>(start - arena.bytes.get());
  std::size_t length = RoundUp(size);
  // With 16 bytes free at 0 and at 24, releasing 8 at 16 first absorbs the later run (24), then
  // extends the earlier one to 40.
  auto next = arena.free_runs.lower_bound(offset);
  if (next != arena.free_runs.end() && offset + length == next->first) {
    length += next->second;
    next = arena.free_runs.erase(next);
  }
  if (next != arena.free_runs.begin()) {
    auto previous = std::prev(next);
    if (previous->first + previous->second == offset) {
      previous->second += length;
      return;
    }
  }
  arena.free_runs[offset] = length;
}

}  // namespace platform
