// The heap guard: every heap block of the kit is taken with SafeGetMem and given back with
// SafeFreeMem. A request the heap cannot meet is never passed to the allocator; the guard shows
// the out-of-memory screen instead (which lets the user halt the program or go on without the
// block) and the caller gets false. A reserve block, held from start-up, is what the screen
// gives back to the heap so that it can open its own window. At program end the guard's exit
// routine turns a run-time error met with little free memory into the message "Out of memory".
//
// The screen itself lives in the window kit above this layer; the kit installs it with
// SetOutOfMemoryScreen before it calls InitHeapGuard (tui::InitKit). Without a screen, a request
// that does not fit is refused silently.
#pragma once

#include <cstdint>

namespace support {

inline constexpr std::int32_t ReserveSize = 8192;
inline constexpr std::int32_t LowMemoryMargin = 32768;
inline constexpr std::uint8_t OutOfMemoryAttr = 0x4F;

// Shown when a request does not fit. It returns when the user chose to go on; it ends the
// program when the user chose to halt.
using OutOfMemoryScreenRoutine = void (*)();
void SetOutOfMemoryScreen(OutOfMemoryScreenRoutine screen);

// p must be null on entry. True: p holds a new block of size bytes (sizes above 65528 are taken
// as 65528). False, with p unchanged: p was not null, size was 0, or the block did not fit and
// the out-of-memory screen has been shown and dismissed.
bool SafeGetMem(void*& p, std::uint16_t size);
// Gives back the block of size bytes at p (the size it was taken with) and sets p to null; a
// null p is left alone.
void SafeFreeMem(void*& p, std::uint16_t size);

// The reserve: null or a block of ReserveSize bytes.
const void* ReserveBlock();
// The out-of-memory screen gives the reserve back while it is shown ...
void ReleaseReserve();
// ... and takes it again when the user goes on. The block it gave back is free again by then and
// may be the largest free block exactly, which SafeGetMem's strict rule would refuse (and the
// screen come back after every key); so the reserve may take the whole largest free block. Only
// when it does not fit at all is SafeGetMem asked, showing the screen once more.
void RetakeReserve();

// Start-up: installs HeapGuardExit on the exit chain (once, however often it is called) and
// takes the reserve. Any reserve held before is forgotten, not released: callers reset the heap
// before starting the guard again.
void InitHeapGuard();
// The exit routine: gives back the reserve and, when the program ends through a run-time error
// with at most ReserveSize + LowMemoryMargin bytes in the largest free block, or because
// ordinary memory ran out (EndWithOutOfMemory), clears the screen to 07h and writes "Out of
// memory" on the console.
void HeapGuardExit();

// Tests: forgets the reserve without giving it back, for use with platform::ResetHeap.
void ResetHeapGuard();

}  // namespace support
