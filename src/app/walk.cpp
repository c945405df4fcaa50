#include "app/walk.h"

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

#include "app/own_files.h"
#include "app/passed_over.h"
#include "app/run_settings.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/host_thread.h"
#include "support/list_items.h"
#include "support/strings.h"
#include "support/wildcard.h"

namespace app {
namespace {

constexpr std::uint8_t kAllEntries = 0x3F;
constexpr std::uint8_t kPassedOver = platform::kAttrReadOnly | platform::kAttrHidden |
                                     platform::kAttrSystem | platform::kAttrVolumeLabel;
// Directories listed ahead and not yet reached by the walk: each keeps its descriptor open.
constexpr unsigned kMostListedAhead = 128;
// A listing under way is waited for awake for a moment first: a wake-up costs more here than
// the listing of a small directory.
constexpr auto kStayAwake = std::chrono::microseconds(200);

std::string WithSeparator(std::string directory) {
  if (directory.empty() || (directory.back() != '\\' && directory.back() != '/')) directory += '\\';
  return directory;
}

// One directory of the walk and what its scans meet, in order, with the place where each
// subdirectory's own walk comes in between. A directory is listed whole, by whoever gets to it
// first, before the walk reaches it; the walk then tells its pieces in order.
struct Segment;

// Kept small: a directory may hold a great many files, all listed before the first is told.
struct Piece {
  WalkStep step = WalkStep::kFile;
  bool examined = false;
  std::string text;                       // a file's name, or a note
  std::unique_ptr<Segment> subdirectory;  // walked whole at this point, in place of the rest
};

enum class Listing : std::uint8_t { kWaiting, kUnderWay, kDone };

struct Segment {
  const Segment* parent = nullptr;  // the directory it was met in; none at the top
  std::string directory;            // as shown, ending in "\"
  std::string host_directory;       // as the host has it, ending in "/"
  std::string name;                 // a subdirectory's name in its parent
  platform::SharedDir handle;       // the top one is opened before it is listed
  std::vector<Piece> pieces;
  std::atomic<Listing> listing = Listing::kWaiting;
  bool listed_ahead = false;  // by a lister, and counted among those ahead
  bool unexamined = false;    // met only as its listing named it
  std::size_t depth = 0;      // below the top
  std::size_t position = 0;   // of its piece in its parent's
};

// True when the walk reaches a before b: the order of the walk, through their parents.
struct WalkedEarlier {
  bool operator()(const Segment* a, const Segment* b) const {
    while (a->depth > b->depth) {
      if (a->parent == b) return false;  // b holds a
      a = a->parent;
    }
    while (b->depth > a->depth) {
      if (b->parent == a) return true;  // a holds b
      b = b->parent;
    }
    while (a->parent != b->parent) {
      a = a->parent;
      b = b->parent;
    }
    return a->position < b->position;
  }
};

// A tree may be far deeper than any thread's stack would allow: segments are let go one by one.
void LetGo(std::unique_ptr<Segment> top) {
  std::vector<std::unique_ptr<Segment>> left;
  left.push_back(std::move(top));
  while (!left.empty()) {
    std::unique_ptr<Segment> segment = std::move(left.back());
    left.pop_back();
    if (segment == nullptr) continue;
    for (Piece& piece : segment->pieces) left.push_back(std::move(piece.subdirectory));
  }
}

// Lists a segment's directory: what every scan of it meets, as the walk is to tell it.
class Lister {
 public:
  Lister(const WalkPlan& plan, Segment& segment) : plan_(plan), segment_(segment) {}

  void List() {
    if (segment_.handle == nullptr && !OpenSubdirectory()) {
      segment_.handle.reset();
      return;
    }
    Add(WalkStep::kEnter);
    support::CountedString remaining_specs = plan_.file_spec_list;
    bool first_spec = true;
    while (!remaining_specs.empty()) {
      std::string spec(support::NextListItem(remaining_specs).view());
      Scan(spec, first_spec);
      first_spec = false;
    }
    Add(WalkStep::kLeave);
  }

 private:
  Piece& Add(WalkStep step) {
    Piece& piece = segment_.pieces.emplace_back();
    piece.step = step;
    return piece;
  }

  // Nothing in a directory that cannot be searched is changed: the user must hear of it.
  void NoteUnsearchable(int error) {
    Note("the directory " + segment_.host_directory +
         " could not be searched: " + ErrorText(error));
  }

  void Note(std::string text) { Add(WalkStep::kNote).text = std::move(text); }

  void AddFile(WalkStep step, const platform::DirEntry& entry) {
    Piece& piece = Add(step);
    piece.text = entry.name;
    piece.examined = entry.examined;
  }

