#include "support/memory_exhaustion.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace support {
namespace {

// Enough for the ending's own strings, the screen's restore and the messages.
constexpr std::size_t kSpareSize = 1 << 20;

std::atomic<void*> spare{nullptr};
std::thread::id main_thread;
EndOffMainThread end_off_main = nullptr;
std::atomic<bool> ending_off_main{false};

void GiveBackSpare() { std::free(spare.exchange(nullptr)); }

void OnMemoryExhausted() {
  GiveBackSpare();
  if (std::this_thread::get_id() == main_thread || end_off_main == nullptr) {
    throw std::bad_alloc();
  }
  if (ending_off_main.exchange(true)) {
    for (;;) pause();  // the first thread to run out ends the program
  }
  end_off_main();
  std::_Exit(1);  // the routine must not return; if it does, end all the same
}

}  // namespace

void InstallMemoryExhaustion(EndOffMainThread end_off_main_thread) {
  main_thread = std::this_thread::get_id();
  end_off_main = end_off_main_thread;
  if (spare.load() == nullptr) spare = std::malloc(kSpareSize);
  std::set_new_handler(OnMemoryExhausted);
}

bool MemorySpareHeld() { return spare.load() != nullptr; }

}  // namespace support
