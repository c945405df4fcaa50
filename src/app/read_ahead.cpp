#include "app/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/commit_queue.h"
#include "app/engine.h"
#include "app/file_prescan.h"
#include "app/run_settings.h"
#include "app/walk.h"
#include "platform/change_watch.h"
#include "platform/host_file.h"
#include "platform/host_thread.h"

namespace app {
namespace {

// How far ahead of the run the walk may go, in files: enough to keep every worker busy, and
// little memory, since only a finding is kept of each file.
constexpr std::size_t kWindow = 16384;
constexpr unsigned kMostWorkers = 16;
constexpr std::size_t kWorkerBuffer = 64 * 1024;
constexpr std::size_t kBatch = 128;  // files the walker hands over at once
constexpr std::uint64_t kClaim = 4;  // files a worker takes at once
// Directories listed ahead of the walk and not yet taken by it: each costs a descriptor.
constexpr std::size_t kMostPrepared = 64;
// Below this many descriptors to spare, the run reads every file itself.
constexpr unsigned kLeastDescriptors = 64;
constexpr auto kStayAwake = std::chrono::microseconds(200);
// Directories kept open for the workers to read their files in: each costs a descriptor.
constexpr int kMostOpenDirectories = 256;

// A quarter of the descriptors the process may hold, at most kMostOpenDirectories.
int MostOpenDirectories() {
  return static_cast<int>(
      std::min<unsigned>(kMostOpenDirectories, platform::DescriptorLimit() / 4));
}

// Room the walker waits for in a full window before it goes on: not a file at a time.
constexpr std::size_t kRefill = kWindow / 4;

enum class WalkerWait : std::uint8_t {
  kNothing,
  kWindowRoom,
  kListingRoom,
  kPrepared,
  kOpenDirectories
};

// A directory the walk listed, kept open until its files are read, so that they are read in
// the very directory that was watched; counted, since each costs a descriptor.
class OpenDirectory {
 public:
  OpenDirectory(platform::SharedDir directory, std::atomic<int>& count)
      : directory_(std::move(directory)), count_(count) {
    ++count_;
  }
  OpenDirectory(const OpenDirectory&) = delete;
  OpenDirectory& operator=(const OpenDirectory&) = delete;
  ~OpenDirectory() { --count_; }
  int fd() const { return directory_->fd(); }

 private:
  platform::SharedDir directory_;
  std::atomic<int>& count_;
};

struct Item {
  std::string host_path;
  std::string name;
  std::shared_ptr<OpenDirectory> directory;  // for a file the walk did not look at
  int watch = -1;
  platform::FileIdentity directory_identity;
  bool done = false;
  AheadLook look;
};

// A directory listed on a worker ahead of the walk.
struct Prepared {
  enum class State { kAsked, kListing, kDone };
  State state = State::kAsked;
  platform::DirSearch search;
};

class ReadAhead final : public DirectoryPreparer {
 public:
  ReadAhead(const support::CountedString& list, const ScanRule& rule) : rule_(rule) {
    watch_.Open();
    unsigned workers = std::clamp(platform::UsableCpus(), 1u, kMostWorkers);
    // Starting a thread costs a while: the first worker starts the others, not the run. Where
    // fewer threads can start than were wanted, fewer do the work; where none can, the run
    // reads every file itself.
    if (!first_worker_.Start(
            [this, workers] {
              std::vector<platform::HostThread> others(workers - 1);
              for (auto& other : others)
                if (!other.Start([this] { Work(); }, "zarn-read")) break;
              Work();
            },
            "zarn-read")) {
      return;
    }
    if (!walker_.Start([this, list] { Walk(list); }, "zarn-walk")) {
      Stop();
      return;
    }
    started_ = true;
  }

  ~ReadAhead() { Stop(); }

  // False when its threads could not start: it does nothing then.
  bool started() const { return started_; }

  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_flag_ = true;
    NotifyEveryone();
    walker_.Join();
    first_worker_.Join();
  }

  bool Take(const std::string& host_path, AheadLook& look) {
    if (taken_.empty() && !TakeMore()) return false;
    if (taken_.front().host_path != host_path) {
      std::unique_lock lock(mutex_);
      return Part(lock);
    }
    look = std::move(taken_.front().look);
    taken_.pop_front();
    return true;
  }

