#include "app/pipeline/file_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host_thread.h"

namespace app {
namespace {

// How far ahead of the run the walk may go, in items: enough to keep every worker busy, and
// little memory, since a look keeps only what it found (and the few files it keeps open).
constexpr std::size_t kFarWindow = 4096;
// An interactive run's window: a file is looked at again when what was found is stale.
constexpr std::size_t kNearWindow = 64;
constexpr unsigned kMostWorkers = 16;
// Threads that list directories ahead of the walk: a tree of small directories is walked
// faster than one thread could list it.
constexpr unsigned kMostListers = 4;
// A file up to this size is read once: found to hold an occurrence, it is changed from the
// buffer.
constexpr std::size_t kWorkerBuffer = 256 * 1024;
// Items the walk hands over at once: one lock and at most one wake-up for them all.
constexpr std::size_t kBatch = 64;
// Files a worker takes at once: a few more than would give every worker its share, so that a
// worker woken serves many files.
constexpr std::size_t kLeastClaimed = 8;
constexpr std::size_t kMostClaimed = 64;
constexpr std::size_t kMostTaken = 512;  // items the run takes at once
// Below this many descriptors, the run looks at every file itself: what the pool holds at once
// (its workers' files and rings, the directories it waits on, the files it keeps for the run)
// must leave room for the commits, the walk and the run's own files under any limit.
constexpr unsigned kLeastDescriptors = 256;
// Directories the walk has left and the run has not: each costs a descriptor while its files
// wait in the window. Enough for a full window of small directories (a real tree of 10,000
// directories has some five files in each; bench/README.md has the figures).
constexpr std::size_t kMostOpenDirectories = 1024;
// Waking a sleeping thread costs more here than the look at many files: a worker with nothing
// to do stays awake for a moment first.
constexpr auto kStayAwake = std::chrono::microseconds(200);
constexpr auto kRunStaysAwake = std::chrono::microseconds(100);
// Descriptors the looks keep for the run: the files with an occurrence, and the temporary files
// made for their changed texts.
constexpr int kMostKept = 1024;
// Changed texts made ahead are kept in memory: so much for them all, and for one.
constexpr std::size_t kChangedTextRoom = 24 << 20;
constexpr std::size_t kMostChangedText = 1 << 20;
// Files at least this large on average are looked at by every worker.
constexpr std::uint64_t kLargeFile = 24 << 10;
constexpr std::uint64_t kFilesWeighed = 512;

// On a few CPUs, the walk, its listers and the run take little of them: a worker on every CPU
// keeps them all busy. On more, those keep CPUs of their own, since the workers wait on them.
// Where files are small, looking at one is mostly opening and closing it, and more workers than
// two thirds of the rest only wait longer on the host's lock of the table of open files, which
// every open and close takes. Where files are large, it is reading and searching their bytes,
// and the rest join in.
constexpr unsigned kFewCpus = 4;
// From this many workers on, the wait on that lock costs a worker more than looking a file's
// name up twice, once for its state and once to read it through an io_uring
// (platform::QuickReader), which puts nothing in the table. Measured: from 13 CPUs here.
constexpr unsigned kQuickReadWorkers = 12;

unsigned SteadyWorkers(unsigned cpus) {
  return std::clamp(std::max(std::min(cpus, kFewCpus - 1), (cpus - 1) * 2 / 3), 1u, kMostWorkers);
}

unsigned WorkersWanted(unsigned cpus) {
  return std::clamp(cpus <= kFewCpus ? cpus : cpus - 1, SteadyWorkers(cpus), kMostWorkers);
}

}  // namespace

class FilePool::Work {
 public:
  Work(const WalkPlan& plan, const LookPlan& look, PoolReach reach)
      : plan_(plan),
        look_(look),
        window_size_(reach == PoolReach::kFar ? kFarWindow : kNearWindow),
        most_open_directories_(
            std::min<std::size_t>(kMostOpenDirectories, platform::DescriptorLimit() / 8)),
        most_kept_(std::min<int>(kMostKept, static_cast<int>(platform::DescriptorLimit() / 8))),
        steady_workers_(SteadyWorkers(platform::UsableCpus())),
        workers_wanted_(WorkersWanted(platform::UsableCpus())),
        listers_wanted_(std::clamp(platform::UsableCpus() / 4, 1u, kMostListers)),
        // Awake without work only with a CPU of its own: where threads share the CPUs, the one
        // waited for would wait for the one that waits.
        stay_awake_(platform::UsableCpus() >= steady_workers_ + listers_wanted_ + 2),
        quick_reads_(workers_wanted_ >= kQuickReadWorkers),
        // Once it has waited, the walk hands over a whole batch as soon as a quarter of the
        // window is free.
        ring_(window_size_ + kBatch) {}

