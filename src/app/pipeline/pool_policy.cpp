/*
 * Turns the CPU count and descriptor limit into the pool's figures, then keeps two gauges while it
 * runs. LookHoldings counts what looks keep, and Room turns the counts into an allowance for the
 * next look. LargeFiles averages recent file sizes and wakes the waiting workers when the average
 * becomes large.
 */
#include "app/pipeline/pool_policy.h"

#include <algorithm>

namespace app {
namespace {

unsigned SteadyWorkers(unsigned cpus) {
  // 2 CPUs give 2, 4 give 3, and 8 give max(3, 7 * 2 / 3) = 4.
  return std::clamp(std::max(std::min(cpus, kFewCpus - 1), (cpus - 1) * 2 / 3), 1u, kMostWorkers);
}

unsigned WorkersWanted(unsigned cpus) {
  return std::clamp(cpus <= kFewCpus ? cpus : cpus - 1, SteadyWorkers(cpus), kMostWorkers);
}

// The descriptors that the looks kept for the run hold.
int Kept(const FileLook& look) {
  return (look.input.is_open() ? 1 : 0) +
         (look.change != nullptr && look.change->temp.is_open() ? 1 : 0);
}

}  // namespace

bool PoolServes(unsigned cpus, unsigned descriptors) {
  return cpus > 1 && descriptors >= kLeastDescriptors;
}

PoolPolicy PoolPolicyFor(PoolReach reach, unsigned cpus, unsigned descriptors) {
  PoolPolicy policy;
  policy.window = reach == PoolReach::kFar ? kFarWindow : kNearWindow;
  policy.most_open_directories =
      std::min<std::size_t>(kMostOpenDirectories, descriptors / kDescriptorShare);
  policy.most_kept = std::min<int>(kMostKept, static_cast<int>(descriptors / kDescriptorShare));
  policy.steady_workers = SteadyWorkers(cpus);
  policy.workers = WorkersWanted(cpus);
  policy.listers = std::clamp(cpus / kCpusALister, 1u, kMostListers);
  // With 8 CPUs there are 7 workers, which just reaches the threshold.
  policy.quick_reads = policy.workers >= kQuickReadWorkers;
  return policy;
}

LookRoom LookHoldings::Room() const {
  LookRoom room;
  room.input = kept_.load(std::memory_order_relaxed) < most_kept_;
  std::size_t changed = changed_bytes_.load(std::memory_order_relaxed);
  // The comparison also keeps the unsigned subtraction below from wrapping.
  if (room.input && changed < kChangedTextRoom)
    room.change_room = std::min(kMostChangedText, kChangedTextRoom - changed);
  return room;
}

void LookHoldings::Add(const FileLook& look) {
  kept_.fetch_add(Kept(look), std::memory_order_relaxed);
  if (look.change != nullptr)
    changed_bytes_.fetch_add(look.change->text.capacity(), std::memory_order_relaxed);
}

// The look must be as it was at Add, with the same open files and text capacity, or the counts
// drift.
void LookHoldings::Remove(const FileLook& look) {
  kept_.fetch_sub(Kept(look), std::memory_order_relaxed);
  if (look.change != nullptr)
    changed_bytes_.fetch_sub(look.change->text.capacity(), std::memory_order_relaxed);
}

void LargeFiles::Note(std::uint64_t bytes, std::size_t files) {
  if (files == 0) return;
  bool woken = false;
  {
    std::lock_guard lock(mutex_);
    recent_bytes_ += bytes;
    recent_files_ += files;
    // Halving both keeps the average but lets older files weigh less: 512 files of 16 MB become
    // 256 of 8 MB, still 32 KB each.
    if (recent_files_ >= kFilesWeighed) {
      recent_bytes_ /= 2;
      recent_files_ /= 2;
    }
    bool large = recent_bytes_ / recent_files_ >= kLargeFile;
    // Only the change from small to large wakes the waiters.
    woken = large && !large_.load(std::memory_order_relaxed);
    large_.store(large, std::memory_order_relaxed);
  }
  if (woken) wanted_.notify_all();
}

void LargeFiles::Await() {
  if (now()) return;
  std::unique_lock lock(mutex_);
  // Both conditions are set under the mutex, so no wake-up is lost between the check and the
  // sleep.
  wanted_.wait(lock, [&] { return large_.load(std::memory_order_relaxed) || open_; });
}

void LargeFiles::Open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  wanted_.notify_all();
}

}  // namespace app
