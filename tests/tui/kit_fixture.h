// A fresh emulated PC and kit for every test: power-on state, a default heap, the console at
// the full screen, the kit started as the program starts it, and a key wait that fails the test
// at once when it would wait for a key the test did not push.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>

#include "platform/heap_arena.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "platform/pending_drawing.h"
#include "support/console.h"
#include "support/heap_guard.h"
#include "support/runtime_keys.h"
#include "tui/cursor.h"
#include "tui/kit.h"

namespace tui {

struct UnexpectedKeyWait : std::runtime_error {
  UnexpectedKeyWait() : std::runtime_error("waited for a key the test did not push") {}
};

inline void StartFreshKit(std::size_t heap_size = platform::kDefaultHeapSize) {
  platform::ResetPc();
  platform::ResetHeap(heap_size);
  support::ResetConsole();
  support::ResetKeyCodes();
  ResetCursorLayer();
  InitKit();
}

class KitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetStarvedHandler([] { throw UnexpectedKeyWait(); });
    StartFreshKit();
  }
  void TearDown() override {
    platform::SetStarvedHandler(nullptr);
    support::ResetHeapGuard();
    platform::ResetHeap();
  }

  // The screen as a frame would show it: what is kept back to be drawn is drawn first.
  static platform::VideoBuffer& Video() {
    platform::DrawPending();
    return platform::VideoMemory(platform::kColourSegment);
  }

  // Takes all of the heap's free tail but `left` bytes; the reserve, the heap's first block,
  // stays where it is.
  struct Filler {
    void* block;
    std::size_t size;
  };
  static Filler FillHeapLeaving(std::size_t left) {
    std::size_t size = platform::HeapLargestFree() - left;
    Filler filler{platform::HeapAlloc(size), size};
    EXPECT_EQ(platform::HeapLargestFree(), left);
    return filler;
  }
};

}  // namespace tui
