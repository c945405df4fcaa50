#include "app/pipeline/ordered_window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace app {
namespace {

using namespace std::chrono_literals;

// A slot as a caller keeps it: the number of the item the publisher put in, and the number a
// worker wrote when it claimed that item.
struct Slot {
  std::uint64_t item = 0;
  std::uint64_t looked = 0;
};

WindowShape Shape(std::size_t size, std::size_t batch, std::size_t most_held,
                  std::chrono::microseconds awake = 0us) {
  WindowShape shape;
  shape.size = size;
  shape.most_published = batch;
  shape.most_held = most_held;
  shape.least_claimed = 2;
  shape.most_claimed = 8;
  shape.most_taken = 16;
  shape.worker_stays_awake = awake;
  shape.run_stays_awake = awake;
  return shape;
}

// Publishes count items, done and releasing as given, taking holds holds; false once stopped.
bool PublishDone(OrderedWindow& window, std::size_t count, std::size_t holds = 0,
                 std::size_t own_holds = 0) {
  return window.Publish(count, holds, own_holds, [&](std::uint64_t) {
    return WindowEntry{true, holds > 0};
  });
}

// Waits, within reason, until the predicate holds.
template <class Predicate>
bool Eventually(Predicate predicate) {
  auto until = std::chrono::steady_clock::now() + 10s;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Crowd {
  const char* name;
  WindowShape shape;
  unsigned workers;
};

// Every item reaches the run in order, each item for a worker claimed by exactly one worker and
// seen by the run with what that worker wrote, no item done as published ever claimed, and a
// slot never filled again before the run gave its item back.
TEST(OrderedWindowTest, HandsOverInOrderWhatEachWorkerClaimedOnce) {
  const std::vector<Crowd> crowds = {
      {"one worker, small window", Shape(8, 4, 1000), 1},
      {"four workers, asleep when idle", Shape(64, 8, 1000), 4},
      {"four workers, awake for a moment", Shape(64, 8, 1000, 50us), 4},
      {"more workers than the window holds batches", Shape(16, 8, 1000), 8},
  };
  constexpr std::uint64_t kItems = 20000;
  // Every fifth item needs no worker.
  auto needs_worker = [](std::uint64_t item) { return item % 5 != 0; };
  for (const Crowd& crowd : crowds) {
    SCOPED_TRACE(crowd.name);
    OrderedWindow window(crowd.shape);
    std::vector<Slot> slots(window.Slots());
    auto claims = std::make_unique<std::atomic<int>[]>(kItems);
    std::thread publisher([&] {
      std::mt19937 random(7);
      std::uint64_t next = 0;
      while (next < kItems) {
        std::size_t count =
            std::min<std::uint64_t>(kItems - next, 1 + random() % crowd.shape.most_published);
        ASSERT_TRUE(window.Publish(count, 0, 0, [&](std::uint64_t item) {
          EXPECT_EQ(item, next);
          slots[window.SlotOf(item)] = {item, 0};
          return WindowEntry{!needs_worker(next++), false};
        }));
      }
      window.End();
    });
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < crowd.workers; ++w) {
      workers.emplace_back([&] {
        std::vector<std::uint64_t> claimed;
        while (window.Claim(claimed, [&] { return crowd.workers; })) {
          for (std::uint64_t item : claimed) {
            claims[item].fetch_add(1);
            slots[window.SlotOf(item)].looked = item;
            window.MarkDone(item, item == claimed.back());
          }
        }
      });
    }
    std::uint64_t next = 0;
    std::uint64_t taken_end = 0;
    while (window.TakeMore(taken_end)) {
      ASSERT_GT(taken_end, next);
      // The run holds what it took for a while: the publisher must not fill those slots anew.
      std::this_thread::yield();
      for (; next < taken_end; ++next) {
        const Slot& slot = slots[window.SlotOf(next)];
        ASSERT_EQ(slot.item, next);
        if (needs_worker(next)) {
          ASSERT_EQ(slot.looked, next);
        }
      }
    }
    EXPECT_EQ(next, kItems);
    publisher.join();
    for (std::thread& worker : workers) worker.join();
    for (std::uint64_t item = 0; item < kItems; ++item)
      ASSERT_EQ(claims[item].load(), needs_worker(item) ? 1 : 0) << "item " << item;
  }
}

struct Fullness {
  const char* name;
  WindowShape shape;
  std::size_t first_items, first_holds;  // published first, each item releasing a hold
  std::size_t holds, own_holds;          // of the one item published next
  bool blocks;
};

// A window full in items, or in holds, holds the publisher until the run has given back enough;
// the holds the publisher already keeps for what it hands in do not count twice.
TEST(OrderedWindowTest, AFullWindowHoldsThePublisherUntilTheRunMakesRoom) {
  const std::vector<Fullness> cases = {
      {"full in items", Shape(8, 4, 100), 8, 0, 0, 0, true},
      {"room in items", Shape(8, 4, 100), 7, 0, 0, 0, false},
      {"full in holds", Shape(64, 4, 2), 2, 2, 1, 0, true},
      {"a hold of the publisher's own", Shape(64, 4, 2), 2, 2, 1, 1, false},
  };
  for (const Fullness& full : cases) {
    SCOPED_TRACE(full.name);
    OrderedWindow window(full.shape);
    for (std::size_t published = 0; published < full.first_items;) {
      std::size_t count = std::min(full.shape.most_published, full.first_items - published);
      std::size_t holds = full.first_holds == 0 ? 0 : count;
      ASSERT_TRUE(PublishDone(window, count, holds));
      published += count;
    }
    std::atomic<bool> published = false;
    std::thread publisher([&] {
      EXPECT_TRUE(PublishDone(window, 1, full.holds, full.own_holds));
      published = true;
    });
    std::uint64_t taken_end = 0;
    if (full.blocks) {
      ASSERT_TRUE(Eventually([&] { return window.PublisherWaits(); }));
      EXPECT_FALSE(published);
      // Taken, the items are still the run's: only the next take gives them back.
      ASSERT_TRUE(window.TakeMore(taken_end));
      EXPECT_EQ(taken_end, full.first_items);
      if (full.first_holds == 0) {
        EXPECT_TRUE(window.PublisherWaits());
      }
    } else {
      ASSERT_TRUE(Eventually([&] { return published.load(); }));
      ASSERT_TRUE(window.TakeMore(taken_end));
    }
    while (taken_end < full.first_items + 1) ASSERT_TRUE(window.TakeMore(taken_end));
    EXPECT_EQ(taken_end, full.first_items + 1);
    publisher.join();
    EXPECT_TRUE(published);
    window.End();
    EXPECT_FALSE(window.TakeMore(taken_end));
  }
}

// Once the publisher has ended, the run takes what is left and is then told there is no more,
// and a worker with nothing to claim is told to go.
TEST(OrderedWindowTest, TheEndTellsTheRunAndTheWorkersThereIsNoMore) {
  OrderedWindow empty(Shape(8, 4, 10));
  empty.End();
  std::uint64_t taken_end = 0;
  std::vector<std::uint64_t> claimed;
  EXPECT_FALSE(empty.TakeMore(taken_end));
  EXPECT_FALSE(empty.Claim(claimed, [] { return 1u; }));

  OrderedWindow window(Shape(8, 4, 10));
  ASSERT_TRUE(window.Publish(3, 0, 0, [](std::uint64_t item) {
    return WindowEntry{item == 1, false};
  }));
  std::thread worker([&] {
    std::vector<std::uint64_t> mine;
    std::size_t looked = 0;
    while (window.Claim(mine, [] { return 1u; })) {
      for (std::uint64_t item : mine) window.MarkDone(item, item == mine.back());
      looked += mine.size();
    }
    EXPECT_EQ(looked, 2u);
  });
  window.End();
  std::uint64_t taken = 0;
  while (window.TakeMore(taken_end)) taken = taken_end;
  EXPECT_EQ(taken, 3u);
  worker.join();
}

// A stop ends every wait: the publisher's for room, a worker's for items, the run's for the
// front; and every call after it.
TEST(OrderedWindowTest, AStopEndsEveryWait) {
  OrderedWindow window(Shape(4, 4, 10));
  ASSERT_TRUE(window.Publish(4, 0, 0, [](std::uint64_t) { return WindowEntry{false, false}; }));
  std::vector<std::uint64_t> claimed;
  ASSERT_TRUE(window.Claim(claimed, [] { return 1u; }));
  ASSERT_EQ(claimed.size(), 4u);
  std::thread publisher([&] { EXPECT_FALSE(PublishDone(window, 1)); });
  std::thread worker([&] {
    std::vector<std::uint64_t> more;
    EXPECT_FALSE(window.Claim(more, [] { return 1u; }));
  });
  std::thread run([&] {
    std::uint64_t taken_end = 0;
    EXPECT_FALSE(window.TakeMore(taken_end));
  });
  ASSERT_TRUE(Eventually([&] { return window.PublisherWaits(); }));
  window.Stop();
  publisher.join();
  worker.join();
  run.join();
  std::uint64_t taken_end = 0;
  EXPECT_FALSE(window.TakeMore(taken_end));
  EXPECT_FALSE(window.Claim(claimed, [] { return 1u; }));
  EXPECT_FALSE(PublishDone(window, 1));
}

}  // namespace
}  // namespace app