  // True when the directory is being walked at from or above it, on the same path.
  static bool EnteredOnPath(const Segment* from, const platform::FileIdentity& identity) {
    for (const Segment* at = from; at != nullptr; at = at->parent)
      if (at->handle->identity() == identity) return true;
    return false;
  }

  // Opens the subdirectory to be walked; false, with the user told where need be, when it is not
  // to be walked after all.
  bool OpenSubdirectory() {
    const int parent_fd = segment_.parent->handle->fd();
    int error = platform::OpenDirectoryAt(parent_fd, segment_.name, segment_.handle);
    if (!segment_.unexamined) {
      if (error != 0) NoteUnsearchable(error);
      // What the name leads to now is what is walked, and must not be up the path either.
      return error == 0 && !EnteredOnPath(segment_.parent, segment_.handle->identity());
    }
    // Met only as the listing named it: what the entry is, is learnt here, as a look at the
    // entry would have told it.
    if (error != 0) {
      platform::DirEntry entry;
      if (!platform::LookAtEntry(parent_fd, segment_.name, kAllEntries, entry)) return false;
      if (entry.attributes == (platform::kAttrDirectory | platform::kAttrReadOnly)) {
        NoteReadOnly();
      } else if ((entry.attributes & platform::kAttrDirectory) != 0) {
        NoteUnsearchable(error);
      }
      return false;
    }
    const platform::FileIdentity& identity = segment_.handle->identity();
    if (platform::IsReadOnly(parent_fd, segment_.name.c_str(), segment_.handle->mode())) {
      NoteReadOnly();
      return false;
    }
    return !EnteredOnPath(segment_.parent, identity) && !IsOwnFile(segment_.name, identity);
  }

  void NoteReadOnly() {
    Note("the directory " + segment_.host_directory +
         " is read-only for this user, so it was not searched");
  }

  void Scan(const std::string& spec, bool first_spec) {
    platform::DirSearch search;
    // The listing's entry types spare a look at every regular file and directory: whoever opens
    // it learns the rest.
    search.DeferRegularFiles(true);
    search.DeferDirectories(true);
    int status = search.FirstInOpen(segment_.handle, "*.*", kAllEntries);
    if (status != 0 && status != platform::kDosNoMoreFiles && search.host_error() != 0)
      NoteUnsearchable(search.host_error());
    for (; status == 0; status = search.Next()) Meet(search.entry(), spec, first_spec);
    if (search.entry_error() != 0) NoteUnsearchable(search.entry_error());
  }

  void Meet(const platform::DirEntry& entry, const std::string& spec, bool first_spec) {
    if (!entry.examined && (entry.attributes & platform::kAttrDirectory) != 0) {
      if (first_spec && plan_.subdirectories && !entry.name.starts_with('.'))
        AddSubdirectory(entry.name, true);
      return;
    }
    if (!entry.examined) {
      // A regular file as the listing says.
      if ((entry.attributes & kPassedOver) == 0 && support::FileNameMatches(spec, entry.name))
        AddFile(WalkStep::kFile, entry);
      return;
    }
    if (entry.attributes == platform::kAttrReadOnly && support::FileNameMatches(spec, entry.name) &&
        !IsOwnFile(entry.name, entry.identity)) {
      AddFile(WalkStep::kReadOnly, entry);
      return;
    }
    if (entry.attributes == (platform::kAttrDirectory | platform::kAttrReadOnly) && first_spec &&
        plan_.subdirectories && !entry.name.starts_with('.')) {
      Note("the directory " + segment_.host_directory + entry.name +
           "/ is read-only for this user, so it was not searched");
    }
    if ((entry.attributes & kPassedOver) != 0) return;
    if ((entry.attributes & platform::kAttrDirectory) == 0) {
      if (support::FileNameMatches(spec, entry.name) && !IsOwnFile(entry.name, entry.identity))
        AddFile(WalkStep::kFile, entry);
      return;
    }
    if (!first_spec || !plan_.subdirectories || entry.name.starts_with('.')) return;
    // A link back up the path would otherwise be walked without end; the journal's folders are
    // the run's own.
    if (EnteredOnPath(&segment_, entry.identity) || IsOwnFile(entry.name, entry.identity)) return;
    AddSubdirectory(entry.name, false);
  }

  void AddSubdirectory(const std::string& name, bool unexamined) {
    auto subdirectory = std::make_unique<Segment>();
    subdirectory->parent = &segment_;
    subdirectory->directory = segment_.directory + name + '\\';
    subdirectory->host_directory = segment_.host_directory + name + '/';
    subdirectory->name = name;
    subdirectory->unexamined = unexamined;
    subdirectory->depth = segment_.depth + 1;
    subdirectory->position = segment_.pieces.size();
    segment_.pieces.emplace_back().subdirectory = std::move(subdirectory);
  }

