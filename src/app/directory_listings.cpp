/*
 * Keeps one mutex-guarded list whose entries go from asked to being listed to done. Ask appends
 * entries and wakes a worker; ListOne claims the first unclaimed one, fills it with the lock
 * released and queues its subdirectories; Take hands the result to the walk and removes the entry.
 * While an entry is being listed it belongs to its worker, so Take and Forget leave it in the
 * list. An atomic count of unclaimed entries lets Wanted answer without the lock.
 */
#include "app/directory_listings.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace app {
namespace {

// A listing takes less than a wake-up here: the walk stays awake for one a moment.
constexpr auto kStayAwake = std::chrono::microseconds(200);

}  // namespace

DirectoryListings::DirectoryListings(bool subdirectories, std::size_t most,
                                     std::function<void()> wake_worker)
    : subdirectories_(subdirectories), most_listings_(most), wake_worker_(std::move(wake_worker)) {}

void DirectoryListings::Stop() {
  {
    std::lock_guard lock(listing_mutex_);
    // Set under the lock, so a Take between testing its condition and going to sleep cannot miss
    // it.
    stopping_ = true;
  }
  listed_.notify_all();
}

std::size_t DirectoryListings::Ask(const platform::SharedDir& directory,
                                   const std::vector<std::string>& names) {
  std::size_t asked = 0;
  {
    std::lock_guard lock(listing_mutex_);
    asked = AskLocked(directory, names);
  }
  // The walk waits for a directory it comes to, but not for a file: a worker now.
  if (asked > 0) wake_worker_();
  return asked;
}

std::size_t DirectoryListings::AskLocked(const platform::SharedDir& directory,
                                         const std::vector<std::string>& names) {
  std::size_t asked = 0;
  std::size_t added = 0;
  for (const std::string& name : names) {
    bool known = std::any_of(listings_.begin(), listings_.end(), [&](const Listing& listing) {
      return listing.parent == directory && listing.name == name;
    });
    if (!known) {
      // The count returned covers names from the first on, so the first one without room ends the
      // loop. With most_listings_ 4 and 3 entries held, take names a (already in the list), b and
      // c: a is counted, b becomes the fourth entry, c stops the loop; asked is 2 and added is 1.
      if (listings_.size() >= most_listings_) break;
      Listing& listing = listings_.emplace_back();
      listing.parent = directory;
      listing.name = name;
      ++added;
    }
    ++asked;
  }
  to_list_.fetch_add(added, std::memory_order_release);
  return asked;
}

// A listing let go of untaken takes the listings of its own subdirectories with it.
void DirectoryListings::DropUnderLocked(const platform::SharedDir& directory) {
  if (directory == nullptr) return;
  for (auto listing = listings_.begin(); listing != listings_.end();) {
    Listing::State state = listing->state.load(std::memory_order_acquire);
    if (listing->parent != directory) {
      ++listing;
    } else if (state == Listing::State::kListing) {
      // A worker is filling this entry without the lock, so it is only marked; ListOne erases it
      // once it holds the lock again.
      listing->forgotten = true;
      ++listing;
    } else {
      if (state == Listing::State::kAsked) to_list_.fetch_sub(1, std::memory_order_relaxed);
      platform::SharedDir below = std::move(listing->directory);
      listing = listings_.erase(listing);
      DropUnderLocked(below);
    }
  }
}

bool DirectoryListings::Take(const platform::SharedDir& directory, const std::string& name,
                             platform::SharedDir& subdirectory, platform::DirSearch& search,
                             int& error) {
  std::unique_lock lock(listing_mutex_);
  auto found = std::find_if(listings_.begin(), listings_.end(), [&](const Listing& listing) {
    return listing.parent == directory && listing.name == name;
  });
  if (found == listings_.end()) return false;
  if (found->state.load(std::memory_order_acquire) == Listing::State::kAsked) {
    // Nobody has begun it: sooner done by the walk itself than waited for.
    to_list_.fetch_sub(1, std::memory_order_relaxed);
    listings_.erase(found);
    return false;
  }
  if (found->state.load(std::memory_order_acquire) == Listing::State::kListing) {
    // A listing takes less than a wake-up here: the walk stays awake for it a moment.
    lock.unlock();
    // The lock is free during this loop because the worker needs it to store kDone.
    auto until = std::chrono::steady_clock::now() + kStayAwake;
    while (found->state.load(std::memory_order_acquire) == Listing::State::kListing &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::yield();
    }
    lock.lock();
    // Set with the lock held: ListOne either sees the flag and notifies, or has stored kDone
    // before the condition below is first tested.
    walker_waits_for_listing_ = true;
    listed_.wait(lock, [&] { return stopping_ || found->state.load() == Listing::State::kDone; });
    walker_waits_for_listing_ = false;
    // Stopped before the listing was done: the entry stays, since its worker may still be writing
    // to it.
    if (found->state.load() != Listing::State::kDone) return false;
  }
  subdirectory = std::move(found->directory);
  search = std::move(found->search);
  // True means listed, not opened: a failed open comes back as a nonzero error.
  error = found->error;
  listings_.erase(found);
  return true;
}

void DirectoryListings::Forget(const platform::SharedDir& directory) {
  std::lock_guard lock(listing_mutex_);
  DropUnderLocked(directory);
}

void DirectoryListings::ListOne() {
  std::unique_lock lock(listing_mutex_);
  auto listing = std::find_if(listings_.begin(), listings_.end(), [](const Listing& each) {
    return each.state.load(std::memory_order_relaxed) == Listing::State::kAsked;
  });
  if (listing == listings_.end()) return;
  listing->state.store(Listing::State::kListing, std::memory_order_relaxed);
  to_list_.fetch_sub(1, std::memory_order_relaxed);
  lock.unlock();
  listing->error =
      platform::OpenDirectoryAt(listing->parent->fd(), listing->name, listing->directory);
  if (listing->error == 0) {
    StartDirectoryScan(listing->directory, listing->search);
    listing->search.LookAtAllNow();
  }
  // Its subdirectories next, while there is room: the walk goes down before it goes on.
  std::vector<std::string> below;
  if (listing->error == 0 && subdirectories_) {
    // Leaving out names that start with a dot also drops . and .. from the queue.
    for (const platform::DirEntry& entry : listing->search.seen())
      if ((entry.attributes & platform::kAttrDirectory) != 0 && !entry.name.starts_with('.'))
        below.push_back(entry.name);
  }
  lock.lock();
  if (listing->forgotten) {
    platform::SharedDir directory = std::move(listing->directory);
    listings_.erase(listing);
    DropUnderLocked(directory);
    return;
  }
  // The release order publishes the entry's results to the loop in Take that polls without the
  // lock.
  listing->state.store(Listing::State::kDone, std::memory_order_release);
  if (walker_waits_for_listing_) listed_.notify_one();
  // Done before unlocking: after that, Take may move the directory out and erase the entry.
  bool wake_worker = !below.empty() && AskLocked(listing->directory, below) > 0;
  lock.unlock();
  if (wake_worker) wake_worker_();
}

}  // namespace app