  ~Work() { Stop(); }

  bool Start() {
    // The workers' buffers and io_urings are freed once they have all ended: freed by one thread
    // of many that still run, they make the host interrupt every CPU they run on.
    buffers_.reset(static_cast<char*>(std::malloc(workers_wanted_ * kWorkerBuffer)));
    if (buffers_ == nullptr) return false;
    // The walk first: everything waits on it.
    if (!walker_.Start([this] { WalkAhead(); }, "zarn-walk")) return false;
    looking_ = workers_wanted_;
    if (quick_reads_) quick_readers_.resize(workers_wanted_);
    unsigned started = platform::StartThreads(
        workers_, workers_wanted_, [this] { LookAtFiles(); }, "zarn-look");
    looking_.fetch_sub(workers_wanted_ - started);
    if (started == 0) {
      Stop();
      return false;
    }
    return true;
  }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_walk_ = true;
    WakeWorkersForLargeFiles();
    work_.notify_all();
    room_.notify_all();
    ready_.notify_all();
    // Once the workers are out of the window, what it holds is freed while their threads
    // end, not after.
    while (looking_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    std::vector<Slot>().swap(ring_);
    to_let_go_.clear();
    retired_.clear();
    walker_.Join();
    for (auto& worker : workers_) worker.Join();
    workers_.clear();
    quick_readers_.clear();
    buffers_.reset();
  }

  bool Next(PoolItem& item) {
    // What the run is done with holds descriptors: they go now. Its strings go back into the
    // window, to be freed where they were made: given back here, they would wait on the
    // locks of the memory pools the walk and the workers take from.
    item.look = FileLook{};
    // The last hold on a directory closes it, and a directory's leftovers are many pieces of
    // memory: freed by a worker, off the run's way.
    if (platform::SharedDir& directory = item.item.file.directory; directory != nullptr) {
      if (retired_.empty() || retired_.back() != directory) {
        retired_.push_back(std::move(directory));
      } else {
        directory.reset();
      }
    }
    if (item.item.leftovers != nullptr) retired_.push_back(std::move(item.item.leftovers));
    if (run_next_ == taken_ && !TakeMore()) return false;
    Slot& slot = At(run_next_++);
    if (slot.item.looked) kept_.fetch_sub(Kept(slot.item.look), std::memory_order_relaxed);
    if (slot.item.look.change != nullptr)
      changed_bytes_.fetch_sub(slot.item.look.change->text.capacity(), std::memory_order_relaxed);
    std::swap(item, slot.item);
    return true;
  }

 private:
  // The descriptors a look keeps for the run.
  static int Kept(const FileLook& look) {
    return (look.input.is_open() ? 1 : 0) +
           (look.change != nullptr && look.change->temp.is_open() ? 1 : 0);
  }

  struct Slot {
    PoolItem item;
    // Set by the worker as soon as its look is made: the run may take it without waiting for
    // the rest of what the worker claimed.
    std::atomic<bool> done = false;
  };

  Slot& At(std::uint64_t item) { return ring_[item % ring_.size()]; }
  static bool Done(const Slot& slot) { return slot.done.load(); }

  // The run may have taken items no worker passed yet (notes, directories): those were done.
  bool ClaimableLocked() const {
    return std::max(next_claim_, taken_.load(std::memory_order_relaxed)) < end_;
  }