  void CatchUp() { watch_.CatchUp(); }

  bool TakeListing(const std::string& host_directory, AheadListing& listing) {
    std::unique_lock lock(mutex_);
    AwaitForRun(lock, [&] { return stopping_ || walk_done_ || !listings_.empty(); });
    if (stopping_ || listings_.empty()) return Part(lock);
    if (listings_.front().host_directory != host_directory) return Part(lock);
    listing = std::move(listings_.front());
    listings_.pop_front();
    bool walker_waits = walker_waits_for_ == WalkerWait::kListingRoom;
    lock.unlock();
    if (walker_waits) room_.notify_one();
    return true;
  }

  void LetGoOf(const AheadListing& listing) { watch_.Forget(listing.watch); }

  bool ListingStillHolds(const AheadListing& listing, const platform::FileIdentity& directory) {
    return listing.listed && listing.directory == directory &&
           watch_.EntriesUnchanged(listing.watch);
  }

  bool active() const { return !stop_flag_.load(std::memory_order_relaxed); }

  std::size_t Request(const std::vector<std::string>& host_directories, std::size_t from) override {
    std::unique_lock lock(mutex_);
    std::size_t asked = 0;
    for (std::size_t i = from; i < host_directories.size(); ++i, ++asked) {
      if (stopping_ || prepared_.size() >= kMostPrepared) break;
      auto [place, added] = prepared_.try_emplace(host_directories[i]);
      if (!added) continue;
      place->second = std::make_shared<Prepared>();
      to_prepare_.push_back(host_directories[i]);
    }
    // One wake-up for them all: the worker woken wakes the next.
    bool wake_worker = asked > 0 && idle_workers_ > 0;
    lock.unlock();
    if (wake_worker) work_.notify_one();
    return asked;
  }

  void ForgetUnder(const std::string& host_directory) override {
    std::lock_guard lock(mutex_);
    std::erase_if(prepared_,
                  [&](const auto& entry) { return entry.first.starts_with(host_directory); });
  }

  bool Take(const std::string& host_directory, platform::DirSearch& search) override {
    std::unique_lock lock(mutex_);
    auto found = prepared_.find(host_directory);
    if (found == prepared_.end()) return false;
    std::shared_ptr<Prepared> prepared = found->second;
    prepared_.erase(found);
    if (prepared->state == Prepared::State::kAsked) return false;  // a worker will drop it
    WalkerWaits(lock, WalkerWait::kPrepared,
                [&] { return stopping_ || prepared->state == Prepared::State::kDone; });
    if (prepared->state != Prepared::State::kDone) return false;
    search = std::move(prepared->search);
    return true;
  }

  bool StillAsSeen(const AheadLook& look, std::string_view name,
                   const platform::FileIdentity& directory) {
    return look.trusted && look.directory == directory && watch_.Unchanged(look.watch, name);
  }

