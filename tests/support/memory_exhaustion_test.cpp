#include "support/memory_exhaustion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

namespace support {
namespace {

// What operator new does when no memory is left: it calls the new handler.
void RunOutOfMemory() { std::get_new_handler()(); }

void EndForTest() {
  std::fputs("ended off the main thread\n", stderr);
  std::fflush(stderr);
  std::_Exit(42);
}

TEST(MemoryExhaustionTest, OnTheMainThreadTheFailureIsThrownAfterTheSpareIsGivenBack) {
  EXPECT_EXIT(
      {
        InstallMemoryExhaustion(EndForTest);
        if (!MemorySpareHeld()) std::_Exit(3);
        try {
          RunOutOfMemory();
        } catch (const std::bad_alloc&) {
          std::_Exit(MemorySpareHeld() ? 4 : 0);
        }
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(0), "");
}

// A worker's failure cannot be caught above it: the program ends there, through the routine.
TEST(MemoryExhaustionTest, OnAnotherThreadTheProgramEndsThroughTheRoutine) {
  EXPECT_EXIT(
      {
        InstallMemoryExhaustion(EndForTest);
        std::thread worker(RunOutOfMemory);
        worker.join();
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(42), "^ended off the main thread\n$");
}

}  // namespace
}  // namespace support
