#include "app/journal/journal_sweeper.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/background_removal.h"
#include "platform/host_file.h"
#include "platform/journal_host.h"

namespace app {
namespace {

// Up to this many files and bytes, removing them here costs less than starting a process.
constexpr std::size_t kFewFiles = 64;
constexpr std::uint64_t kFewBytes = 16 << 20;

struct Aside {
  platform::SharedDir root;
  std::string name;
};

struct Sweeper {
  std::mutex mutex;
  std::vector<Aside> left;
};

Sweeper sweeper;

std::vector<Aside> TakeAll() {
  std::lock_guard lock(sweeper.mutex);
  return std::exchange(sweeper.left, {});
}

void RemoveHere(const std::vector<Aside>& folders) {
  for (const Aside& aside : folders) platform::RemoveTree(aside.root->fd(), aside.name);
}

// Whether removing the folders would keep the run's end waiting: the host frees blocks file by
// file, and a large file takes long too.
bool Costly(const std::vector<Aside>& folders) {
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  for (const Aside& aside : folders) {
    platform::SharedDir folder;
    std::vector<std::string> names;
    if (platform::OpenDirectoryAt(aside.root->fd(), aside.name, folder) != 0 ||
        platform::ListFolder(folder->fd(), names) != 0)
      continue;
    files += names.size();
    if (files > kFewFiles) return true;
    for (const std::string& name : names) {
      platform::FileInfo info;
      if (platform::StatAt(folder->fd(), name, info, false) == 0) bytes += info.size;
    }
  }
  return bytes > kFewBytes;
}

}  // namespace

void SweepAside(const platform::SharedDir& root, const std::string& name) {
  std::lock_guard lock(sweeper.mutex);
  sweeper.left.push_back({root, name});
}

bool AnythingAside() {
  std::lock_guard lock(sweeper.mutex);
  return !sweeper.left.empty();
}

void SweepNow() { RemoveHere(TakeAll()); }

void FinishSweeping() {
  const std::vector<Aside> folders = TakeAll();
  if (!Costly(folders)) return RemoveHere(folders);
  std::vector<platform::FolderToRemove> handed;
  for (const Aside& aside : folders) handed.push_back({aside.root->fd(), aside.name});
  if (!platform::RemoveInBackground(handed)) RemoveHere(folders);
}

}  // namespace app
