// The changes put off for room: an automatic run's look that found an occurrence but had no room
// left to make the change ahead (the changed texts' memory or the descriptors the looks keep were
// taken) puts its item here, and the workers make the change later, lowest item first, once the
// run has taken enough looks to free the room; unless the item's turn comes first, when the run
// takes it as it is and rewrites the file itself. Each item is the workers' or the run's, never
// both: a state per slot, which names the item, says whose it is.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

namespace app {

class LaterChanges {
 public:
  // slots: the window's, item n in slot n % slots.
  explicit LaterChanges(std::size_t slots);

  // A worker's, for an item it looked at and has not marked done yet: its change, for a file of
  // size bytes, is to be made later.
  void Add(std::uint64_t item, std::uint64_t size);
  // A worker's. Takes the lowest item still put off once fits(size) says there is room for it:
  // the item is then the worker's until Made. Where there is no room, waits for it with wait, or
  // returns false at once. False as well where none is left, and once stopped.
  template <class Fits>
  bool Take(std::uint64_t& item, Fits&& fits, bool wait);
  // A worker's: the change of the item it took is made (or failed): the item is the run's.
  void Made(std::uint64_t item);

  // The run's, before it takes item from its slot: returns once no worker makes its change,
  // and none will.
  void Settle(std::uint64_t item);
  // The run's, once it has freed room: a worker waiting for it may go on.
  void RoomFreed();
  // Ends every wait and every Take to come.
  void Stop();

 private:
  enum Phase : std::uint64_t { kNone = 0, kPutOff = 1, kMaking = 2, kMade = 3 };
  static std::uint64_t State(std::uint64_t item, Phase phase) { return item << 2 | phase; }
  std::atomic<std::uint64_t>& StateOf(std::uint64_t item) { return states_[item % slots_]; }

  const std::size_t slots_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> states_;
  std::mutex mutex_;
  std::condition_variable room_;
  // The items put off with their sizes, lowest first; under mutex_. Those the run took first
  // are dropped as they come up.
  std::priority_queue<std::pair<std::uint64_t, std::uint64_t>,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>, std::greater<>>
      put_off_;
  std::atomic<int> waiting_ = 0;  // workers waiting for room
  bool stopping_ = false;         // under mutex_
};

template <class Fits>
bool LaterChanges::Take(std::uint64_t& item, Fits&& fits, bool wait) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stopping_) return false;
    // Those the run has taken already are dropped first.
    while (!put_off_.empty() &&
           StateOf(put_off_.top().first).load() != State(put_off_.top().first, kPutOff))
      put_off_.pop();
    if (put_off_.empty()) return false;
    auto [lowest, size] = put_off_.top();
    if (fits(size)) {
      std::uint64_t expected = State(lowest, kPutOff);
      put_off_.pop();
      // The run may take the item this very moment: whoever changes the state has it.
      if (StateOf(lowest).compare_exchange_strong(expected, State(lowest, kMaking))) {
        item = lowest;
        return true;
      }
      continue;
    }
    if (!wait) return false;
    waiting_.fetch_add(1);
    room_.wait(lock);
    waiting_.fetch_sub(1);
  }
}

}  // namespace app