 private:
  // Waits with the lock held until ready() holds. Awake for a moment first: on many machines
  // a sleeping thread takes longer to wake than the workers take to get the next file done.
  template <class Ready>
  void AwaitForRun(std::unique_lock<std::mutex>& lock, Ready ready) {
    auto until = std::chrono::steady_clock::now() + kStayAwake;
    while (!ready()) {
      if (std::chrono::steady_clock::now() >= until) {
        ++run_waiting_;
        front_ready_.wait(lock, ready);
        --run_waiting_;
        return;
      }
      std::uint64_t seen = progress_.load(std::memory_order_acquire);
      lock.unlock();
      while (progress_.load(std::memory_order_acquire) == seen &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      lock.lock();
    }
  }

  // The walker waits, with the lock held, until ready() holds; what it waits for tells the
  // others when to wake it.
  template <class Ready>
  void WalkerWaits(std::unique_lock<std::mutex>& lock, WalkerWait reason, Ready ready) {
    walker_waits_for_ = reason;
    room_.wait(lock, ready);
    walker_waits_for_ = WalkerWait::kNothing;
  }

  void Progressed() { progress_.fetch_add(1, std::memory_order_release); }

  // Moves the files done at the front of the window to the run's side, all at once, so that the
  // run takes the lock once for many files; false when there are none to come.
  bool TakeMore() {
    std::unique_lock lock(mutex_);
    auto front_ready = [&] { return stopping_ || (!items_.empty() && items_.front().done); };
    auto front_known = [&] { return stopping_ || walk_done_ || !items_.empty(); };
    AwaitForRun(lock, [&] { return front_known() && (items_.empty() || front_ready()); });
    if (stopping_ || items_.empty()) return Part(lock);
    while (!items_.empty() && items_.front().done && taken_.size() < kBatch) {
      taken_.push_back(std::move(items_.front()));
      items_.pop_front();
      ++base_;
    }
    // Not for every batch taken: a wake-up costs the waker dearly.
    bool walker_waits =
        walker_waits_for_ == WalkerWait::kWindowRoom && items_.size() <= kWindow - kRefill;
    lock.unlock();
    if (walker_waits) room_.notify_one();
    return true;
  }

  // The walks parted: the run goes on alone.
  bool Part(std::unique_lock<std::mutex>& lock) {
    Progressed();
    stopping_ = true;
    stop_flag_ = true;
    lock.unlock();
    NotifyEveryone();
    return false;
  }

  void NotifyEveryone() {
    front_ready_.notify_all();
    work_.notify_all();
    room_.notify_all();
  }

  // Hands the files walked so far to the workers; they go in small batches, since every
  // hand-over costs a lock and may cost a wake-up.
  void Publish(std::vector<Item>& walked) {
    std::unique_lock lock(mutex_);
    for (auto& item : walked) {
      if (items_.size() >= kWindow && !stopping_) {
        WalkerWaits(lock, WalkerWait::kWindowRoom,
                    [&] { return stopping_ || items_.size() <= kWindow - kRefill; });
      }
      if (stopping_) break;
      items_.push_back(std::move(item));
    }
    walked.clear();
    Progressed();  // the run may be waiting awake for the first of them
    // One worker only: a wake-up costs the waker dearly, so each worker woken wakes the next
    // while work is left, and the walk goes on meanwhile.
    bool wake_worker = idle_workers_ > 0;
    bool wake_run = run_waiting_ > 0;
    lock.unlock();
    if (wake_worker) work_.notify_one();
    if (wake_run) front_ready_.notify_one();
  }

  // Hands the listing of a scan just started to the run. The files walked so far go first: the
  // run may need them before it can take listings.
  void PublishListing(const std::string& host_directory, const platform::DirSearch& search,
                      std::vector<Item>& walked) {
    AheadListing listing;
    listing.host_directory = host_directory;
    listing.listed = search.status() == 0 || search.status() == platform::kDosNoMoreFiles;
    listing.directory = search.directory();
    listing.watch = search.status() == 0 ? search.watch() : -1;
    if (search.status() == 0) listing.entries = search.listing();
    std::unique_lock lock(mutex_);
    if (listings_.size() >= kWindow && !stopping_) {
      lock.unlock();
      Publish(walked);
      lock.lock();
      WalkerWaits(lock, WalkerWait::kListingRoom,
                  [&] { return stopping_ || listings_.size() < kWindow; });
    }
    if (stopping_) return;
    listings_.push_back(std::move(listing));
    Progressed();
    bool wake_run = run_waiting_ > 0;
    lock.unlock();
    if (wake_run) front_ready_.notify_one();
  }

  void Walk(const support::CountedString& list) {
    std::vector<Item> walked;
    std::uint64_t open_scan = 0;
    std::shared_ptr<OpenDirectory> open_directory;
    WalkAheadInto(
        list,
        [&](const FoundAhead& found) {
          Item item;
          item.host_path = found.host_path;
          if (!found.looked_at) {
            if (found.scan != open_scan) {
              open_directory.reset();
              open_scan = found.scan;
              if (open_directories_ >= most_open_directories_) {
                // The workers can only give directories back once they have these files.
                Publish(walked);
                WaitForOpenDirectories();
              }
              if (found.search.handle() != nullptr) {
                open_directory =
                    std::make_shared<OpenDirectory>(found.search.handle(), open_directories_);
              }
            }
            item.name = found.name;
            item.directory = open_directory;
            item.watch = found.search.watch();
            item.directory_identity = found.search.directory();
          }
          walked.push_back(std::move(item));
          if (walked.size() >= kBatch) Publish(walked);
        },
        [&](const std::string& host_directory, const platform::DirSearch& search) {
          PublishListing(host_directory, search, walked);
        },
        [this] { return stop_flag_.load(std::memory_order_relaxed); }, watch_, this);
    open_directory.reset();
    Publish(walked);
    {
      std::lock_guard lock(mutex_);
      walk_done_ = true;
      Progressed();
    }
    NotifyEveryone();
  }

  void WaitForOpenDirectories() {
    std::unique_lock lock(mutex_);
    WalkerWaits(lock, WalkerWait::kOpenDirectories,
                [&] { return stopping_ || open_directories_ < most_open_directories_; });
  }

  // Reads the file and finds what it holds. A file the walk did not look at is read in the
  // directory that was listed and watched; only such a file can be trusted later.
  void Look(Item& item, char* buffer) {
    AheadLook& look = item.look;
    platform::HostFile input;
    int error = item.directory != nullptr
                    ? platform::OpenForReadingAt(item.directory->fd(), item.name, input, look.info)
                    : platform::OpenForReading(item.host_path, input, look.info);
    if (error != 0) return;
    Prescan prescan = PrescanFile(input, look.info.size, buffer, kWorkerBuffer, rule_,
                                  PrescanReachFor(Settings()));
    look.usable = prescan.result != PrescanResult::kReadFailed;
    look.finding = {prescan.result == PrescanResult::kOccurrence, prescan.lines, prescan.held_nul};
    if (item.directory == nullptr) return;
    look.read_only = platform::IsReadOnly(item.directory->fd(), item.name.c_str(), look.info.mode);
    look.trusted = look.usable && item.watch >= 0 && look.info.links == 1;
    look.watch = item.watch;
    look.directory = item.directory_identity;
  }

  // Lists the next directory asked for, unless the walk no longer wants it. Called and returns
  // with the lock held.
  void Prepare(std::unique_lock<std::mutex>& lock) {
    std::string host_directory = std::move(to_prepare_.front());
    to_prepare_.pop_front();
    if (!to_prepare_.empty() && idle_workers_ > 0) work_.notify_one();
    auto found = prepared_.find(host_directory);
    if (found == prepared_.end()) return;
    std::shared_ptr<Prepared> prepared = found->second;
    prepared->state = Prepared::State::kListing;
    lock.unlock();
    StartAheadSearch(prepared->search, host_directory, watch_);
    lock.lock();
    prepared->state = Prepared::State::kDone;
    if (walker_waits_for_ == WalkerWait::kPrepared) room_.notify_one();
    // Its subdirectories next, while there is room: the walk goes down before it goes on.
    found = prepared_.find(host_directory);
    if (found == prepared_.end() || found->second != prepared || Settings().subdirectories == 0 ||
        prepared->search.status() != 0) {
      return;
    }
    for (const platform::ListedName& listed : prepared->search.listing()) {
      if (prepared_.size() >= kMostPrepared) break;
      if (listed.regular || listed.name[0] == '.') continue;
      std::string subdirectory = host_directory + listed.name + '/';
      auto [place, added] = prepared_.try_emplace(subdirectory);
      if (!added) continue;
      place->second = std::make_shared<Prepared>();
      to_prepare_.push_back(std::move(subdirectory));
    }
  }

  void Work() {
    auto buffer = std::make_unique<char[]>(kWorkerBuffer);
    std::vector<Item> found;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!stopping_ && !walk_done_ && next_ >= base_ + items_.size() && to_prepare_.empty()) {
        ++idle_workers_;
        work_.wait(lock, [&] {
          return stopping_ || walk_done_ || next_ < base_ + items_.size() || !to_prepare_.empty();
        });
        --idle_workers_;
      }
      if (stopping_) return;
      // The walk waits for a directory it comes to, but not for a file.
      if (!to_prepare_.empty()) {
        Prepare(lock);
        continue;
      }
      if (next_ >= base_ + items_.size()) return;
      // A few files at a time, so that the lock is not taken for every one.
      std::uint64_t first = next_;
      std::uint64_t count = std::min<std::uint64_t>(kClaim, base_ + items_.size() - next_);
      next_ += count;
      found.clear();
      // Taken out whole and put back done: nobody looks at a file a worker has taken.
      for (std::uint64_t i = 0; i < count; ++i)
        found.push_back(std::move(items_[first + i - base_]));
      bool wake_worker = idle_workers_ > 0 && next_ < base_ + items_.size();
      lock.unlock();
      if (wake_worker) work_.notify_one();

      for (Item& item : found) {
        Look(item, buffer.get());
        item.directory.reset();
      }

      lock.lock();
      // The run takes files in order and only once they are done, so these are still here.
      if (stopping_) return;
      for (std::uint64_t i = 0; i < count; ++i) {
        found[i].done = true;
        items_[first + i - base_] = std::move(found[i]);
      }
      Progressed();
      if (run_waiting_ > 0 && first == base_) front_ready_.notify_one();
      if (walker_waits_for_ == WalkerWait::kOpenDirectories &&
          open_directories_ < most_open_directories_) {
        room_.notify_one();
      }
    }
  }

