// When ordinary memory runs out (operator new finds none), the run cannot go on without the
// block: the program ends through its run-time error path instead of std::terminate. A spare
// block of ordinary memory, held from start-up, is given back first, so that the ending has
// some to work with.
//
// On the thread that installed the handler (the main thread) the failure goes on as
// std::bad_alloc, for the top of the program to catch and end the run with. On any other thread
// nothing above could catch it: the program ends there, through the routine installed with the
// handler, which must not return. Should a second thread run out meanwhile, it waits for that
// end.
#pragma once

namespace support {

using EndOffMainThread = void (*)();

// Once at start-up, on the main thread.
void InstallMemoryExhaustion(EndOffMainThread end_off_main_thread);

// Tests: the spare is held (false once memory ran out and it was given back).
bool MemorySpareHeld();

}  // namespace support
