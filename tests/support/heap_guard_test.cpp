#include "support/heap_guard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/heap_arena.h"
#include "platform/pc_state.h"
#include "support/console.h"
#include "support/program_end.h"
#include "support/runtime_heap.h"
#include "tui/screen_picture.h"

namespace support {
namespace {

int screens_shown = 0;
void CountScreen() { ++screens_shown; }

class HeapGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { StartGuard(64 * 1024); }
  void TearDown() override {
    SetOutOfMemoryScreen(nullptr);
    ResetHeapGuard();
    platform::ResetHeap();
  }

  // A fresh heap of heap_size bytes with the guard started on it (its reserve taken).
  static void StartGuard(std::size_t heap_size) {
    platform::ResetPc();
    ResetConsole();
    platform::ResetHeap(heap_size);
    screens_shown = 0;
    SetOutOfMemoryScreen(CountScreen);
    InitHeapGuard();
  }
};

TEST_F(HeapGuardTest, StartUpTakesTheReserve) {
  EXPECT_NE(ReserveBlock(), nullptr);
  EXPECT_EQ(platform::HeapTotalFree(), 64u * 1024 - ReserveSize);
  EXPECT_EQ(screens_shown, 0);
}

TEST_F(HeapGuardTest, ARequestBelowTheLargestFreeBlockIsGiven) {
  void* p = nullptr;
  std::size_t free_before = platform::HeapTotalFree();
  ASSERT_TRUE(SafeGetMem(p, 1000));
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(platform::HeapTotalFree(), free_before - 1000);
  SafeFreeMem(p, 1000);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
  EXPECT_EQ(screens_shown, 0);
}

TEST_F(HeapGuardTest, ARequestOfTheLargestFreeBlockIsRefusedWithTheScreen) {
  auto largest = static_cast<std::uint16_t>(LargestFreeBlock());
  std::size_t free_before = platform::HeapTotalFree();
  void* p = nullptr;
  EXPECT_FALSE(SafeGetMem(p, largest));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(screens_shown, 1);
  EXPECT_EQ(platform::HeapTotalFree(), free_before);

  EXPECT_TRUE(SafeGetMem(p, static_cast<std::uint16_t>(largest - 1)));
  EXPECT_EQ(screens_shown, 1);
}

TEST_F(HeapGuardTest, SizesAbove65528AreTakenAs65528) {
  StartGuard(ReserveSize + 65536);
  void* p = nullptr;
  ASSERT_TRUE(SafeGetMem(p, 65535));  // 65528 < 65536
  EXPECT_EQ(platform::HeapTotalFree(), 65536u - 65528u);
  SafeFreeMem(p, 65535);
  EXPECT_EQ(platform::HeapTotalFree(), 65536u);

  StartGuard(ReserveSize + 65528);
  EXPECT_FALSE(SafeGetMem(p, 65535));
  EXPECT_EQ(screens_shown, 1);
}

TEST_F(HeapGuardTest, ANonNullPointerIsRefusedWithoutTheScreen) {
  int stand_in = 0;
  void* p = &stand_in;
  std::size_t free_before = platform::HeapTotalFree();
  EXPECT_FALSE(SafeGetMem(p, 16));
  EXPECT_EQ(p, &stand_in);
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
  EXPECT_EQ(screens_shown, 0);
}

TEST_F(HeapGuardTest, AnEmptyRequestIsRefusedWithoutTheScreen) {
  void* p = nullptr;
  EXPECT_FALSE(SafeGetMem(p, 0));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(screens_shown, 0);
}

TEST_F(HeapGuardTest, FreeingANullPointerDoesNothing) {
  void* p = nullptr;
  std::size_t free_before = platform::HeapTotalFree();
  SafeFreeMem(p, 100);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(platform::HeapTotalFree(), free_before);
}

TEST_F(HeapGuardTest, WithoutAScreenATooLargeRequestIsRefusedQuietly) {
  SetOutOfMemoryScreen(nullptr);
  void* p = nullptr;
  EXPECT_FALSE(SafeGetMem(p, 65000));
  EXPECT_EQ(screens_shown, 0);
}

TEST_F(HeapGuardTest, AReserveRefusedAtStartUpShowsTheScreen) {
  StartGuard(ReserveSize);
  EXPECT_EQ(ReserveBlock(), nullptr);
  EXPECT_EQ(screens_shown, 1);
}

TEST_F(HeapGuardTest, TheReserveMayTakeBackTheWholeBlockItGaveUp) {
  // The reserve is the heap's first block; fill everything after it.
  void* rest = platform::HeapAlloc(platform::HeapLargestFree());
  ASSERT_NE(rest, nullptr);
  ReleaseReserve();
  EXPECT_EQ(ReserveBlock(), nullptr);
  EXPECT_EQ(LargestFreeBlock(), ReserveSize);
  RetakeReserve();
  EXPECT_NE(ReserveBlock(), nullptr);
  EXPECT_EQ(screens_shown, 0);

  ReleaseReserve();
  void* p = nullptr;
  ASSERT_TRUE(SafeGetMem(p, 16));
  RetakeReserve();  // no longer fits: asked through SafeGetMem, which shows the screen
  EXPECT_EQ(ReserveBlock(), nullptr);
  EXPECT_EQ(screens_shown, 1);
}

TEST_F(HeapGuardTest, ExitRoutineGivesBackTheReserveAndGoesOnWithTheChain) {
  static bool earlier_routine_ran = false;
  RunExitChain(0);  // empties the chain of earlier tests
  earlier_routine_ran = false;
  InstallExitRoutine([] { earlier_routine_ran = true; });
  StartGuard(64 * 1024);
  ASSERT_NE(ReserveBlock(), nullptr);
  RunExitChain(0);
  EXPECT_TRUE(earlier_routine_ran);
  EXPECT_EQ(ReserveBlock(), nullptr);
  EXPECT_EQ(platform::HeapTotalFree(), 64u * 1024);
  EXPECT_EQ(screens_shown, 0);
}

// Runs in the child of an exit test, after the guard's exit routine: tells on standard error
// what the screen holds, as the run time's own report would follow it.
void ReportScreen() {
  const platform::VideoBuffer& video = platform::ActiveVideoMemory();
  bool rest_blank_in_07 = true;
  for (int y = 2; y <= platform::kScreenRows; ++y) {
    if (!screen_picture::TrimmedRow(video, y).empty()) rest_blank_in_07 = false;
  }
  for (int x = 1; x <= platform::kScreenColumns; ++x) {
    if (screen_picture::AttrAt(video, x, 1) != 0x07) rest_blank_in_07 = false;
  }
  std::fprintf(stderr, "row1=[%s] rest=%s\n", screen_picture::TrimmedRow(video, 1).c_str(),
               rest_blank_in_07 ? "blank" : "drawn");
}

// In the child: a screen full of other text, a heap of heap_size bytes, the guard started, and
// the console's copy on standard output sent to standard error where the test can read it.
void PrepareEnd(std::size_t heap_size) {
  RunExitChain(0);
  InstallExitRoutine(ReportScreen);
  platform::ResetPc();
  screen_picture::FillWithPattern(platform::ActiveVideoMemory());
  ResetConsole();
  platform::ResetHeap(heap_size);
  InitHeapGuard();
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
}

using HeapGuardExitTest = HeapGuardTest;

TEST_F(HeapGuardExitTest, RunTimeErrorWithLittleMemoryEndsWithOutOfMemory) {
  EXPECT_EXIT(
      {
        PrepareEnd(40960);
        EndWithRunTimeError(203);
      },
      ::testing::ExitedWithCode(203), "^Out of memory\nrow1=\\[Out of memory\\] rest=blank\n");
}

TEST_F(HeapGuardExitTest, RunTimeErrorWithMoreThan40960FreeAddsNothing) {
  EXPECT_EXIT(
      {
        PrepareEnd(40960 + platform::kHeapGranule);
        EndWithRunTimeError(203);
      },
      ::testing::ExitedWithCode(203), "^row1=\\[!.*\\] rest=drawn\n");
}

// Ordinary memory is not this heap: when it ran out, the heap may have room to spare, and the
// end still says why.
TEST_F(HeapGuardExitTest, OrdinaryMemoryRunOutEndsWithOutOfMemoryWhateverTheHeapHolds) {
  EXPECT_EXIT(
      {
        PrepareEnd(64 * 1024);
        EndWithOutOfMemory(1);
      },
      ::testing::ExitedWithCode(1), "^Out of memory\nrow1=\\[Out of memory\\] rest=blank\n");
}

TEST_F(HeapGuardExitTest, NormalEndWithLittleMemoryAddsNothing) {
  EXPECT_EXIT(
      {
        PrepareEnd(1024);
        EndProgram(0);
      },
      ::testing::ExitedWithCode(0), "^row1=\\[!.*\\] rest=drawn\n");
}

}  // namespace
}  // namespace support
