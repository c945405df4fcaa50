// The walk's listing of one directory: everything its scans meet, in order, as the walk is to
// tell it, with the place where each subdirectory's own walk comes in between. A directory is
// listed whole, on whichever thread gets to it first, before the walk reaches it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/pipeline/walk_plan.h"
#include "platform/dir_handle.h"

namespace app {

// One directory of the walk; the walk tells its pieces in order.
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
  bool operator()(const Segment* a, const Segment* b) const;
};

// A tree may be far deeper than any thread's stack would allow: segments are freed one by one.
void LetGo(std::unique_ptr<Segment> top);

// What the user hears of a directory that could not be searched: nothing in it is changed.
std::string UnsearchableNote(const std::string& host_directory, int error);

// Lists the segment's directory: opens it first where it is a subdirectory, and tells the user
// where it is not to be walked after all.
void ListSegment(const WalkPlan& plan, Segment& segment);

}  // namespace app
