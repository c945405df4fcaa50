/*
 * Checks the display and key calls of a process without a terminal, and that SIGINT, SIGTERM and
 * SIGHUP are noted as a request that stays until ClearInterruptRequest.
 */
#include "platform/display.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"

namespace platform {
namespace {

TEST(DisplayTest, WithoutATerminalEverythingIsANoOp) {
  if (TerminalAvailable()) GTEST_SKIP() << "runs only without a terminal";
  ResetPc();
  StartDisplay();
  EXPECT_FALSE(DisplayActive());
  PresentDisplay();
  PresentDisplayIfDue();
  EXPECT_FALSE(PollTerminalInput(0));
  StopDisplay();
  EXPECT_FALSE(DisplayActive());
}

TEST(DisplayTest, InterruptSignalsAreRequestsNotTheEnd) {
  InstallSignalHandlers();
  ClearInterruptRequest();
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_FALSE(InterruptRequested());
    // raise returns only after the handler has run in this thread, so the request can be tested on
    // the next line.
    std::raise(signal_number);
    EXPECT_TRUE(InterruptRequested()) << signal_number;
    ClearInterruptRequest();
  }
}

TEST(DisplayTest, AKeyWaitWithAnInterruptCallsTheInterruptHandler) {
  if (TerminalAvailable()) GTEST_SKIP() << "runs only without a terminal";
  ResetPc();
  InstallSignalHandlers();
  ClearInterruptRequest();
  std::raise(SIGTERM);
  // Without a terminal the starved handler supplies the key; the interrupt is the run's to
  // take at its next safe point.
  SetStarvedHandler([] { PushKey(kKeyEscape); });
  // The request is already standing when the wait starts; the wait must neither fail because of it
  // nor use it up.
  EXPECT_EQ(BiosReadKey(), kKeyEscape);
  EXPECT_TRUE(InterruptRequested());
  SetStarvedHandler(nullptr);
  ClearInterruptRequest();
}

}  // namespace
}  // namespace platform
