#include "app/pipeline/ordered_window.h"

#include <algorithm>
#include <thread>

namespace app {

OrderedWindow::OrderedWindow(const WindowShape& shape)
    : shape_(shape),
      slots_(shape.size + shape.most_published),
      flags_(std::make_unique<Flags[]>(slots_)) {}

void OrderedWindow::End() {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  work_.notify_all();
  ready_.notify_all();
}

void OrderedWindow::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  room_.notify_all();
  ready_.notify_all();
}

bool OrderedWindow::FrontDone() const {
  std::uint64_t front = taken_.load(std::memory_order_relaxed);
  return end_.load(std::memory_order_acquire) > front && Done(front);
}

// True when the items at the window's front are done for as many as a worker claims at least,
// or up to its end.
bool OrderedWindow::FrontStretchDone() const {
  std::uint64_t front = taken_.load(std::memory_order_relaxed);
  std::uint64_t end =
      std::min<std::uint64_t>(end_.load(std::memory_order_acquire), front + shape_.least_claimed);
  for (std::uint64_t item = front; item < end; ++item)
    if (!Done(item)) return false;
  return end > front;
}

// The run may have taken items no worker passed yet (those were done as published).
bool OrderedWindow::ClaimableLocked() const {
  return std::max(next_claim_, taken_.load(std::memory_order_relaxed)) < end_;
}

// True when no worker is awake for work and one sleeps.
bool OrderedWindow::WorkerAsleep() const {
  return spinning_workers_.load(std::memory_order_relaxed) == 0 &&
         idle_workers_.load(std::memory_order_relaxed) > 0;
}

// Another worker is woken only for enough items to be worth its wake-up.
bool OrderedWindow::WorkerWantedLocked() const {
  return WorkerAsleep() && end_ >= std::max(next_claim_, taken_.load(std::memory_order_relaxed)) +
                                       shape_.least_claimed;
}

bool OrderedWindow::RoomLocked(std::size_t items, std::size_t holds, std::size_t own_holds) const {
  return end_ - base_ + items <= shape_.size && held_ + holds - own_holds <= shape_.most_held;
}

bool OrderedWindow::PublisherMayGoOnLocked() const {
  return end_ - base_ <= shape_.size - shape_.size / 4 &&
         held_ + waiting_holds_ - waiting_own_holds_ <= shape_.most_held;
}

bool OrderedWindow::AwaitRoomLocked(std::unique_lock<platform::BriefLock>& lock, std::size_t count,
                                    std::size_t holds, std::size_t own_holds) {
  if (!stopping_ && !RoomLocked(count, holds, own_holds)) {
    // Whatever is left unclaimed must be looked at for room to come.
    if (ClaimableLocked() && WorkerAsleep()) work_.notify_one();
    publisher_waits_ = true;
    waiting_holds_ = holds;
    waiting_own_holds_ = own_holds;
    room_.wait(lock, [&] { return stopping_ || PublisherMayGoOnLocked(); });
    publisher_waits_ = false;
  }
  return !stopping_;
}

void OrderedWindow::PublishedLocked(std::unique_lock<platform::BriefLock>& lock, std::uint64_t end,
                                    bool work) {
  // The items are in before the new end is told: the run reads it without the lock.
  end_.store(end, std::memory_order_release);
  handed_over_.fetch_add(1, std::memory_order_release);
  bool front_ready = run_waits_ && Done(taken_);
  bool wake_worker = work && WorkerWantedLocked();
  lock.unlock();
  if (front_ready) ready_.notify_one();
  // One worker only: each worker woken wakes the next while work is left.
  if (wake_worker) work_.notify_one();
}

