// Directories listed ahead of the walk, on the pool's workers: as the walk starts the first
// scan of a directory it asks for its subdirectories, in the order it will enter them; a worker
// opens each through its parent's handle and starts its first scan as the walk would, and then
// asks for its subdirectories in turn; the walk takes each as it comes to it, waiting only for
// one a worker has begun. Bounded in directories, each of which costs a descriptor until taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "app/walk.h"

namespace app {

class DirectoryListings final : public ListingsAhead {
 public:
  // wake_worker: called when there is listing to do, so that a worker comes for it.
  DirectoryListings(bool subdirectories, std::size_t most, std::function<void()> wake_worker);

  std::size_t Ask(const platform::SharedDir& directory,
                  const std::vector<std::string>& names) override;
  bool Take(const platform::SharedDir& directory, const std::string& name,
            platform::SharedDir& subdirectory, platform::DirSearch& search, int& error) override;
  void Forget(const platform::SharedDir& directory) override;

  // True while a listing is asked for that no worker has begun.
  bool Wanted() const { return to_list_.load(std::memory_order_acquire) > 0; }
  // On a worker: lists the first directory asked for that nobody has begun, if any.
  void ListOne();
  // The walk no longer waits for a listing.
  void Stop();

 private:
  // With the listing lock held: how many of names, from the first, are asked for now.
  std::size_t AskLocked(const platform::SharedDir& directory,
                        const std::vector<std::string>& names);
  void DropUnderLocked(const platform::SharedDir& directory);

  // A subdirectory the walk will enter, listed ahead of it.
  struct Listing {
    enum class State : std::uint8_t { kAsked, kListing, kDone };
    platform::SharedDir parent;
    std::string name;
    std::atomic<State> state = State::kAsked;
    bool forgotten = false;
    int error = 0;
    platform::SharedDir directory;
    platform::DirSearch search;
  };

  const bool subdirectories_;
  const std::size_t most_listings_;
  const std::function<void()> wake_worker_;
  std::mutex listing_mutex_;
  std::condition_variable listed_;  // a listing the walk waits for is done
  // A list: a worker lists one in place while others come and go.
  std::list<Listing> listings_;
  std::atomic<std::size_t> to_list_ = 0;  // of those, asked for and not begun
  bool walker_waits_for_listing_ = false;
  bool stopping_ = false;
};

}  // namespace app