  const ScanRule& rule_;
  platform::ChangeWatch watch_;
  std::atomic<int> open_directories_ = 0;
  std::mutex mutex_;
  std::condition_variable work_;         // a file for a worker
  std::condition_variable room_;         // room for the walker: in the window, or directories
  std::condition_variable front_ready_;  // the run's next file is there or done
  std::deque<Item> items_;               // items_[0] is file number base_ of the walk
  std::deque<Item> taken_;               // taken from the window, for the run only
  std::deque<AheadListing> listings_;    // of the scans the run has not started yet
  std::deque<std::string> to_prepare_;   // directories asked for, in the order asked
  std::unordered_map<std::string, std::shared_ptr<Prepared>> prepared_;
  std::uint64_t base_ = 0;
  std::uint64_t next_ = 0;  // the first file no worker has taken yet
  bool walk_done_ = false;
  bool stopping_ = false;
  WalkerWait walker_waits_for_ = WalkerWait::kNothing;
  int idle_workers_ = 0;
  std::atomic<std::uint64_t> progress_ = 0;  // counts what the run may be waiting for
  int run_waiting_ = 0;
  std::atomic<bool> stop_flag_ = false;
  bool started_ = false;
  const int most_open_directories_ = MostOpenDirectories();
  platform::HostThread walker_;
  platform::HostThread first_worker_;
};

