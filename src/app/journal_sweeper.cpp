#include "app/journal_sweeper.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/host_file.h"
#include "platform/host_thread.h"
#include "platform/journal_host.h"

namespace app {
namespace {

struct Aside {
  platform::SharedDir root;
  std::string name;
  std::uint64_t bytes = 0;
};

struct Sweeper {
  // Whatever way the process ends, the thread is not left waiting for work.
  ~Sweeper() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    work.notify_one();
  }

  std::mutex mutex;
  std::condition_variable work;
  std::deque<Aside> left;
  bool stopping = false;   // the process ends: what is left stays aside
  bool finishing = false;  // the run ends: what is left is removed first
  std::atomic<std::uint64_t> bytes = 0;
  platform::HostThread thread;
};

Sweeper sweeper;

// False when the sweep was stopped before the folder was empty.
bool Remove(const Aside& aside) {
  platform::SharedDir folder;
  if (platform::OpenDirectoryAt(aside.root->fd(), aside.name, folder) == 0) {
    std::vector<std::string> names;
    (void)platform::ListFolder(folder->fd(), names);
    for (const std::string& name : names) {
      {
        std::lock_guard lock(sweeper.mutex);
        if (sweeper.stopping) return false;
      }
      platform::DeleteAt(folder->fd(), name);
    }
  }
  platform::RemoveTree(aside.root->fd(), aside.name);
  return true;
}

void Sweep() {
  std::unique_lock lock(sweeper.mutex);
  for (;;) {
    sweeper.work.wait(
        lock, [] { return sweeper.stopping || sweeper.finishing || !sweeper.left.empty(); });
    if (sweeper.stopping || sweeper.left.empty()) return;
    Aside aside = std::move(sweeper.left.front());
    sweeper.left.pop_front();
    lock.unlock();
    bool removed = Remove(aside);
    if (removed) sweeper.bytes -= aside.bytes;
    lock.lock();
  }
}

}  // namespace

void SweepAside(const platform::SharedDir& root, const std::string& name, std::uint64_t bytes) {
  {
    std::lock_guard lock(sweeper.mutex);
    sweeper.stopping = false;
    sweeper.finishing = false;
  }
  if (!sweeper.thread.joinable() && !sweeper.thread.Start(Sweep, "zarn-sweep")) {
    // No thread to spare: removed here, as the run waits anyway.
    platform::RemoveTree(root->fd(), name);
    return;
  }
  sweeper.bytes += bytes;
  {
    std::lock_guard lock(sweeper.mutex);
    sweeper.left.push_back({root, name, bytes});
  }
  sweeper.work.notify_one();
}

std::uint64_t BytesBeingSwept() { return sweeper.bytes.load(); }

void FinishSweeping() {
  {
    std::lock_guard lock(sweeper.mutex);
    sweeper.finishing = true;
  }
  sweeper.work.notify_one();
  sweeper.thread.Join();
}

}  // namespace app