  const WalkPlan& plan_;
  Segment& segment_;
};

class Walker {
 public:
  Walker(const WalkPlan& plan, const WalkReceiver& receive, const StopTest& stop)
      : plan_(plan),
        receive_(receive),
        stop_(stop),
        most_ahead_(std::max(1u, std::min(kMostListedAhead, platform::DescriptorLimit() / 8))) {}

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

  void StartListers(unsigned count) {
    // Awake while a lister works only with CPUs to spare for it: the lister needs one too.
    stay_awake_ = platform::UsableCpus() > 2 * count + 2;
    listers_.resize(count);
    unsigned started = 0;
    for (auto& lister : listers_) {
      if (!lister.Start([this] { ListAhead(); }, "zarn-list")) break;
      ++started;
    }
    listers_.resize(started);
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
        WalkItem note;
        note.step = WalkStep::kNote;
        note.note =
            "the directory " + top->host_directory + " could not be searched: " + ErrorText(error);
        Tell(std::move(note));
        continue;
      }
      WalkTree(std::move(top));
    }
  }

 private:
  void Tell(WalkItem item) {
    item.sequence = sequence_++;
    receive_(std::move(item));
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
        Tell(ItemOf(*at.segment, piece));
        continue;
      }
      Segment* subdirectory = piece.subdirectory.get();
      Reach(*subdirectory);
      path.push_back({subdirectory, 0});
    }
    if (path.empty()) top_.reset();
  }

  // The item is made as the walk tells it, on one thread with the window that keeps its
  // strings: memory taken on one thread and given back on another waits on a lock.
  static WalkItem ItemOf(const Segment& segment, Piece& piece) {
    WalkItem item;
    item.step = piece.step;
    if (piece.step == WalkStep::kNote) {
      item.note = std::move(piece.text);
    } else if (piece.step == WalkStep::kFile || piece.step == WalkStep::kReadOnly) {
      item.file.path = segment.directory + piece.text;
      item.file.host_path = segment.host_directory + piece.text;
      item.file.directory = segment.handle;
      item.file.name = piece.text;
      item.examined = piece.examined;
    }
    return item;
  }

  // The walk has come to the segment: listed by now, here if no lister has begun it.
  void Reach(Segment& segment) {
    if (listers_.empty()) {
      Lister(plan_, segment).List();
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
      Lister(plan_, segment).List();
      lock.lock();
      segment.listing = Listing::kDone;
      Queue(segment);
      return;
    }
    walk_waits_ = true;
    reached_.wait(lock, [&] { return segment.listing == Listing::kDone; });
    walk_waits_ = false;
    if (segment.listed_ahead && ahead_-- == most_ahead_) work_.notify_one();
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
      Lister(plan_, *segment).List();
      lock.lock();
      segment->listed_ahead = true;
      ++ahead_;
      segment->listing.store(Listing::kDone, std::memory_order_release);
      Queue(*segment);
      if (walk_waits_) reached_.notify_one();
    }
  }

  const WalkPlan& plan_;
  const WalkReceiver& receive_;
  const StopTest& stop_;
  const unsigned most_ahead_;
  std::uint64_t sequence_ = 0;
  std::unique_ptr<Segment> top_;  // the tree being walked
  platform::BriefLock mutex_;
  std::condition_variable_any work_;           // a directory for a lister, or the end
  std::condition_variable_any reached_;        // the listing the walk waits for is done
  std::set<Segment*, WalkedEarlier> waiting_;  // to be listed
  unsigned ahead_ = 0;                         // listed by the listers, not reached by the walk
  unsigned sleeping_listers_ = 0;
  bool walk_waits_ = false;
  bool stay_awake_ = false;
  bool done_ = false;
  std::vector<platform::HostThread> listers_;
};

}  // namespace

WalkPlan RunWalkPlan() {
  WalkPlan plan;
  plan.directory_list = Settings().directory_list;
  plan.typed_list = State().typed_directory_list;
  plan.file_spec_list = Settings().file_spec_list;
  plan.subdirectories = Settings().subdirectories != 0;
  return plan;
}

void Walk(const WalkPlan& plan, const WalkReceiver& receive, const StopTest& stop,
          unsigned listers) {
  Walker walker(plan, receive, stop);
  if (listers > 0 && plan.subdirectories) walker.StartListers(listers);
  walker.Walk();
}

}  // namespace app
