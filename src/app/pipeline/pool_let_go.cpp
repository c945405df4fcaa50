/*
 * Passes directory holds and leftovers from the run to the workers for release. Retire gathers
 * them in a list that needs no lock, HandOver moves them to a shared list under the mutex, and
 * LetGo swaps that list out so that the releases run unlocked. Worker buffers are slices of one
 * allocation, so Make must succeed before Buffer is called.
 */
#include "app/pipeline/pool_let_go.h"

#include <cstdlib>

#include "app/pipeline/pool_policy.h"

namespace app {

void PoolLetGo::Retire(WalkItem& item, FileLook& look) {
  look = FileLook{};
  // Files of one directory follow one another: one hold of theirs is enough to keep it open
  // until the workers let go of it.
  if (platform::SharedDir& directory = item.file.directory; directory != nullptr) {
    // Only the last hold is compared: files from directories a, a, b, a leave three holds.
    if (retired_.empty() || retired_.back() != directory) {
      retired_.push_back(std::move(directory));
    } else {
      directory.reset();
    }
  }
  if (item.leftovers != nullptr) retired_.push_back(std::move(item.leftovers));
}

void PoolLetGo::HandOver() {
  if (!retired_.empty()) {
    std::lock_guard lock(mutex_);
    for (HeldForPool& held : retired_) handed_over_.push_back(std::move(held));
    waits_.store(true, std::memory_order_relaxed);
  }
  retired_.clear();
}

void PoolLetGo::LetGo(std::vector<HeldForPool>& mine) {
  if (waits_.load(std::memory_order_relaxed)) {
    std::lock_guard lock(mutex_);
    // The previous call left mine empty, so the swap gives the shared list an empty vector with
    // its room kept.
    mine.swap(handed_over_);
    waits_.store(false, std::memory_order_relaxed);
  }
  mine.clear();
}

void PoolLetGo::Clear() {
  handed_over_.clear();
  retired_.clear();
}

bool WorkerKits::Make(unsigned workers, bool quick_reads) {
  buffers_.reset(static_cast<char*>(std::malloc(workers * kWorkerBuffer)));
  if (buffers_ == nullptr) return false;
  if (quick_reads) quick_readers_.resize(workers);
  return true;
}

char* WorkerKits::Buffer(unsigned worker) const { return buffers_.get() + worker * kWorkerBuffer; }

platform::QuickReader* WorkerKits::QuickReader(unsigned worker) {
  if (quick_readers_.empty()) return nullptr;
  // No lock: each worker uses its own slot, and the vector keeps its size until Free.
  std::unique_ptr<platform::QuickReader>& quick = quick_readers_[worker];
  if (quick == nullptr) quick = std::make_unique<platform::QuickReader>();
  return quick.get();
}

void WorkerKits::Free() {
  quick_readers_.clear();
  buffers_.reset();
}

void WorkerKits::FreeBytes::operator()(char* bytes) const { std::free(bytes); }

}  // namespace app
