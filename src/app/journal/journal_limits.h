// The bounds of the journal, and the decisions they make: which runs go when a run starts to
// replace files (beyond the last few, or too old), and whether one more original may be kept
// (the journal within its share of its file system, and that file system not below its free
// part). Pure decisions over figures the journal gathers; the journal acts on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

struct JournalLimits {
  std::size_t most_runs = 10;
  std::int64_t oldest_ns = 30LL * 24 * 3600 * 1000000000;  // 30 days
  std::uint64_t share_divisor = 10;                        // at most a tenth of the file system
  std::uint64_t free_divisor = 20;                         // never below 5% of it free
};

// The limits in force; tests may lower them.
const JournalLimits& CurrentJournalLimits();
void SetJournalLimits(const JournalLimits& limits);

struct StoredRunSize {
  std::string id;
  std::int64_t time_ns = 0;
  std::uint64_t bytes = 0;
};

// The runs (given oldest first) that must go before a new run is added at now: those older
// than the limit, and the oldest beyond the most runs less one. Oldest first.
std::vector<std::string> RunsPastLimits(const std::vector<StoredRunSize>& runs, std::int64_t now,
                                        const JournalLimits& limits);

struct SpaceFigures {
  std::uint64_t total = 0;      // the journal's file system, in bytes
  std::uint64_t available = 0;  // the room left on it for the user
};

// Whether an original of bytes may be kept as well, with the journal holding journal_bytes:
// copied, it takes room of its own; moved in by a rename, it keeps the room it already held.
bool RoomToKeep(std::uint64_t bytes, bool copied, std::uint64_t journal_bytes,
                const SpaceFigures& space, const JournalLimits& limits);

}  // namespace app
