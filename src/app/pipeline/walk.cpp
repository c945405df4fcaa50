#include "app/pipeline/walk.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/pipeline/walk_listing.h"
#include "platform/dos_path.h"
#include "platform/host_thread.h"
#include "support/list_items.h"
#include "support/strings.h"

namespace app {
namespace {

// Directories listed ahead and not yet reached by the walk: each keeps its descriptor open.
constexpr unsigned kMostListedAhead = 128;
// A listing under way is waited for awake for a moment first: a wake-up costs more here than
// the listing of a small directory.
constexpr auto kStayAwake = std::chrono::microseconds(200);

std::string WithSeparator(std::string directory) {
  if (directory.empty() || (directory.back() != '\\' && directory.back() != '/')) directory += '\\';
  return directory;
}

// Tells the pieces of each directory's listing in the walk's order; with listers, they list the
// subdirectories coming up, the first the walk will reach first, while it tells what it has.
class Walker {
 public:
  Walker(const WalkPlan& plan, const WalkReceiver& receive, const StopTest& stop)
      : plan_(plan),
        receive_(receive),
        stop_(stop),
        most_ahead_(std::max(1u, std::min(kMostListedAhead, platform::DescriptorLimit() / 8))),
        wake_listers_at_(most_ahead_ * 3 / 4) {}

  ~Walker() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    work_.notify_all();
    for (auto& lister : listers_) lister.Join();
    // Only now may what the listers were working on go.
    LetGo(std::move(top_));
  }

  void StartListers(const Listers& listers) {
    platform::StartThreads(
        listers_, listers.count, [this] { ListAhead(); }, "zarn-list");
    stay_awake_ = listers.stay_awake;
  }

  void Walk() {
    support::CountedString remaining = plan_.directory_list.empty() ? ".\\" : plan_.directory_list;
    // The list as typed, item for item beside the list as shown: the host is asked for the
    // spelling the user wrote, which the upper-cased list may not be on a host that tells case.
    support::CountedString remaining_typed =
        support::UpperCase(plan_.typed_list) == plan_.directory_list && !remaining.empty() &&
                !plan_.directory_list.empty()
            ? plan_.typed_list
            : remaining;
    while (!remaining.empty()) {
      // Paths are built without a length limit from here: a cut path could name another file.
      std::string directory = WithSeparator(std::string(support::NextListItem(remaining).view()));
      std::string typed = WithSeparator(std::string(support::NextListItem(remaining_typed).view()));
      if (stop_()) continue;  // the rest of the list is taken off without a search
      auto top = std::make_unique<Segment>();
      top->directory = std::move(directory);
      // Resolved once here; below, host paths grow by the names the host gave.
      top->host_directory = platform::ResolveHostPath(typed);
      if (!top->host_directory.ends_with('/')) top->host_directory += '/';
      // Opened once: from here on, everything in it is reached through this handle.
      if (int error = platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(),
                                                top->host_directory, top->handle);
          error != 0) {
        TellNote(UnsearchableNote(top->host_directory, error));
        continue;
      }
      WalkTree(std::move(top));
    }
  }

 private:
  void TellNote(std::string note) {
    FillOther(told_, WalkStep::kNote, std::move(note));
    Tell();
  }

  void Tell() {
    told_.sequence = sequence_++;
    receive_(told_);
  }

  // Tells the pieces of the tree in order, each subdirectory's where it was met.
  void WalkTree(std::unique_ptr<Segment> top) {
    top_ = std::move(top);
    Reach(*top_);
    struct Place {
      Segment* segment;
      std::size_t next;
    };
    std::vector<Place> path{{top_.get(), 0}};
    while (!path.empty() && !stop_()) {
      Place& at = path.back();
      if (at.next == at.segment->pieces.size()) {
        path.pop_back();
        // Done with: its descriptor and its listing go.
        if (!path.empty()) path.back().segment->pieces[path.back().next - 1].subdirectory.reset();
        continue;
      }
      Piece& piece = at.segment->pieces[at.next++];
      if (piece.subdirectory == nullptr) {
        Fill(told_, *at.segment, piece);
        if (piece.step == WalkStep::kLeave && at.next == at.segment->pieces.size() &&
            path.size() > 1) {
          path.pop_back();
          told_.leftovers =
              std::move(path.back().segment->pieces[path.back().next - 1].subdirectory);
        }
        Tell();
        continue;
      }
      Segment* subdirectory = piece.subdirectory.get();
      Reach(*subdirectory);
      path.push_back({subdirectory, 0});
    }
    if (path.empty()) top_.reset();
  }

  // The item is made as the walk tells it, on one thread, into the strings the receiver left
  // in it: memory taken on one thread and given back on another waits on a lock, and memory
  // not taken at all costs nothing.
  static void Fill(WalkItem& item, const Segment& segment, Piece& piece) {
    FileToProcess& file = item.file;
    if (piece.step != WalkStep::kFile && piece.step != WalkStep::kReadOnly) {
      FillOther(item, piece.step, std::move(piece.text));
      return;
    }
    item.step = piece.step;
    item.examined = piece.examined;
    item.note.clear();
    item.leftovers.reset();
    file.path.assign(segment.directory).append(piece.text);
    file.host_path.assign(segment.host_directory).append(piece.text);
    file.name.assign(piece.text);
    file.directory = segment.handle;
  }

