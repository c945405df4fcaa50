#include "platform/terminal_input.h"

#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "platform/key_codes.h"
#include "platform/key_queue.h"
#include "platform/pc_state.h"
#include "platform/terminal_signals.h"

namespace platform {
namespace {

// Standard input becomes a pipe that the test writes the terminal's bytes into.
class TerminalInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetPc();
    ForgetTerminalInput();
    saved_stdin_ = dup(STDIN_FILENO);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    writer_ = ends[1];
  }
  void TearDown() override {
    if (writer_ >= 0) close(writer_);
    dup2(saved_stdin_, STDIN_FILENO);
    close(saved_stdin_);
    ForgetTerminalInput();
    ResetPc();
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Sends rest once the reader has taken every byte sent so far, so that a sequence arrives cut
  // in two wherever the test cuts it.
  std::thread SendOnceRead(std::string rest) {
    return std::thread([this, rest] {
      int unread = 1;
      while (ioctl(STDIN_FILENO, FIONREAD, &unread) == 0 && unread > 0) std::this_thread::yield();
      Send(rest);
    });
  }
  static std::vector<std::uint16_t> Queued() {
    std::vector<std::uint16_t> codes;
    while (!KeyQueueEmpty()) codes.push_back(BiosReadKey());
    return codes;
  }

  int saved_stdin_ = -1;
  int writer_ = -1;
};

TEST_F(TerminalInputTest, ALoneEscIsTheEscKeyOnceTheDelayHasPassed) {
  Send("\x1B");
  auto start = std::chrono::steady_clock::now();
  TerminalInputResult result = ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kQueue);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(result.keys_queued);
  // An answer before the delay is over would turn the first byte of a slowly arriving sequence
  // into an Esc key.
  EXPECT_GE(waited, std::chrono::milliseconds(kEscapeDelayMs));
  EXPECT_EQ(Queued(), std::vector<std::uint16_t>{kKeyEscape});
}

// An escape delay no rest of a sequence can miss, however busy the machine.
constexpr int kUnmissableDelayMs = 60'000;

TEST_F(TerminalInputTest, ASequenceCutInTwoWithinTheDelayIsOneKey) {
  Send("a\x1B[");
  std::thread rest = SendOnceRead("1;5A");
  TerminalInputResult result =
      ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kQueue, kUnmissableDelayMs);
  rest.join();
  EXPECT_TRUE(result.keys_queued);
  EXPECT_EQ(Queued(), (std::vector<std::uint16_t>{PrintableKey('a'), kKeyCtrlUp}));
}

TEST_F(TerminalInputTest, NothingComingMeansNoKeyAfterTheTimeout) {
  TerminalInputResult result = ReadTerminalKeys(20, TypedText::kUtf8, KeyUse::kQueue);
  EXPECT_FALSE(result.keys_queued);
  EXPECT_FALSE(result.hung_up);
  EXPECT_TRUE(KeyQueueEmpty());
}

TEST_F(TerminalInputTest, ABareReportIsNoKey) {
  // A terminal's device attributes answer: a complete sequence that nobody typed, so it is
  // consumed without queuing anything.
  Send("\x1B[?1;2c");
  TerminalInputResult result = ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kQueue);
  EXPECT_FALSE(result.keys_queued);
  EXPECT_TRUE(KeyQueueEmpty());
}

TEST_F(TerminalInputTest, AClosedTerminalIsAHangUp) {
  close(writer_);
  // Tells TearDown that the descriptor is already closed.
  writer_ = -1;
  TerminalInputResult result = ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kQueue);
  EXPECT_TRUE(result.hung_up);
  EXPECT_FALSE(result.keys_queued);
}

// Keys typed while the screen cannot be seen are read and dropped whole: none of them, nor a
// piece of a sequence, reaches the queue then or later.
TEST_F(TerminalInputTest, DroppedKeysAreGoneForGood) {
  Send("y\x1B[");
  std::thread rest = SendOnceRead("A\r");
  TerminalInputResult dropped =
      ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kDrop, kUnmissableDelayMs);
  rest.join();
  EXPECT_FALSE(dropped.keys_queued);
  EXPECT_TRUE(KeyQueueEmpty());
  Send("n");
  TerminalInputResult taken = ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kQueue);
  EXPECT_TRUE(taken.keys_queued);
  EXPECT_EQ(Queued(), std::vector<std::uint16_t>{PrintableKey('n')});
}

// A resize wakes the wait before the keys typed with it are read, so that the screen they were
// typed at is shown (and known) first.
TEST_F(TerminalInputTest, AWakeUpComesBeforeTheKeysWaitingWithIt) {
  InstallTerminalSignals();
  // Clears earlier wake-ups and notices, so that those seen below can only come from the signal
  // raised here.
  DrainWakeUps();
  TakeResizeNotice();
  Send("y");
  // raise() returns only after the handler has run, so both the wake-up and the y are waiting when
  // the read begins.
  std::raise(SIGWINCH);
  TerminalInputResult woken = ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kQueue);
  EXPECT_TRUE(woken.woken);
  EXPECT_FALSE(woken.keys_queued);
  EXPECT_TRUE(KeyQueueEmpty());
  EXPECT_TRUE(TakeResizeNotice());
  // The y was left unread by the woken call and must come out now, without being sent again.
  TerminalInputResult read = ReadTerminalKeys(1000, TypedText::kUtf8, KeyUse::kQueue);
  EXPECT_FALSE(read.woken);
  EXPECT_EQ(Queued(), std::vector<std::uint16_t>{PrintableKey('y')});
}

}  // namespace
}  // namespace platform
