// Watches directories for changes to their entries, so that what one look at a file showed can
// be trusted later without looking again. After a directory's watch is set, any entry created,
// removed or renamed in it, written to or given new attributes marks that entry's name as
// changed; an event on the directory itself, or events lost for want of room, mark everything.
// Writes through a memory mapping, and writes through a second hard link in another directory,
// are not seen: what is trusted this way must be a regular file with a single name.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace platform {

class ChangeWatch {
 public:
  ChangeWatch() = default;
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;
  ~ChangeWatch();

  // False when the host cannot watch (no inotify, or no instance left).
  bool Open();
  // Starts watching the directory open at dir_fd; the watch's number, or -1 when it cannot be
  // watched (the host's limit on watches is reached). Watching a directory twice gives the same
  // number and keeps what was seen in it. Any thread.
  int Watch(int dir_fd);
  // True when nothing happened to the entry name in the watched directory since its watch was
  // set, as far as the host had told a moment (a tenth of a millisecond) before this call or at
  // the last CatchUp, whichever is later: asking the host every time would cost a system call
  // for every file. Any thread.
  bool Unchanged(int watch, std::string_view name);
  // True when no entry was created, removed or renamed in the watched directory since its watch
  // was set (and nothing else marked everything), as far as the host has told until the last
  // CatchUp: a listing read after the watch was set still holds. Any thread.
  bool EntriesUnchanged(int watch);
  // Stops watching: what the watch has seen is forgotten, and it vouches for nothing more. The
  // host keeps a watch in memory of its own until then. Any thread.
  void Forget(int watch);
  // Takes in everything the host has told until now. Any thread.
  void CatchUp();

 private:
  struct Seen {
    bool everything = false;
    bool entries = false;  // an entry came or went
    std::unordered_set<std::string> names;
  };

  void TakeEvents();

  int fd_ = -1;
  std::mutex mutex_;
  bool overflowed_ = false;
  std::chrono::steady_clock::time_point caught_up_;
  std::unordered_map<int, Seen> seen_;
  std::unordered_set<int> forgotten_;
};

}  // namespace platform
