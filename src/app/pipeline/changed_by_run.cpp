/*
 * Keeps one set of file identities for the whole process, guarded by a mutex, which grows until
 * ForgetChangedByRun empties it.
 */
#include "app/pipeline/changed_by_run.h"

#include <mutex>
#include <unordered_set>

namespace app {
namespace {

struct IdentityHash {
  std::size_t operator()(const platform::FileIdentity& identity) const {
    // The multiplication binds first, so the device is xored into the finished product.
    return std::hash<std::uint64_t>()(identity.inode * 0x9E3779B97F4A7C15ull ^ identity.device);
  }
};

std::mutex mutex;
std::unordered_set<platform::FileIdentity, IdentityHash> changed;

}  // namespace

void NoteChangedByRun(const platform::FileIdentity& identity) {
  std::lock_guard lock(mutex);
  changed.insert(identity);
}

void RecordReplaced(RunTally& tally, const std::optional<platform::FileIdentity>& now) {
  // Without an identity the file still counts as changed, but nothing is added for ChangedByRun to
  // find.
  if (now) NoteChangedByRun(*now);
  ++tally.files_changed;
}

bool ChangedByRun(const platform::FileIdentity& identity) {
  std::lock_guard lock(mutex);
  return changed.contains(identity);
}

void ForgetChangedByRun() {
  std::lock_guard lock(mutex);
  changed.clear();
}

}  // namespace app
