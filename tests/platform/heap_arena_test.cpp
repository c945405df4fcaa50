/*
 * Checks the heap's accounting: sizes round up to kHeapGranule, freed blocks merge with free
 * neighbours, and the largest hole is told apart from the total. A release passes the block's size
 * again.
 */
#include "platform/heap_arena.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

class HeapArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHeap(1024); }
  // The heap outlives the test, so the 1024-byte size is not left standing for later ones.
  void TearDown() override { ResetHeap(); }
};

TEST_F(HeapArenaTest, LargestFreeBlockIsTheLargestHoleNotTheTotal) {
  void* a = HeapAlloc(256);
  void* b = HeapAlloc(256);
  void* c = HeapAlloc(256);
  ASSERT_NE(c, nullptr);
  HeapRelease(a, 256);
  HeapRelease(c, 256);
  // a, c and the tail are 256 bytes each, but b still separates a from the rest.
  EXPECT_EQ(HeapTotalFree(), 768u);
  EXPECT_EQ(HeapLargestFree(), 512u);  // c merged with the free tail
  HeapRelease(b, 256);
  EXPECT_EQ(HeapLargestFree(), 1024u);
}

TEST_F(HeapArenaTest, RefusesABlockLargerThanAnyHole) {
  void* a = HeapAlloc(1000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapLargestFree(), 24u);  // 1000 rounds up to 1000 (a multiple of 8)
  EXPECT_EQ(HeapAlloc(25), nullptr);
  EXPECT_NE(HeapAlloc(24), nullptr);
  EXPECT_EQ(HeapLargestFree(), 0u);
}

TEST_F(HeapArenaTest, SizesRoundUpToTheGranule) {
  void* a = HeapAlloc(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapTotalFree(), 1024u - kHeapGranule);
  HeapRelease(a, 1);
  EXPECT_EQ(HeapTotalFree(), 1024u);
}

}  // namespace
}  // namespace platform
