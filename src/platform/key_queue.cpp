#include "platform/key_queue.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <utility>

#include "platform/display.h"
#include "platform/pending_drawing.h"

namespace platform {
namespace {

// Long enough that a polling loop does not spin the CPU, short enough to feel instant.
constexpr int kPollSliceMs = 10;

// Built on first use, so a push during another file's static initialisation still finds a
// constructed queue.
std::deque<std::uint16_t>& Queue() {
  static std::deque<std::uint16_t> queue;
  return queue;
}

void DefaultStarvedHandler() {
  // A terminal that is there but cannot show the screen has been told about already.
  std::fputs(TerminalAvailable()
                 ? "zarn: a key is needed, but this terminal cannot show the screen to ask for it\n"
                 : "zarn: a key is needed, but there is no terminal to read it from\n",
             stderr);
  std::exit(2);
}

StarvedHandler& Starved() {
  static StarvedHandler handler = DefaultStarvedHandler;
  return handler;
}

void DefaultInterruptHandler() {
  StopDisplay();
  // _Exit runs no atexit handlers or static destructors, so the display must be stopped before it.
  std::_Exit(130);
}

InterruptHandler& Interrupted() {
  static InterruptHandler handler = DefaultInterruptHandler;
  return handler;
}

void CheckInterrupt() {
  if (InterruptRequested()) Interrupted()();
}

}  // namespace

void SetInterruptHandler(InterruptHandler handler) {
  // An empty handler brings back the default, so the stored function can be called without a test.
  Interrupted() = handler ? std::move(handler) : InterruptHandler(DefaultInterruptHandler);
}

void PushKey(std::uint16_t code) { Queue().push_back(code); }
void ClearKeyQueue() { Queue().clear(); }
bool KeyQueueEmpty() { return Queue().empty(); }

void SetStarvedHandler(StarvedHandler handler) {
  Starved() = handler ? std::move(handler) : StarvedHandler(DefaultStarvedHandler);
}

// What is kept back is drawn before every wait for a key: by PresentDisplay where a terminal
// shows it, else here, for whatever stands in for the keyboard to read.
bool BiosKeyWaiting() {
  if (!Queue().empty()) return true;
  StartDisplay();
  if (DisplayActive()) {
    PresentDisplay();
    bool queued = PollTerminalInput(kPollSliceMs);
    CheckInterrupt();
    return queued;
  }
  DrawPending();
  Starved()();
  return !Queue().empty();
}

std::uint16_t BiosReadKey() {
  while (Queue().empty()) {
    StartDisplay();
    if (DisplayActive()) {
      PresentDisplay();
      PollTerminalInput(-1);
      CheckInterrupt();
    } else {
      DrawPending();
      Starved()();
    }
  }
  std::uint16_t code = Queue().front();
  Queue().pop_front();
  return code;
}

}  // namespace platform
