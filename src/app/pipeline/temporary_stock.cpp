/*
 * Background threads fill a bounded stock of unnamed files, and Take hands them out without
 * waiting for one to be made. One mutex guards the stock and its flags. After a refusal the
 * threads end, but files already made can still be taken.
 */
#include "app/pipeline/temporary_stock.h"

#include <mutex>
#include <utility>

namespace app {

TemporaryStock::TemporaryStock(std::size_t most, unsigned threads) : most_(most) {
  ready_.reserve(most_);
  if (most_ > 0)
    platform::StartThreads(
        threads_, threads, [this] { Fill(); }, "zarn-temp");
}

TemporaryStock::~TemporaryStock() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  taken_.notify_all();
  for (auto& thread : threads_) thread.Join();
}

bool TemporaryStock::Take(platform::HostFile& file) {
  std::unique_lock lock(mutex_);
  if (ready_.empty()) return false;
  file = std::move(ready_.back());
  ready_.pop_back();
  lock.unlock();
  taken_.notify_one();
  return true;
}

void TemporaryStock::Fill() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Files under way count too, so threads cannot overshoot together: with most_ at 4, three
    // ready and one being made, the others wait.
    taken_.wait(lock, [&] { return stopping_ || refused_ || ready_.size() + making_ < most_; });
    if (stopping_ || refused_) return;
    ++making_;
    // Unlocked while the file is made, so a slow creation holds up neither Take nor the other
    // threads.
    lock.unlock();
    platform::HostFile file;
    const int error = platform::CreateUnnamedFile(".", file);
    lock.lock();
    --making_;
    if (error != 0) {
      // The run makes its own from now on, and hears of the refusal itself.
      refused_ = true;
      taken_.notify_all();
      return;
    }
    ready_.push_back(std::move(file));
  }
}

}  // namespace app