  // True when the items at the window's front are done for as many as a worker claims at least,
  // or up to its end.
  bool FrontStretchDone() {
    std::uint64_t front = taken_.load(std::memory_order_relaxed);
    std::uint64_t end =
        std::min<std::uint64_t>(end_.load(std::memory_order_acquire), front + kLeastClaimed);
    for (std::uint64_t item = front; item < end; ++item)
      if (!Done(At(item))) return false;
    return end > front;
  }

  bool FrontDone() {
    std::uint64_t front = taken_.load(std::memory_order_relaxed);
    return end_.load(std::memory_order_acquire) > front && Done(At(front));
  }

  // Gives the window back the items the run is done with, and takes the items done at its
  // front, many at once; false once there are none to come. Without the lock, which the walk
  // and every worker share, unless the run must sleep or wake the walk.
  bool TakeMore() {
    std::uint64_t taken = taken_.load(std::memory_order_relaxed);
    base_ = taken;
    WakeWalkerIfRoom();
    if (!retired_.empty()) {
      std::lock_guard lock(let_go_mutex_);
      for (auto& held : retired_) to_let_go_.push_back(std::move(held));
      to_let_go_waits_.store(true, std::memory_order_relaxed);
    }
    retired_.clear();
    if (stay_awake_ && !FrontDone()) {
      // The run is what every file waits on: it stays awake for a moment before it sleeps.
      auto until = std::chrono::steady_clock::now() + kRunStaysAwake;
      while (!FrontDone() && !walk_done_ && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    }
    if (!FrontDone()) {
      std::unique_lock lock(mutex_);
      auto front_ready = [&] {
        return stopping_ || (taken < end_ && Done(At(taken))) || (walk_done_ && taken == end_);
      };
      if (!front_ready()) {
        // A few files left unclaimed wake no worker by themselves.
        if (ClaimableLocked() && WorkerAsleep()) work_.notify_one();
        run_waits_ = true;
        ready_.wait(lock, front_ready);
        run_waits_ = false;
      }
      if (stopping_ || taken == end_) return false;
    }
    std::uint64_t end = end_.load(std::memory_order_acquire);
    std::size_t left_directories = 0;
    while (taken < end && Done(At(taken)) && taken - base_ < kMostTaken) {
      if (At(taken).item.item.step == WalkStep::kLeave) ++left_directories;
      ++taken;
    }
    taken_.store(taken, std::memory_order_relaxed);
    open_directories_ -= left_directories;
    WakeWalkerIfRoom();
    return true;
  }

  // Called once the run has made room: the walker may wait for it.
  void WakeWalkerIfRoom() {
    if (!walker_waits_) return;
    std::unique_lock lock(mutex_);
    bool wake_walker = walker_waits_ && WalkerMayGoOnLocked();
    lock.unlock();
    if (wake_walker) room_.notify_one();
  }

  // True when no worker is awake for work and one sleeps.
  bool WorkerAsleep() const {
    return spinning_workers_.load(std::memory_order_relaxed) == 0 &&
           idle_workers_.load(std::memory_order_relaxed) > 0;
  }

  // Another worker is woken only for enough files to be worth its wake-up.
  bool WorkerWantedLocked() const {
    return WorkerAsleep() &&
           end_ >= std::max(next_claim_, taken_.load(std::memory_order_relaxed)) + kLeastClaimed;
  }

  // Room for items more, of which entered enter directories, with the walk depth deep once they
  // are in. Directories on the walk's own path are not counted: the walk cannot leave them first.
  bool RoomForWalkerLocked(std::size_t items, std::size_t entered, std::size_t depth) const {
    return end_ - base_ + items <= window_size_ &&
           open_directories_ + entered - depth <= most_open_directories_;
  }

  // Once it waits, the walker waits for a quarter of the window, not for a single place: a
  // wake-up costs more than the walk of many files.
  bool WalkerMayGoOnLocked() const {
    return end_ - base_ <= window_size_ - window_size_ / 4 &&
           open_directories_ + waiting_entered_ - waiting_depth_ <= most_open_directories_;
  }

  void WalkAhead() {
    // The walk's items, the batch's and the window's trade places, strings and all: the walk
    // fills the strings of items the run is done with, and takes no memory once they are long
    // enough.
    std::vector<WalkItem> batch(kBatch);
    std::size_t filled = 0;
    std::size_t depth = 0;
    Walk(
        plan_,
        [&](WalkItem& item) {
          if (item.step == WalkStep::kEnter) {
            ++depth;
          } else if (item.step == WalkStep::kLeave) {
            --depth;
          }
          std::swap(batch[filled++], item);
          if (filled == kBatch) {
            Publish(batch, filled, depth);
            filled = 0;
          }
        },
        [this] { return stop_walk_.load(std::memory_order_relaxed); },
        {listers_wanted_, stay_awake_});
    Publish(batch, filled, depth);
    {
      std::lock_guard lock(mutex_);
      walk_done_ = true;
    }
    WakeWorkersForLargeFiles();
    work_.notify_all();
    ready_.notify_all();
  }

  // The workers beyond the steady ones look at files only while the files are large.
  void WaitForLargeFiles() {
    std::unique_lock lock(large_mutex_);
    large_wanted_.wait(lock, [&] {
      return large_files_.load(std::memory_order_relaxed) || walk_done_ ||
             stop_walk_.load(std::memory_order_relaxed);
    });
  }

  void WakeWorkersForLargeFiles() {
    { std::lock_guard lock(large_mutex_); }
    large_wanted_.notify_all();
  }

  // From the files a worker has just looked at: whether the files met of late are large, over
  // the last few hundred, so that one large file among small ones wakes nobody.
  void NoteSizes(std::uint64_t bytes, std::size_t files) {
    if (files == 0) return;
    bool woken = false;
    {
      std::lock_guard lock(large_mutex_);
      recent_bytes_ += bytes;
      recent_files_ += files;
      if (recent_files_ >= kFilesWeighed) {
        recent_bytes_ /= 2;
        recent_files_ /= 2;
      }
      bool large = recent_bytes_ / recent_files_ >= kLargeFile;
      woken = large && !large_files_.load(std::memory_order_relaxed);
      large_files_.store(large, std::memory_order_relaxed);
    }
    if (woken) large_wanted_.notify_all();
  }

  // Hands the first count items of the batch to the window, waiting for room in it. depth: the
  // directories on the walk's path once these are in.
  void Publish(std::vector<WalkItem>& batch, std::size_t count, std::size_t depth) {
    if (count == 0) return;
    std::size_t entered = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (batch[i].step == WalkStep::kEnter) ++entered;
    std::unique_lock lock(mutex_);
    if (!stopping_ && !RoomForWalkerLocked(count, entered, depth)) {
      // Whatever is left unclaimed must be looked at for room to come.
      if (ClaimableLocked() && WorkerAsleep()) work_.notify_one();
      walker_waits_ = true;
      waiting_entered_ = entered;
      waiting_depth_ = depth;
      room_.wait(lock, [&] { return stopping_ || WalkerMayGoOnLocked(); });
      walker_waits_ = false;
    }
    if (stopping_) return;
    open_directories_ += entered;
    bool files = false;
    // The items are in before the new end is told: the run reads it without the lock.
    std::uint64_t end = end_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
      Slot& slot = At(end++);
      bool file = batch[i].step == WalkStep::kFile;
      slot.done.store(!file, std::memory_order_relaxed);
      files = files || file;
      // The slot holds what the run gave back, its look emptied already (see Next).
      std::swap(slot.item.item, batch[i]);
      slot.item.looked = false;
    }
    end_.store(end, std::memory_order_release);
    handed_over_.fetch_add(1, std::memory_order_release);
    bool front_ready = run_waits_ && Done(At(taken_));
    bool wake_worker = files && WorkerWantedLocked();
    lock.unlock();
    if (front_ready) ready_.notify_one();
    // One worker only: each worker woken wakes the next while work is left.
    if (wake_worker) work_.notify_one();
  }

