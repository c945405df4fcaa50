#include "app/pipeline/later_changes.h"

namespace app {

LaterChanges::LaterChanges(std::size_t slots)
    : slots_(slots), states_(std::make_unique<std::atomic<std::uint64_t>[]>(slots)) {}

void LaterChanges::Add(std::uint64_t item, std::uint64_t size) {
  // Before the item is marked done, so before the run can take it.
  StateOf(item).store(State(item, kPutOff));
  std::lock_guard lock(mutex_);
  put_off_.emplace(item, size);
}

void LaterChanges::Made(std::uint64_t item) {
  std::atomic<std::uint64_t>& state = StateOf(item);
  state.store(State(item, kMade));
  state.notify_all();
}

void LaterChanges::Settle(std::uint64_t item) {
  std::atomic<std::uint64_t>& state = StateOf(item);
  std::uint64_t now = state.load();
  if (now == State(item, kPutOff) && state.compare_exchange_strong(now, State(item, kNone))) return;
  // A worker makes the change: it is nearly done, since the run comes to an item last.
  while (now == State(item, kMaking)) {
    state.wait(now);
    now = state.load();
  }
}

void LaterChanges::RoomFreed() {
  if (waiting_.load() == 0) return;
  { std::lock_guard lock(mutex_); }
  room_.notify_one();
}

void LaterChanges::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
}

}  // namespace app
