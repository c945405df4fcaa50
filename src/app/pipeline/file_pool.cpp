#include "app/pipeline/file_pool.h"

#include <atomic>
#include <thread>
#include <vector>

#include "app/pipeline/later_changes.h"
#include "app/pipeline/ordered_window.h"
#include "app/pipeline/pool_let_go.h"
#include "platform/host_thread.h"

namespace app {
namespace {

WindowShape ShapeOf(const PoolPolicy& policy) {
  WindowShape shape;
  shape.size = policy.window;
  shape.most_published = kBatch;
  shape.most_held = policy.most_open_directories;
  shape.least_claimed = kLeastClaimed;
  shape.most_claimed = kMostClaimed;
  shape.most_taken = kMostTaken;
  if (policy.stay_awake) {
    shape.worker_stays_awake = kStayAwake;
    shape.run_stays_awake = kRunStaysAwake;
  }
  return shape;
}

// The look again at a file whose change was put off. It makes no temporary file: the many made
// at once would all wait on the file system's inode allocator, while the run takes its own from
// those made ahead for it.
LookPlan LaterLook(const LookPlan& look) {
  LookPlan later = look;
  later.unnamed_temporaries = nullptr;
  return later;
}

}  // namespace

class FilePool::Work {
 public:
  Work(const WalkPlan& plan, const LookPlan& look, const PoolPolicy& policy)
      : plan_(plan),
        look_(look),
        later_look_(LaterLook(look)),
        policy_(policy),
        window_(ShapeOf(policy)),
        items_(window_.Slots()),
        holdings_(policy.most_kept),
        later_(window_.Slots()) {}

  ~Work() { Stop(); }

  bool Start() {
    if (!kits_.Make(policy_.workers, policy_.quick_reads)) return false;
    // The walk first: everything waits on it.
    if (!walker_.Start([this] { WalkAhead(); }, "zarn-walk")) return false;
    looking_ = policy_.workers;
    unsigned started = platform::StartThreads(
        workers_, policy_.workers, [this] { LookAtFiles(); }, "zarn-look");
    looking_.fetch_sub(policy_.workers - started);
    if (started == 0) {
      Stop();
      return false;
    }
    return true;
  }

  void Stop() {
    window_.Stop();
    later_.Stop();
    large_files_.Open();
    // Once the workers are out of the window, what it holds is freed while their threads
    // end, not after.
    while (looking_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    std::vector<PoolItem>().swap(items_);
    let_go_.Clear();
    walker_.Join();
    for (auto& worker : workers_) worker.Join();
    workers_.clear();
    kits_.Free();
  }

  bool Next(PoolItem& item) {
    // What the run is done with goes: its descriptors now, its directories off its way. Its
    // strings go back into the window, to be freed where they were made: given back here, they
    // would wait on the locks of the memory pools the walk and the workers take from.
    let_go_.Retire(item.item, item.look);
    if (run_next_ == taken_end_) {
      let_go_.HandOver();
      if (!window_.TakeMore(taken_end_)) return false;
    }
    later_.Settle(run_next_);
    PoolItem& next = items_[window_.SlotOf(run_next_++)];
    if (next.looked) {
      holdings_.Remove(next.look);
      later_.RoomFreed();
    }
    std::swap(item, next);
    return true;
  }

 private:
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
        [this] { return window_.Stopped(); }, {policy_.listers, policy_.stay_awake});
    Publish(batch, filled, depth);
    window_.End();
    large_files_.Open();
  }

  // Hands the first count items of the batch to the window, waiting for room in it. depth: the
  // directories on the walk's path once these are in, which hold a descriptor each that the walk
  // cannot give back before them.
  void Publish(std::vector<WalkItem>& batch, std::size_t count, std::size_t depth) {
    std::size_t entered = 0;
    for (std::size_t i = 0; i < count; ++i)
      if (batch[i].step == WalkStep::kEnter) ++entered;
    std::size_t next = 0;
    window_.Publish(count, entered, depth, [&](std::uint64_t item) {
      WalkItem& walked = batch[next++];
      WindowEntry entry{walked.step != WalkStep::kFile, walked.step == WalkStep::kLeave};
      // The slot holds what the run gave back, its look emptied already (see Next).
      PoolItem& slot = items_[window_.SlotOf(item)];
      std::swap(slot.item, walked);
      slot.looked = false;
      return entry;
    });
  }

