// The pool's window: the walk's items, numbered in the walk's order from 0, in a circular buffer
// of bounded size. One publisher (the walk) hands items in at the end, in batches; workers claim
// the items not yet done, a few at a time, each item claimed by one worker once; the run takes
// the items back from the front strictly in order, each once it is done, many at once and
// without the lock while they are ready. The window keeps only the numbers and a flag or two an
// item; the items themselves live in the caller's slots, item n in slot SlotOf(n), and a slot is
// the publisher's to fill again only once the run has given its item back (TakeMore).
//
// A full window holds the publisher: full in items, or in holds, which items take as they are
// published and give back as the run takes those that release them (the directories the walk
// keeps open for the items in the window). Once it waits, the publisher waits for a quarter of
// the window, not for a single place: a wake-up costs more than the walk of many items.
//
// Waiting threads sleep, or first stay awake for a moment where the pace says so; a thread is
// woken only where it is needed (a sleeping worker only for enough items to be worth it).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host_thread.h"

namespace app {

struct WindowShape {
  std::size_t size = 0;            // items in the window at most
  std::size_t most_published = 1;  // items a single Publish hands in at most
  std::size_t most_held = 0;       // holds the items in the window may take at once
  std::size_t least_claimed = 1;   // a claim's least share; a woken run's least stretch
  std::size_t most_claimed = 1;
  std::size_t most_taken = 1;  // items the run takes at once
  // How long a worker and the run stay awake before they sleep; 0: they sleep at once.
  std::chrono::microseconds worker_stays_awake{0};
  std::chrono::microseconds run_stays_awake{0};
};

// What the publisher tells of an item as it is handed in.
struct WindowEntry {
  bool done = false;      // needs no worker: the run may take it as it is
  bool releases = false;  // taken by the run, it gives one hold back
};

class OrderedWindow {
 public:
  explicit OrderedWindow(const WindowShape& shape);
  OrderedWindow(const OrderedWindow&) = delete;
  OrderedWindow& operator=(const OrderedWindow&) = delete;

  // The slots the caller keeps for the items.
  std::size_t Slots() const { return slots_; }
  std::size_t SlotOf(std::uint64_t item) const { return item % slots_; }

  // The publisher's. Waits for room for count items more (at most most_published) that take holds
  // holds, of which own_holds, already held, the publisher cannot give back before these are in
  // (the directories on the walk's own path). Then fill(n) puts item n in its slot and tells of it
  // (a WindowEntry), for each new item in order. False, with nothing handed in, once stopped.
  template <class Fill>
  bool Publish(std::size_t count, std::size_t holds, std::size_t own_holds, Fill&& fill) {
    if (count == 0) return true;
    std::unique_lock lock(mutex_);
    if (!AwaitRoomLocked(lock, count, holds, own_holds)) return false;
    held_ += holds;
    std::uint64_t end = end_.load(std::memory_order_relaxed);
    bool work = false;
    for (std::size_t i = 0; i < count; ++i, ++end) {
      WindowEntry entry = fill(end);
      Flags& flags = flags_[SlotOf(end)];
      flags.done.store(entry.done, std::memory_order_relaxed);
      flags.releases = entry.releases;
      work = work || !entry.done;
    }
    PublishedLocked(lock, end, work);
    return true;
  }
  // The publisher has handed in its last item.
  void End();

  // A worker's. Waits for items to claim, then claims the next of them not yet done, as many as
  // shares(unclaimed) says (within the least and most claimed); their numbers go to claimed in
  // order, which may be none where all of those were done. False once there is nothing more to
  // claim for good: stopped, or ended with every item claimed or taken.
  template <class Shares>
  bool Claim(std::vector<std::uint64_t>& claimed, Shares&& shares) {
    claimed.clear();
    std::unique_lock lock(mutex_);
    if (!AwaitClaimableLocked(lock)) return false;
    ClaimLocked(lock, claimed, shares());
    return true;
  }
  // Item n, claimed, is done: the run may take it. last: the last of its claim.
  void MarkDone(std::uint64_t item, bool last);

  // The run's. Gives back every item taken before, waits until the item at the front is done,
  // and takes it with those done right after it (at most most_taken); taken_end: the end of what
  // the run now holds. False once there are none to come: ended with all taken, or stopped.
  bool TakeMore(std::uint64_t& taken_end);

  // Ends every wait and every wait to come: each caller returns false.
  void Stop();
  bool Stopped() const { return stopping_.load(std::memory_order_relaxed); }

  // Whether the publisher sleeps for room, for tests.
  bool PublisherWaits() const { return publisher_waits_.load(); }

 private:
  struct Flags {
    std::atomic<bool> done = false;  // set by the worker as soon as its look is made
    bool releases = false;           // written before the end that covers it
  };

  bool Done(std::uint64_t item) const { return flags_[SlotOf(item)].done.load(); }
  bool FrontDone() const;
  bool FrontStretchDone() const;
  bool ClaimableLocked() const;
  bool WorkerAsleep() const;
  bool WorkerWantedLocked() const;
  bool RoomLocked(std::size_t items, std::size_t holds, std::size_t own_holds) const;
  bool PublisherMayGoOnLocked() const;
  bool AwaitRoomLocked(std::unique_lock<platform::BriefLock>& lock, std::size_t count,
                       std::size_t holds, std::size_t own_holds);
  void PublishedLocked(std::unique_lock<platform::BriefLock>& lock, std::uint64_t end, bool work);
  bool AwaitClaimableLocked(std::unique_lock<platform::BriefLock>& lock);
  void ClaimLocked(std::unique_lock<platform::BriefLock>& lock, std::vector<std::uint64_t>& claimed,
                   unsigned sharing);
  void WakePublisherIfRoom();

  const WindowShape shape_;
  // Once it has waited, the publisher hands over a whole batch as soon as a quarter of the
  // window is free: the slots hold the window and one batch more.
  const std::size_t slots_;
  std::unique_ptr<Flags[]> flags_;
  platform::BriefLock mutex_;
  std::condition_variable_any work_;   // items for a worker, or the end
  std::condition_variable_any room_;   // room for the publisher
  std::condition_variable_any ready_;  // the run's next item is done
  // The run holds the items from base_ to taken_; the window holds those from taken_ to end_.
  // base_ and taken_ are written by the run without the lock; the publisher and the workers read
  // them under it. Every access in order (seq_cst) with the flags that say who sleeps: nobody
  // sleeps through a change.
  std::atomic<std::uint64_t> base_ = 0;
  std::atomic<std::uint64_t> taken_ = 0;
  std::atomic<std::uint64_t> end_ = 0;  // written under the lock, read by the run without it
  std::uint64_t next_claim_ = 0;        // the first item no worker has claimed yet
  std::atomic<std::size_t> held_ = 0;   // holds taken by published items and not given back
  std::size_t waiting_holds_ = 0;       // what the waiting publisher waits to hand in
  std::size_t waiting_own_holds_ = 0;
  std::atomic<bool> ended_ = false;     // written under the lock
  std::atomic<bool> stopping_ = false;  // the same
  std::atomic<bool> run_waits_ = false;
  std::atomic<bool> publisher_waits_ = false;
  std::atomic<int> idle_workers_ = 0;           // asleep
  std::atomic<int> spinning_workers_ = 0;       // awake for a moment before they sleep
  std::atomic<std::uint64_t> handed_over_ = 0;  // counts the batches published
};

}  // namespace app