  void LookAtFiles() {
    const unsigned index = started_workers_.fetch_add(1);
    const bool steady = index < steady_workers_;
    char* const buffer = buffers_.get() + index * kWorkerBuffer;
    // Made here, once there are files to look at: an io_uring serves the thread that made it, and
    // the workers for large files may never have any.
    platform::QuickReader* quick = nullptr;
    std::vector<Slot*> claimed;
    std::vector<std::shared_ptr<const void>> let_go;
    // Counted out as this goes: after the lock is given back, before the holds still to drop.
    struct Leaving {
      std::atomic<unsigned>& looking;
      ~Leaving() { looking.fetch_sub(1, std::memory_order_release); }
    } leaving{looking_};
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!steady && !large_files_.load(std::memory_order_relaxed) && !walk_done_ && !stopping_) {
        lock.unlock();
        WaitForLargeFiles();
        lock.lock();
      }
      auto ready = [&] { return stopping_ || walk_done_ || ClaimableLocked(); };
      if (stay_awake_ && !ready()) {
        // Awake for a moment first: waking a sleeping thread costs more here than the look at
        // many files, and the walk hands over more soon.
        std::uint64_t seen = handed_over_.load(std::memory_order_acquire);
        spinning_workers_.fetch_add(1, std::memory_order_relaxed);
        lock.unlock();
        auto until = std::chrono::steady_clock::now() + kStayAwake;
        while (handed_over_.load(std::memory_order_acquire) == seen &&
               !stop_walk_.load(std::memory_order_relaxed) &&
               std::chrono::steady_clock::now() < until) {
          std::this_thread::yield();
        }
        lock.lock();
        spinning_workers_.fetch_sub(1, std::memory_order_relaxed);
      }
      if (!ready()) {
        idle_workers_.fetch_add(1, std::memory_order_relaxed);
        work_.wait(lock, ready);
        idle_workers_.fetch_sub(1, std::memory_order_relaxed);
      }
      if (stopping_) return;
      if (!ClaimableLocked()) return;
      // A few files at a time, so that the lock is not taken for every one; fewer when the
      // window holds little, so that every worker gets some.
      next_claim_ = std::max(next_claim_, taken_.load(std::memory_order_relaxed));
      std::size_t unclaimed = end_ - next_claim_;
      const unsigned sharing =
          large_files_.load(std::memory_order_relaxed) ? workers_wanted_ : steady_workers_;
      std::size_t share = std::clamp<std::size_t>(unclaimed / sharing, kLeastClaimed, kMostClaimed);
      claimed.clear();
      while (ClaimableLocked() && claimed.size() < share) {
        Slot& slot = At(next_claim_);
        ++next_claim_;
        if (!Done(slot)) claimed.push_back(&slot);
      }
      bool wake_worker = WorkerWantedLocked();
      lock.unlock();
      if (to_let_go_waits_.load(std::memory_order_relaxed)) {
        std::lock_guard let_go_lock(let_go_mutex_);
        let_go.swap(to_let_go_);
        to_let_go_waits_.store(false, std::memory_order_relaxed);
      }
      if (wake_worker) work_.notify_one();
      let_go.clear();