std::unique_ptr<ReadAhead> read_ahead;

}  // namespace

void StartReadAhead(const support::CountedString& list) {
  if (platform::UsableCpus() <= 1 || !RunScanRule().can_match()) return;
  if (platform::DescriptorLimit() < kLeastDescriptors) return;
  read_ahead = std::make_unique<ReadAhead>(list, RunScanRule());
  if (!read_ahead->started()) read_ahead.reset();
}

bool ReadAheadActive() { return read_ahead != nullptr && read_ahead->active(); }

bool TakeReadAhead(const std::string& host_path, AheadLook& look) {
  return read_ahead != nullptr && read_ahead->Take(host_path, look);
}

bool TakeListing(const std::string& host_directory, AheadListing& listing) {
  return read_ahead != nullptr && read_ahead->TakeListing(host_directory, listing);
}

bool ListingStillHolds(const AheadListing& listing, const platform::FileIdentity& directory) {
  return read_ahead != nullptr && read_ahead->ListingStillHolds(listing, directory);
}

void LetGoOf(const AheadListing& listing) {
  if (read_ahead != nullptr) read_ahead->LetGoOf(listing);
}

void CatchUpWithChanges() {
  if (read_ahead != nullptr) read_ahead->CatchUp();
}

bool StillAsSeen(const AheadLook& look, std::string_view name,
                 const platform::FileIdentity& directory) {
  // A change of this run's own still on its way has not been seen yet.
  return read_ahead != nullptr && read_ahead->StillAsSeen(look, name, directory) &&
         !CommitPendingFor(look.info.identity);
}

void StopReadAhead() { read_ahead.reset(); }

}  // namespace app
