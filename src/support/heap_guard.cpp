/*
 * Puts a size check in front of the heap's allocator and keeps one reserve block in a file-wide
 * pointer. A request that fails the check or the allocation runs the installed screen routine, and
 * the caller gets no block. The exit routine unhooks itself, frees the reserve and then judges how
 * short memory was.
 */
#include "support/heap_guard.h"

#include "support/console.h"
#include "support/program_end.h"
#include "support/runtime_heap.h"

namespace support {
namespace {

void* reserve_block = nullptr;
OutOfMemoryScreenRoutine out_of_memory_screen = nullptr;
ExitRoutine previous_exit_routine = nullptr;
bool exit_routine_installed = false;

std::uint16_t CappedSize(std::uint16_t size) {
  return size > kLargestHeapRequest ? kLargestHeapRequest : size;
}

}  // namespace

void SetOutOfMemoryScreen(OutOfMemoryScreenRoutine screen) { out_of_memory_screen = screen; }

bool SafeGetMem(void*& p, std::uint16_t size) {
  size = CappedSize(size);
  if (p != nullptr || size == 0) return false;
  // Strictly less: the run time could not hand out a block as large as its largest free one.
  if (static_cast<std::int32_t>(size) < LargestFreeBlock()) {
    void* block = AllocBlock(size);
    if (block != nullptr) {
      p = block;
      return true;
    }
  }
  if (out_of_memory_screen != nullptr) out_of_memory_screen();
  return false;
}

void SafeFreeMem(void*& p, std::uint16_t size) {
  if (p == nullptr) return;
  // Capped as in SafeGetMem, so a block asked for as 65535 bytes goes back as the 65528 it was
  // taken with.
  ReleaseBlock(p, CappedSize(size));
  p = nullptr;
}

const void* ReserveBlock() { return reserve_block; }

void ReleaseReserve() { SafeFreeMem(reserve_block, ReserveSize); }

void RetakeReserve() {
  if (reserve_block != nullptr) return;
  if (ReserveSize <= LargestFreeBlock()) reserve_block = AllocBlock(ReserveSize);
  if (reserve_block == nullptr) SafeGetMem(reserve_block, ReserveSize);
}

void ResetHeapGuard() { reserve_block = nullptr; }

void InitHeapGuard() {
  // A second install would make HeapGuardExit its own predecessor, and the exit chain would never
  // end.
  if (!exit_routine_installed) {
    previous_exit_routine = InstallExitRoutine(HeapGuardExit);
    exit_routine_installed = true;
  }
  reserve_block = nullptr;
  SafeGetMem(reserve_block, ReserveSize);
}

void HeapGuardExit() {
  // RunExitChain empties the chain before each call, so older routines run only if put back here.
  SetExitRoutine(previous_exit_routine);
  exit_routine_installed = false;
  // Freed before the measurement below, so the reserve can count towards the 8192 + 32768 = 40960
  // byte limit.
  SafeFreeMem(reserve_block, ReserveSize);
  const RunTimeError& error = EndingError();
  bool run_time_error = error.exit_code != 0 && error.has_location;
  // Ordinary memory is another heap than this one: when it ran out, memory is short whatever
  // this heap still holds.
  if (run_time_error &&
      (error.out_of_memory || LargestFreeBlock() <= ReserveSize + LowMemoryMargin)) {
    SetTextWindow(1, 1, 80, 25);
    CurrentAttr() = 0x07;
    ClearTextWindow();
    WriteLine("Out of memory");
  }
}

}  // namespace support
