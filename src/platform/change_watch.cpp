#include "platform/change_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

constexpr std::uint32_t kEntryChanges =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kEntriesComeAndGo = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr auto kMoment = std::chrono::microseconds(100);
constexpr std::uint32_t kDirectoryGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

}  // namespace

ChangeWatch::~ChangeWatch() {
  if (fd_ >= 0) close(fd_);
}

bool ChangeWatch::Open() {
  if (fd_ < 0) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  return fd_ >= 0;
}

int ChangeWatch::Watch(int dir_fd) {
  if (fd_ < 0) return -1;
  // By the open descriptor, so that the watch is on the very directory that was opened, even if
  // its path has come to name another since.
  std::string path = "/proc/self/fd/" + std::to_string(dir_fd);
  // Outside the lock: the run thread must not wait for it. Events of the new watch that are
  // taken before it is entered here make their own entry.
  int watch = inotify_add_watch(fd_, path.c_str(), kEntryChanges | kDirectoryGone | IN_ONLYDIR);
  if (watch < 0) return -1;
  std::lock_guard lock(mutex_);
  seen_.try_emplace(watch);
  return watch;
}

bool ChangeWatch::Unchanged(int watch, std::string_view name) {
  if (fd_ < 0 || watch < 0) return false;
  std::lock_guard lock(mutex_);
  if (std::chrono::steady_clock::now() - caught_up_ > kMoment) TakeEvents();
  if (overflowed_) return false;
  auto found = seen_.find(watch);
  if (found == seen_.end() || found->second.everything) return false;
  const auto& names = found->second.names;
  return names.empty() || !names.contains(std::string(name));
}

bool ChangeWatch::EntriesUnchanged(int watch) {
  if (fd_ < 0 || watch < 0) return false;
  std::lock_guard lock(mutex_);
  if (overflowed_) return false;
  auto found = seen_.find(watch);
  return found != seen_.end() && !found->second.everything && !found->second.entries;
}

void ChangeWatch::Forget(int watch) {
  if (fd_ < 0 || watch < 0) return;
  inotify_rm_watch(fd_, watch);
  std::lock_guard lock(mutex_);
  seen_.erase(watch);
  // Its events still on their way must not bring it back.
  forgotten_.insert(watch);
}

void ChangeWatch::CatchUp() {
  if (fd_ < 0) return;
  std::lock_guard lock(mutex_);
  TakeEvents();
}

void ChangeWatch::TakeEvents() {
  caught_up_ = std::chrono::steady_clock::now();
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;  // EAGAIN: nothing more to tell
    }
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      at += static_cast<ssize_t>(sizeof event + event.len);
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        overflowed_ = true;
        continue;
      }
      if (forgotten_.contains(event.wd)) continue;
      auto found = seen_.try_emplace(event.wd).first;
      if (event.len == 0 || (event.mask & kDirectoryGone) != 0) {
        found->second.everything = true;
      } else {
        found->second.names.emplace(name, strnlen(name, event.len));
        if ((event.mask & kEntriesComeAndGo) != 0) found->second.entries = true;
      }
    }
  }
}

}  // namespace platform
