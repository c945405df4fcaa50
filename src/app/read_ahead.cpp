#include "app/read_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/engine.h"
#include "app/file_prescan.h"
#include "app/walk.h"
#include "platform/host_file.h"

namespace app {
namespace {

// How far ahead of the run the walk may go, in files: enough to keep every worker busy, and
// little memory, since only a finding is kept of each file.
constexpr std::size_t kWindow = 4096;
constexpr unsigned kMostWorkers = 16;
constexpr std::size_t kWorkerBuffer = 64 * 1024;
constexpr std::size_t kBatch = 128;   // files the walker hands over at once
constexpr std::uint64_t kClaim = 16;  // files a worker takes at once

struct Item {
  explicit Item(std::string path) : host_path(std::move(path)) {}
  std::string host_path;
  bool done = false;
  bool usable = false;  // read without failure
  platform::FileInfo info;
  AheadFinding finding;
};

class ReadAhead {
 public:
  ReadAhead(const support::CountedString& list, const ScanRule& rule) : rule_(rule) {
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers);
    walker_ = std::thread([this, list] { Walk(list); });
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { Work(); });
  }

  ~ReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_flag_ = true;
    NotifyEveryone();
    walker_.join();
    for (auto& worker : workers_) worker.join();
  }

  bool Take(const FileToProcess& file, AheadFinding& finding) {
    std::unique_lock lock(mutex_);
    auto front_ready = [&] { return stopping_ || (!items_.empty() && items_.front().done); };
    auto front_known = [&] { return stopping_ || walk_done_ || !items_.empty(); };
    if (!front_known() || (!items_.empty() && !front_ready())) {
      ++run_waiting_;
      front_ready_.wait(lock, [&] { return front_known() && (items_.empty() || front_ready()); });
      --run_waiting_;
    }
    if (stopping_ || items_.empty()) return Part(lock);
    if (items_.front().host_path != file.host_path) return Part(lock);
    Item item = std::move(items_.front());
    items_.pop_front();
    ++base_;
    bool walker_waits = walker_waiting_;
    lock.unlock();
    if (walker_waits) room_.notify_one();
    if (!item.usable || !file.seen_by_walk) return false;
    // The file must be the one the worker read, as it was then.
    const platform::FileInfo& info = item.info;
    if (info.identity != file.identity || info.size != file.size ||
        info.mtime_seconds != file.mtime_seconds ||
        info.mtime_nanoseconds != file.mtime_nanoseconds) {
      return false;
    }
    finding = item.finding;
    return true;
  }

 private:
  // The walks parted: the run goes on alone.
  bool Part(std::unique_lock<std::mutex>& lock) {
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
  void Publish(std::vector<std::string>& walked) {
    std::unique_lock lock(mutex_);
    for (auto& path : walked) {
      if (items_.size() >= kWindow && !stopping_) {
        walker_waiting_ = true;
        room_.wait(lock, [&] { return stopping_ || items_.size() < kWindow; });
        walker_waiting_ = false;
      }
      if (stopping_) break;
      items_.emplace_back(std::move(path));
    }
    walked.clear();
    // As many workers as the batch keeps busy, not all of them: every wake-up costs.
    int wake_workers = std::min<int>(idle_workers_, kBatch / kClaim);
    bool wake_run = run_waiting_ > 0;
    lock.unlock();
    for (int i = 0; i < wake_workers; ++i) work_.notify_one();
    if (wake_run) front_ready_.notify_one();
  }

  void Walk(const support::CountedString& list) {
    std::vector<std::string> walked;
    WalkDirectoriesInto(
        list,
        [&](const FileToProcess& file) {
          walked.push_back(file.host_path);
          if (walked.size() >= kBatch) Publish(walked);
        },
        [this] { return stop_flag_.load(std::memory_order_relaxed); });
    Publish(walked);
    {
      std::lock_guard lock(mutex_);
      walk_done_ = true;
    }
    NotifyEveryone();
  }

  void Work() {
    auto buffer = std::make_unique<char[]>(kWorkerBuffer);
    std::vector<Item> found;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!stopping_ && !walk_done_ && next_ >= base_ + items_.size()) {
        ++idle_workers_;
        work_.wait(lock, [&] { return stopping_ || walk_done_ || next_ < base_ + items_.size(); });
        --idle_workers_;
      }
      if (stopping_ || next_ >= base_ + items_.size()) return;
      // A few files at a time, so that the lock is not taken for every one.
      std::uint64_t first = next_;
      std::uint64_t count = std::min<std::uint64_t>(kClaim, base_ + items_.size() - next_);
      next_ += count;
      found.clear();
      for (std::uint64_t i = 0; i < count; ++i)
        found.emplace_back(items_[first + i - base_].host_path);
      lock.unlock();

      for (Item& item : found) {
        platform::HostFile input;
        if (platform::OpenForReading(item.host_path, input, item.info) != 0) continue;
        Prescan prescan = PrescanFile(input, item.info.size, buffer.get(), kWorkerBuffer, rule_);
        item.usable = prescan.result != PrescanResult::kReadFailed;
        item.finding = {prescan.result == PrescanResult::kOccurrence, prescan.lines};
      }

      lock.lock();
      // The run takes files in order and only once they are done, so these are still here.
      if (stopping_) return;
      for (std::uint64_t i = 0; i < count; ++i) {
        found[i].done = true;
        items_[first + i - base_] = std::move(found[i]);
      }
      if (run_waiting_ > 0 && first == base_) front_ready_.notify_one();
    }
  }

  const ScanRule& rule_;
  std::mutex mutex_;
  std::condition_variable work_;         // a file for a worker
  std::condition_variable room_;         // room in the window for the walker
  std::condition_variable front_ready_;  // the run's next file is there or done
  std::deque<Item> items_;               // items_[0] is file number base_ of the walk
  std::uint64_t base_ = 0;
  std::uint64_t next_ = 0;  // the first file no worker has taken yet
  bool walk_done_ = false;
  bool stopping_ = false;
  bool walker_waiting_ = false;
  int idle_workers_ = 0;
  int run_waiting_ = 0;
  std::atomic<bool> stop_flag_ = false;
  std::thread walker_;
  std::vector<std::thread> workers_;
};

std::unique_ptr<ReadAhead> read_ahead;

}  // namespace

void StartReadAhead(const support::CountedString& list) {
  if (std::thread::hardware_concurrency() <= 1 || !RunScanRule().can_match()) return;
  read_ahead = std::make_unique<ReadAhead>(list, RunScanRule());
}

bool TakeReadAhead(const FileToProcess& file, AheadFinding& finding) {
  return read_ahead != nullptr && read_ahead->Take(file, finding);
}

void StopReadAhead() { read_ahead.reset(); }

}  // namespace app
