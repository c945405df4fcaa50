/*
 * Leaves each layer of the kit in a used state, runs InitKit and checks that all of them are back
 * at their start. It then provokes a failed allocation to show that the out-of-memory screen is
 * connected.
 */
#include "tui/kit.h"

#include <gtest/gtest.h>

#include "platform/heap_arena.h"
#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "support/heap_guard.h"
#include "tui/keyboard.h"
#include "tui/kit_fixture.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tui {
namespace {

class KitStartUpTest : public KitTest {};

TEST_F(KitStartUpTest, StartsEveryLayerAndTheGuardWithItsScreen) {
  OpenWindow(1, 10, 80, 21, 0x1F, 0x1E, 1);
  platform::PushKey(platform::kKeyF1);
  ReadExtChar();
  platform::BreakFlag() = 1;
  platform::VideoModeByte() = platform::kMonoVideoMode;
  // Empties the heap under the guard, so the reserve found below must come from the InitKit that
  // follows.
  platform::ResetHeap();

  InitKit();
  EXPECT_EQ(platform::BreakFlag(), 0);
  EXPECT_EQ(PendingScan(), 0);
  EXPECT_EQ(VideoBase(), platform::kMonoSegment);
  EXPECT_EQ(WindowDepth(), 0);
  EXPECT_NE(support::ReserveBlock(), nullptr);
  EXPECT_EQ(platform::HeapTotalFree(), platform::kDefaultHeapSize - support::ReserveSize);

  // The out-of-memory screen is installed: a request too large waits for its key.
  FillHeapLeaving(64);
  // The failed request of 100 bytes, with 64 free, must use up this key.
  platform::PushKey(platform::PrintableKey('x'));
  void* p = nullptr;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(support::SafeGetMem(p, 100));
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(platform::KeyQueueEmpty());
}

}  // namespace
}  // namespace tui
