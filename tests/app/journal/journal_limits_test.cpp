#include "app/journal/journal_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

constexpr std::int64_t kDay = 24LL * 3600 * 1000000000;

std::vector<StoredRunSize> RunsDaysAgo(std::int64_t now, const std::vector<int>& days) {
  std::vector<StoredRunSize> runs;
  for (std::size_t i = 0; i < days.size(); ++i)
    runs.push_back({"run" + std::to_string(i), now - days[i] * kDay, 100});
  return runs;
}

TEST(JournalLimits, RunsPastTheLimitsGoOldestFirst) {
  const std::int64_t now = 1000 * kDay;
  struct Case {
    std::vector<int> days_ago;  // oldest first
    std::vector<std::string> going;
  };
  const Case cases[] = {
      {{}, {}},
      {{5, 4, 3, 2, 1, 0, 0, 0, 0}, {}},           // nine others and the new run: ten
      {{5, 4, 3, 2, 1, 0, 0, 0, 0, 0}, {"run0"}},  // ten others: the oldest goes
      {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0}, {"run0", "run1", "run2"}},
      {{31, 29, 1}, {"run0"}},  // older than 30 days
      {{40, 35, 31}, {"run0", "run1", "run2"}},
      {{45, 30, 2}, {"run0"}},  // exactly 30 days still stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunsPastLimits(RunsDaysAgo(now, c.days_ago), now, JournalLimits{}), c.going)
        << c.days_ago.size() << " runs";
  }
}

TEST(JournalLimits, ALoweredLimitKeepsFewerRuns) {
  const std::int64_t now = 1000 * kDay;
  JournalLimits limits;
  limits.most_runs = 2;
  EXPECT_EQ(RunsPastLimits(RunsDaysAgo(now, {3, 2, 1}), now, limits),
            (std::vector<std::string>{"run0", "run1"}));
}

TEST(JournalLimits, RoomForAnOriginal) {
  const SpaceFigures space{1000000, 500000};  // a tenth: 100000; 5% free: 50000
  struct Case {
    std::uint64_t bytes;
    bool copied;
    std::uint64_t journal;
    SpaceFigures space;
    bool room;
  };
  const Case cases[] = {
      {1000, false, 0, space, true},
      {100000, false, 0, space, true},      // the whole share
      {100001, false, 0, space, false},     // beyond a tenth of the file system
      {50000, false, 60000, space, false},  // the journal would pass its share
      {40000, false, 60000, space, true},
      {1000, false, 200000, space, false},        // already beyond its share
      {1000, false, 0, {1000000, 49999}, false},  // the file system below 5% free
      {1000, false, 0, {1000000, 50000}, true},   // a rename takes no room
      {1000, true, 0, {1000000, 50999}, false},   // a copy would bring it below 5% free
      {1000, true, 0, {1000000, 51000}, true},
      {1000, true, 0, {1000000, 500}, false},
      {0, false, 0, {0, 0}, false},  // nothing known of the file system
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoomToKeep(c.bytes, c.copied, c.journal, c.space, JournalLimits{}), c.room)
        << c.bytes << (c.copied ? " copied" : " moved") << " with " << c.journal << " on "
        << c.space.total << "/" << c.space.available;
  }
}

}  // namespace
}  // namespace app