      // Slots stay where they are until done: the window is a circular buffer, and the run takes
      // only items done.
      if (quick_reads_ && quick == nullptr && !claimed.empty()) {
        quick_readers_[index] = std::make_unique<platform::QuickReader>();
        quick = quick_readers_[index].get();
      }
      std::uint64_t bytes = 0;
      for (Slot* slot : claimed) {
        LookRoom room;
        room.input = kept_.load(std::memory_order_relaxed) < most_kept_;
        std::size_t changed = changed_bytes_.load(std::memory_order_relaxed);
        if (room.input && changed < kChangedTextRoom)
          room.change_room = std::min(kMostChangedText, kChangedTextRoom - changed);
        PoolItem& item = slot->item;
        LookAtFile(item.item.file, look_, room, buffer, kWorkerBuffer, item.look, quick);
        item.looked = true;
        bytes += item.look.info.size;
        kept_.fetch_add(Kept(item.look), std::memory_order_relaxed);
        if (item.look.change != nullptr)
          changed_bytes_.fetch_add(item.look.change->text.capacity(), std::memory_order_relaxed);
        slot->done.store(true);
        // The run waiting may wait for this very one. It is woken for a stretch of looks done at
        // once, or at the end of this worker's share: woken for every look, it would take a
        // file a wake-up while the workers are what it waits on.
        if (run_waits_ && (slot == claimed.back() || FrontStretchDone())) {
          lock.lock();
          if (run_waits_ && taken_ < end_ && Done(At(taken_))) ready_.notify_one();
          lock.unlock();
        }
      }
      NoteSizes(bytes, claimed.size());
      lock.lock();
    }
  }

  const WalkPlan plan_;
  const LookPlan look_;
  const std::size_t window_size_;
  const std::size_t most_open_directories_;
  const int most_kept_;
  const unsigned steady_workers_;  // the workers that look at files of any size
  const unsigned workers_wanted_;
  const unsigned listers_wanted_;
  const bool stay_awake_;
  const bool quick_reads_;  // files without an occurrence are read without a descriptor
  platform::BriefLock mutex_;
  std::condition_variable_any work_;   // files for a worker, or the end
  std::condition_variable_any room_;   // room for the walker
  std::condition_variable_any ready_;  // the run's next item is done
  // The window: item n of the walk in ring_[n % size]. The run holds the items from base_ to
  // taken_; the window holds those from taken_ to end_.
  std::vector<Slot> ring_;
  // Written by the run without the lock; the walk and the workers read them under it. Every
  // access in order (seq_cst) with the flags that say who sleeps: nobody sleeps through a change.
  std::atomic<std::uint64_t> base_ = 0;
  std::atomic<std::uint64_t> taken_ = 0;
  std::atomic<std::uint64_t> end_ = 0;  // written under the lock, read by the run without it
  std::uint64_t next_claim_ = 0;        // the first item no worker has taken yet
  std::atomic<std::size_t> open_directories_ = 0;  // entered by the walk and not left by the run
  std::size_t waiting_entered_ = 0;                // what the walker waits to hand over
  std::size_t waiting_depth_ = 0;
  std::atomic<bool> walk_done_ = false;  // the same
  bool stopping_ = false;
  std::atomic<bool> run_waits_ = false;
  std::atomic<bool> walker_waits_ = false;
  std::atomic<int> idle_workers_ = 0;           // asleep
  std::atomic<int> spinning_workers_ = 0;       // awake for a moment before they sleep
  std::atomic<std::uint64_t> handed_over_ = 0;  // counts the walk's batches
  std::atomic<int> kept_ = 0;                   // looks holding descriptors for the run
  std::atomic<std::size_t> changed_bytes_ = 0;  // held by the changed texts made ahead
  std::atomic<bool> stop_walk_ = false;
  std::atomic<unsigned> started_workers_ = 0;
  std::atomic<unsigned> looking_ = 0;      // workers not yet out of the window for good
  std::atomic<bool> large_files_ = false;  // as the last files looked at were
  std::mutex large_mutex_;
  std::condition_variable large_wanted_;  // large files for the workers beyond the steady ones
  std::uint64_t recent_bytes_ = 0;        // of the files looked at of late, under large_mutex_
  std::uint64_t recent_files_ = 0;
  std::uint64_t run_next_ = 0;                        // the run's next item, from those it holds
  std::vector<std::shared_ptr<const void>> retired_;  // the run is done with them
  std::mutex let_go_mutex_;
  std::vector<std::shared_ptr<const void>> to_let_go_;  // handed to the workers
  std::atomic<bool> to_let_go_waits_ = false;
  platform::HostThread walker_;
  std::vector<platform::HostThread> workers_;
  struct FreeBytes {
    void operator()(char* bytes) const { std::free(bytes); }
  };
  std::unique_ptr<char[], FreeBytes> buffers_;  // kWorkerBuffer bytes for each worker
  std::vector<std::unique_ptr<platform::QuickReader>> quick_readers_;  // a worker's, by its index
};

FilePool::FilePool() = default;
FilePool::~FilePool() { Stop(); }

bool FilePool::Start(const WalkPlan& plan, const LookPlan& look, PoolReach reach) {
  if (platform::UsableCpus() <= 1 || platform::DescriptorLimit() < kLeastDescriptors) return false;
  work_ = std::make_unique<Work>(plan, look, reach);
  if (!work_->Start()) work_.reset();
  return work_ != nullptr;
}

bool FilePool::Next(PoolItem& item) { return work_ != nullptr && work_->Next(item); }

void FilePool::Stop() { work_.reset(); }

}  // namespace app
