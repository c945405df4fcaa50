/*
 * Gathers folders already set aside in one mutex-guarded list and removes them later, either in
 * the calling thread or through a background removal. Taking the list empties it under the lock,
 * while the slow deletion runs outside it, so no folder is handed out twice and SweepAside does
 * not wait for the disk.
 */
#include "app/journal_sweeper.h"

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/background_removal.h"
#include "platform/journal_host.h"

namespace app {
namespace {

// Up to this many files, removing them here costs less than starting a process for them.
constexpr std::size_t kFewFiles = 64;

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

// Counts only the names directly inside each folder; one that cannot be opened or listed adds
// nothing.
std::size_t FilesIn(const std::vector<Aside>& folders) {
  std::size_t files = 0;
  for (const Aside& aside : folders) {
    platform::SharedDir folder;
    std::vector<std::string> names;
    if (platform::OpenDirectoryAt(aside.root->fd(), aside.name, folder) == 0 &&
        platform::ListFolder(folder->fd(), names) == 0)
      files += names.size();
  }
  return files;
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
  // 64 files are still removed here, 65 are handed over.
  if (FilesIn(folders) <= kFewFiles) return RemoveHere(folders);
  std::vector<platform::FolderToRemove> handed;
  // The descriptors are borrowed from folders, which must outlive this call.
  for (const Aside& aside : folders) handed.push_back({aside.root->fd(), aside.name});
  if (!platform::RemoveInBackground(handed)) RemoveHere(folders);
}

}  // namespace app