bool OrderedWindow::AwaitClaimableLocked(std::unique_lock<platform::BriefLock>& lock) {
  auto ready = [&] { return stopping_ || ended_ || ClaimableLocked(); };
  for (;;) {
    if (shape_.worker_stays_awake.count() > 0 && !ready()) {
      // Awake for a moment first: waking a sleeping thread costs more here than the look at
      // many files, and the publisher hands over more soon.
      std::uint64_t seen = handed_over_.load(std::memory_order_acquire);
      spinning_workers_.fetch_add(1, std::memory_order_relaxed);
      lock.unlock();
      auto until = std::chrono::steady_clock::now() + shape_.worker_stays_awake;
      while (handed_over_.load(std::memory_order_acquire) == seen &&
             !stopping_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      lock.lock();
      spinning_workers_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (!ready()) {
      idle_workers_.fetch_add(1, std::memory_order_relaxed);
      work_.wait(lock, ready);
      idle_workers_.fetch_sub(1, std::memory_order_relaxed);
    }
    if (stopping_) return false;
    if (ClaimableLocked()) return true;
    // The run, which takes without the lock, has just taken what was claimable (items done as
    // published): a worker that left here for good would leave the files still to come unlooked
    // at, and the run waiting for them for ever.
    if (ended_) return false;
  }
}

void OrderedWindow::ClaimLocked(std::unique_lock<platform::BriefLock>& lock,
                                std::vector<std::uint64_t>& claimed, unsigned sharing) {
  // A few items at a time, so that the lock is not taken for every one; fewer when the window
  // holds little, so that every worker gets some.
  next_claim_ = std::max(next_claim_, taken_.load(std::memory_order_relaxed));
  std::size_t unclaimed = end_ - next_claim_;
  std::size_t share = std::clamp<std::size_t>(unclaimed / std::max(sharing, 1u),
                                              shape_.least_claimed, shape_.most_claimed);
  while (ClaimableLocked() && claimed.size() < share) {
    std::uint64_t item = next_claim_++;
    if (!Done(item)) claimed.push_back(item);
  }
  bool wake_worker = WorkerWantedLocked();
  lock.unlock();
  if (wake_worker) work_.notify_one();
}

void OrderedWindow::MarkDone(std::uint64_t item, bool last) {
  flags_[SlotOf(item)].done.store(true);
  // The run waiting may wait for this very one. It is woken for a stretch of items done at once,
  // or at the end of this worker's claim: woken for every item, it would take an item a wake-up
  // while the workers are what it waits on.
  if (run_waits_ && (last || FrontStretchDone())) {
    std::lock_guard lock(mutex_);
    if (run_waits_ && taken_ < end_ && Done(taken_)) ready_.notify_one();
  }
}

bool OrderedWindow::TakeMore(std::uint64_t& taken_end) {
  std::uint64_t taken = taken_.load(std::memory_order_relaxed);
  base_ = taken;
  WakePublisherIfRoom();
  if (shape_.run_stays_awake.count() > 0 && !FrontDone()) {
    // The run is what every item waits on: it stays awake for a moment before it sleeps.
    auto until = std::chrono::steady_clock::now() + shape_.run_stays_awake;
    while (!FrontDone() && !ended_ && std::chrono::steady_clock::now() < until)
      std::this_thread::yield();
  }
  if (!FrontDone()) {
    std::unique_lock lock(mutex_);
    auto front_ready = [&] {
      return stopping_ || (taken < end_ && Done(taken)) || (ended_ && taken == end_);
    };
    if (!front_ready()) {
      // A few items left unclaimed wake no worker by themselves.
      if (ClaimableLocked() && WorkerAsleep()) work_.notify_one();
      run_waits_ = true;
      ready_.wait(lock, front_ready);
      run_waits_ = false;
    }
    if (stopping_ || taken == end_) return false;
  }
  std::uint64_t end = end_.load(std::memory_order_acquire);
  std::size_t released = 0;
  while (taken < end && Done(taken) && taken - base_ < shape_.most_taken) {
    if (flags_[SlotOf(taken)].releases) ++released;
    ++taken;
  }
  taken_.store(taken, std::memory_order_relaxed);
  held_ -= released;
  WakePublisherIfRoom();
  taken_end = taken;
  return true;
}

// Called once the run has made room: the publisher may wait for it.
void OrderedWindow::WakePublisherIfRoom() {
  if (!publisher_waits_) return;
  std::unique_lock lock(mutex_);
  bool wake = publisher_waits_ && PublisherMayGoOnLocked();
  lock.unlock();
  if (wake) room_.notify_one();
}

}  // namespace app
