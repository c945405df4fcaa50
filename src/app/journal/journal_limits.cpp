/*
 * Decides which stored runs go and whether one more original fits; both decisions read only the
 * limits passed to them, not the shared value that SetJournalLimits replaces.
 */
#include "app/journal/journal_limits.h"

namespace app {
namespace {

JournalLimits limits_in_force;

}  // namespace

const JournalLimits& CurrentJournalLimits() { return limits_in_force; }
void SetJournalLimits(const JournalLimits& limits) { limits_in_force = limits; }

std::vector<std::string> RunsPastLimits(const std::vector<StoredRunSize>& runs, std::int64_t now,
                                        const JournalLimits& limits) {
  std::vector<std::string> going;
  std::size_t keep = limits.most_runs > 0 ? limits.most_runs - 1 : 0;
  std::size_t remaining = runs.size();
  for (const StoredRunSize& run : runs) {
    // With 12 runs and most_runs 10, keep is 9: the first three go as remaining falls from 12 to
    // 9, the rest only for their age.
    if (remaining > keep || now - run.time_ns > limits.oldest_ns) {
      going.push_back(run.id);
      --remaining;
    }
  }
  return going;
}

bool RoomToKeep(std::uint64_t bytes, bool copied, std::uint64_t journal_bytes,
                const SpaceFigures& space, const JournalLimits& limits) {
  if (space.total == 0) return false;
  std::uint64_t share = space.total / limits.share_divisor;
  // The journal's own size is tested first, as share - journal_bytes would wrap around below zero.
  if (journal_bytes > share || bytes > share - journal_bytes) return false;
  std::uint64_t least_free = space.total / limits.free_divisor;
  std::uint64_t needed = copied ? bytes : 0;
  return space.available >= needed && space.available - needed >= least_free;
}

}  // namespace app
