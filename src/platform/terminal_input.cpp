/*
 * Turns bytes from standard input into queued key codes in two stages: reading appends to one
 * static buffer, decoding removes whole keys from its front. ReadTerminalKeys polls, reads and
 * decodes once, then repeats until the buffer is empty. That buffer has no lock, so calls must not
 * overlap.
 */
#include "platform/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/key_queue.h"
#include "platform/terminal_signals.h"

namespace platform {
namespace {

// Bytes read but not yet decoded: the start of a sequence whose rest is on its way.
std::string& Pending() {
  static std::string pending;
  return pending;
}

enum class ReadOutcome { kBytes, kNothing, kHungUp };

// End of file (a count of 0) is a hang-up, as is any error but EINTR and EAGAIN.
ReadOutcome ReadAvailableBytes() {
  char bytes[512];
  ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count > 0) {
    Pending().append(bytes, static_cast<std::size_t>(count));
    return ReadOutcome::kBytes;
  }
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) return ReadOutcome::kNothing;
  return ReadOutcome::kHungUp;
}

bool QueueDecodedKeys(InputEnd end, TypedText text, KeyUse use) {
  bool queued = false;
  std::string& pending = Pending();
  std::size_t used = 0;
  while (used < pending.size()) {
    DecodedKey key = DecodeKey(std::string_view(pending).substr(used), end, text);
    // An unfinished sequence stays in the buffer for the next read to extend.
    if (key.length == 0) break;
    if (key.code && use == KeyUse::kQueue) {
      PushKey(*key.code);
      for (std::size_t i = 0; i < key.trail_count; ++i) PushKey(key.trail[i]);
      queued = true;
    }
    used += key.length;
  }
  pending.erase(0, used);
  return queued;
}

}  // namespace

TerminalInputResult ReadTerminalKeys(int timeout_ms, TypedText text, KeyUse use,
                                     int escape_delay_ms) {
  TerminalInputResult result;
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {WakeUpDescriptor(), POLLIN, 0}};
  int watched_count = watched[1].fd >= 0 ? 2 : 1;
  // A timeout and a failed poll, such as one cut short by a signal, both give the empty result.
  if (poll(watched, static_cast<nfds_t>(watched_count), timeout_ms) <= 0) return result;
  if (watched_count == 2 && (watched[1].revents & POLLIN) != 0) {
    DrainWakeUps();
    result.woken = true;
    return result;
  }
  if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) return result;
  if (ReadAvailableBytes() == ReadOutcome::kHungUp) {
    result.hung_up = true;
    return result;
  }
  result.keys_queued = QueueDecodedKeys(InputEnd::kMoreMayFollow, text, use);
  // The rest of a cut sequence comes within the escape delay, or it is not coming.
  while (!Pending().empty()) {
    pollfd terminal = {STDIN_FILENO, POLLIN, 0};
    bool more =
        poll(&terminal, 1, escape_delay_ms) > 0 && ReadAvailableBytes() == ReadOutcome::kBytes;
    // A hang-up here also completes the sequence; hung_up stays false in this result.
    InputEnd end = more ? InputEnd::kMoreMayFollow : InputEnd::kComplete;
    // Decoding stands left of the ||: on the right, it would be skipped once a key had been
    // queued.
    result.keys_queued = QueueDecodedKeys(end, text, use) || result.keys_queued;
  }
  return result;
}

void ForgetTerminalInput() { Pending().clear(); }

}  // namespace platform