  void LookAtFiles() {
    const unsigned index = started_workers_.fetch_add(1);
    const bool steady = index < policy_.steady_workers;
    char* const buffer = kits_.Buffer(index);
    platform::QuickReader* quick = nullptr;
    std::vector<std::uint64_t> claimed;
    std::vector<HeldForPool> let_go;
    // Counted out as this goes, before the holds still to drop.
    struct Leaving {
      std::atomic<unsigned>& looking;
      ~Leaving() { looking.fetch_sub(1, std::memory_order_release); }
    } leaving{looking_};
    for (;;) {
      // The workers beyond the steady ones look at files only while the files are large.
      if (!steady) large_files_.Await();
      bool claims = window_.Claim(
          claimed, [&] { return large_files_.now() ? policy_.workers : policy_.steady_workers; });
      if (!claims) break;
      let_go_.LetGo(let_go);
      if (quick == nullptr && !claimed.empty()) quick = kits_.QuickReader(index);
      std::uint64_t bytes = 0;
      for (std::uint64_t item : claimed) {
        PoolItem& slot = items_[window_.SlotOf(item)];
        const LookRoom room = holdings_.Room();
        LookAtFile(slot.item.file, look_, room, buffer, kWorkerBuffer, slot.look, quick);
        slot.looked = true;
        bytes += slot.look.info.size;
        holdings_.Add(slot.look);
        if (PutOff(slot.look, room)) later_.Add(item, slot.look.info.size);
        window_.MarkDone(item, item == claimed.back());
      }
      large_files_.Note(bytes, claimed.size());
      MakeLaterChanges(buffer, false);
    }
    // Nothing is left to look at: what room the run frees from now on goes to the changes put
    // off.
    MakeLaterChanges(buffer, true);
  }

  // Whether the look found an occurrence whose change it had no room to make (not one whose
  // change failed), and which the room of a change can hold at all.
  bool PutOff(const FileLook& look, LookRoom room) const {
    return look_.automatic.has_value() && look.change == nullptr && look.open_error == 0 &&
           !look.read_only && look.prescan.result == PrescanResult::kOccurrence &&
           !look.prescan.held_nul && look.info.size >= room.change_room &&
           look.info.size < kMostChangedText;
  }

  // Makes the changes put off, lowest item first, while there is room for them; wait: whether
  // to wait for room where there is none.
  void MakeLaterChanges(char* buffer, bool wait) {
    std::uint64_t item = 0;
    auto fits = [this](std::uint64_t size) {
      LookRoom room = holdings_.Room();
      return room.input && size < room.change_room;
    };
    while (later_.Take(item, fits, wait)) {
      // Looked at again, as in its first look: the file may have changed since.
      PoolItem& slot = items_[window_.SlotOf(item)];
      holdings_.Remove(slot.look);
      slot.look = FileLook{};
      LookAtFile(slot.item.file, later_look_, holdings_.Room(), buffer, kWorkerBuffer, slot.look);
      holdings_.Add(slot.look);
      later_.Made(item);
    }
  }

  const WalkPlan plan_;
  const LookPlan look_;
  const LookPlan later_look_;
  const PoolPolicy policy_;
  OrderedWindow window_;
  std::vector<PoolItem> items_;  // item n of the walk in items_[window_.SlotOf(n)]
  LookHoldings holdings_;
  LaterChanges later_;
  LargeFiles large_files_;
  PoolLetGo let_go_;
  WorkerKits kits_;
  std::uint64_t run_next_ = 0;   // the run's next item, from those it holds
  std::uint64_t taken_end_ = 0;  // the end of those
  std::atomic<unsigned> started_workers_ = 0;
  std::atomic<unsigned> looking_ = 0;  // workers not yet out of the window for good
  platform::HostThread walker_;
  std::vector<platform::HostThread> workers_;
};

FilePool::FilePool() = default;
FilePool::~FilePool() { Stop(); }

bool FilePool::Start(const WalkPlan& plan, const LookPlan& look, PoolReach reach) {
  const unsigned cpus = platform::UsableCpus();
  const unsigned descriptors = platform::DescriptorLimit();
  if (!PoolServes(cpus, descriptors)) return false;
  work_ = std::make_unique<Work>(plan, look, PoolPolicyFor(reach, cpus, descriptors));
  if (!work_->Start()) work_.reset();
  return work_ != nullptr;
}

bool FilePool::Next(PoolItem& item) { return work_ != nullptr && work_->Next(item); }

void FilePool::Stop() { work_.reset(); }

}  // namespace app
