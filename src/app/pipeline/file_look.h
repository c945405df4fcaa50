// The first look at a file the walk listed: opened where it itself is (a symbolic link followed
// once, then only through the handle of the directory that holds it), its size, identity and
// mode from the open file, and whether it holds an occurrence. For an automatic run the look
// may also make the file's changed text. What a look does is the same on a thread of the pool
// ahead of the run and on the run thread; the run decides what comes of it (see engine.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>

#include "app/pipeline/changed_text.h"
#include "app/pipeline/file_to_process.h"
#include "app/text/file_prescan.h"
#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "platform/host_file.h"
#include "platform/quick_read.h"
#include "support/file_operations.h"

namespace app {

// How the files of a run are looked at: its rules, fixed for the run and held by value.
struct LookPlan {
  ScanRule rule{"", false, false};
  PrescanReach reach = PrescanReach::kFirstOccurrence;
  // An automatic run's plan: a look that finds an occurrence may make the changed text.
  std::optional<ReplacePlan> automatic;
  bool keep_report = false;
  // Set once the run has made an O_TMPFILE temporary file that the commits take: from then
  // on the changed texts' temporary files may be made ahead, as O_TMPFILE files.
  std::shared_ptr<const std::atomic<bool>> unnamed_temporaries;
};

struct FileLook {
  int open_error = 0;  // the file could not be opened: the host's errno
  // Where a link led: the file itself; empty for a file where it was listed (see PlaceOf).
  support::FilePlace place;
  platform::FileInfo info;  // of the open file
  // Read without a stat, its text holding no occurrence: info holds only the size read.
  bool unexamined = false;
  bool read_only = false;
  Prescan prescan;
  // Still open on the file when it holds an occurrence, where the look could keep it.
  platform::HostFile input;
  std::unique_ptr<ChangedText> change;  // made ahead, where the look could
  std::chrono::steady_clock::time_point when;
};

// What a look may keep beyond itself: the input open on a file with an occurrence, and a changed
// text of at most change_room bytes (none with 0).
struct LookRoom {
  bool input = false;
  std::size_t change_room = 0;
};

// Looks at the file with buffer (buffer_size bytes) as plan says. With quick (ready), a file that
// fits the buffer is first read through it, and where that shows no occurrence the look ends
// there, without a descriptor in the process's table; any other file is looked at as without.
void LookAtFile(const FileToProcess& file, const LookPlan& plan, LookRoom room, char* buffer,
                std::size_t buffer_size, FileLook& look, platform::QuickReader* quick = nullptr);

// Opens the file the walk listed where it itself is; a plain entry costs no look before its
// open. place: where a link led, left empty for a file that is no link. The host's errno, 0 on
// success; platform::kLinkNotFollowed for a link the rule for protected links does not let be
// followed.
int OpenListed(const FileToProcess& file, support::FilePlace& place, platform::HostFile& input,
               platform::FileInfo& info);

// Where the file looked at is: its listed place, or where a link led.
support::FilePlace PlaceOf(const FileToProcess& file, const FileLook& look);

// Whether a look made ahead of the run may still be taken in the file's turn: not when the
// process was out of descriptors (the run's own may be free by now), not when it found an
// occurrence in a file it no longer holds open or that has changed since, and, in a run that
// asks, not when it found none more than a moment ago.
bool LookStillHolds(const FileToProcess& file, const FileLook& look, bool run_asks);

}  // namespace app
