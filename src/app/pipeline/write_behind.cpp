#include "app/pipeline/write_behind.h"

#include <utility>

namespace app {
namespace {

// Large enough that the two threads seldom meet, small enough to stay well within the memory
// a run may take.
constexpr std::size_t kChunk = 1 << 20;

}  // namespace

WriteBehind::WriteBehind(platform::HostFile& file, std::uint64_t write_back_every)
    : file_(file), write_back_every_(write_back_every) {
  // Without a thread of its own (a limit on threads or memory), the run writes the file itself.
  if (!writer_.Start([this] { Run(); }, "zarn-write")) return;
  filling_.reserve(kChunk);
  handed_.reserve(kChunk);
}

WriteBehind::~WriteBehind() { Finish(); }

bool WriteBehind::Write(std::string_view bytes) {
  if (failed_) return false;
  if (!writer_.joinable()) {
    file_.Write(bytes);
    failed_ = file_.error() != 0;
    return !failed_;
  }
  while (!bytes.empty()) {
    std::size_t room = kChunk - filling_.size();
    std::size_t part = bytes.size() < room ? bytes.size() : room;
    filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + part);
    bytes.remove_prefix(part);
    if (filling_.size() == kChunk) {
      std::unique_lock lock(mutex_);
      HandOver(lock);
      if (failed_) return false;
    }
  }
  return true;
}

int WriteBehind::Finish() {
  if (!writer_.joinable()) return file_.error();
  {
    std::unique_lock lock(mutex_);
    if (!filling_.empty()) HandOver(lock);
    changed_.wait(lock, [&] { return !handed_over_; });
    finishing_ = true;
  }
  changed_.notify_all();
  writer_.Join();
  return file_.error();
}

// Waits until the writer is done with the buffer before, then gives it the filled one.
void WriteBehind::HandOver(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return !handed_over_; });
  failed_ = file_.error() != 0;
  if (failed_) {
    filling_.clear();
    return;
  }
  std::swap(filling_, handed_);
  filling_.clear();
  handed_over_ = true;
  lock.unlock();
  changed_.notify_all();
  lock.lock();
}

void WriteBehind::Run() {
  std::uint64_t written = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return handed_over_ || finishing_; });
    if (!handed_over_) return;
    lock.unlock();
    file_.Write(std::string_view(handed_.data(), handed_.size()));
    std::uint64_t before = written;
    written += handed_.size();
    if (written / write_back_every_ != before / write_back_every_) file_.StartWriteBack();
    lock.lock();
    handed_over_ = false;
    changed_.notify_all();
  }
}

}  // namespace app