  // A note, or a directory's beginning or end.
  static void FillOther(WalkItem& item, WalkStep step, std::string note) {
    item.step = step;
    item.examined = false;
    item.note = std::move(note);
    item.leftovers.reset();
    item.file.path.clear();
    item.file.host_path.clear();
    item.file.name.clear();
    item.file.directory.reset();
  }

  // The walk has come to the segment: listed by now, here if no lister has begun it.
  void Reach(Segment& segment) {
    if (listers_.empty()) {
      ListSegment(plan_, segment);
      return;
    }
    // Most often listed by now: then the listers' lock is not taken.
    if (segment.listing.load(std::memory_order_acquire) == Listing::kDone) {
      Reached(segment);
      return;
    }
    if (stay_awake_ && segment.listing.load(std::memory_order_acquire) == Listing::kUnderWay) {
      // Awake for a moment first: the listing of most directories takes less than a wake-up.
      auto until = std::chrono::steady_clock::now() + kStayAwake;
      while (segment.listing.load(std::memory_order_acquire) == Listing::kUnderWay &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    }
    std::unique_lock lock(mutex_);
    if (segment.listing == Listing::kWaiting) {
      waiting_.erase(&segment);
      segment.listing = Listing::kUnderWay;
      lock.unlock();
      ListSegment(plan_, segment);
      lock.lock();
      segment.listing = Listing::kDone;
      Queue(segment);
      return;
    }
    walk_waits_ = true;
    reached_.wait(lock, [&] { return segment.listing == Listing::kDone; });
    walk_waits_ = false;
    lock.unlock();
    Reached(segment);
  }

  // The listers wait once they are far enough ahead, and are woken only once the walk has
  // caught up a good part of the way: a wake-up costs more than the listing of a directory.
  void Reached(const Segment& segment) {
    if (!segment.listed_ahead ||
        ahead_.fetch_sub(1, std::memory_order_relaxed) != wake_listers_at_ + 1)
      return;
    { std::lock_guard lock(mutex_); }  // a lister about to wait is waiting by now
    work_.notify_all();
  }

  // The subdirectories of a segment just listed, for the listers.
  void Queue(Segment& segment) {
    std::size_t queued = 0;
    for (Piece& piece : segment.pieces) {
      if (piece.subdirectory == nullptr) continue;
      waiting_.insert(piece.subdirectory.get());
      ++queued;
    }
    if (queued > 0 && sleeping_listers_ > 0 && ahead_ < most_ahead_) work_.notify_all();
  }

  void ListAhead() {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto ready = [&] { return done_ || (!waiting_.empty() && ahead_ < most_ahead_); };
      ++sleeping_listers_;
      work_.wait(lock, ready);
      --sleeping_listers_;
      if (done_) return;
      // The first the walk will come to: the listers keep just ahead of it.
      Segment* segment = *waiting_.begin();
      waiting_.erase(waiting_.begin());
      segment->listing = Listing::kUnderWay;
      lock.unlock();
      ListSegment(plan_, *segment);
      lock.lock();
      segment->listed_ahead = true;
      ++ahead_;
      Queue(*segment);
      // Last: once the walk sees it done, without the lock, it may walk the segment and let
      // it go.
      segment->listing.store(Listing::kDone, std::memory_order_release);
      if (walk_waits_) reached_.notify_one();
    }
  }

  const WalkPlan& plan_;
  const WalkReceiver& receive_;
  const StopTest& stop_;
  const unsigned most_ahead_;
  const unsigned wake_listers_at_;
  std::uint64_t sequence_ = 0;
  // Filled anew for every item told: the receiver may take what it holds.
  WalkItem told_;
  std::unique_ptr<Segment> top_;  // the tree being walked
  platform::BriefLock mutex_;
  std::condition_variable_any work_;           // a directory for a lister, or the end
  std::condition_variable_any reached_;        // the listing the walk waits for is done
  std::set<Segment*, WalkedEarlier> waiting_;  // to be listed
  // Listed by the listers and not reached by the walk: raised under the lock, lowered by the walk
  // without it.
  std::atomic<unsigned> ahead_ = 0;
  unsigned sleeping_listers_ = 0;
  bool walk_waits_ = false;
  bool stay_awake_ = false;
  bool done_ = false;
  std::vector<platform::HostThread> listers_;
};

}  // namespace

WalkPlan RunWalkPlan(const RunPlan& run) {
  WalkPlan plan;
  plan.directory_list = run.directory_list;
  plan.typed_list = run.typed_directory_list;
  plan.file_spec_list = run.file_spec_list;
  plan.subdirectories = run.subdirectories;
  return plan;
}

void Walk(const WalkPlan& plan, const WalkReceiver& receive, const StopTest& stop,
          const Listers& listers) {
  Walker walker(plan, receive, stop);
  if (listers.count > 0 && plan.subdirectories) walker.StartListers(listers);
  walker.Walk();
}

}  // namespace app
