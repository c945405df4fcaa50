// Read-ahead: while the run works through its files in walk order, a walker thread walks the
// same way ahead of it and worker threads read those files and find whether they hold an
// occurrence. The run thread keeps every decision, the display, the report and the prompts:
// it takes what was found for a file only when the read-ahead met the same file at the same
// place of the walk and the file is unchanged since; otherwise, and for every file that holds
// an occurrence, it reads the file itself. The read-ahead's walk watches every directory before
// it lists it, so that a regular file it read can be trusted later without the run looking at
// it again, as long as nothing has happened to its entry since. Should the two walks ever part
// (a directory changed between their looks at it), the read-ahead stops and the run goes on
// alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/file_to_process.h"
#include "platform/dir_search.h"
#include "platform/file_identity.h"
#include "platform/host_file.h"
#include "support/counted_string.h"

namespace app {

// What the read-ahead saw of a file.
struct AheadLook {
  bool usable = false;  // opened and read through without failure
  // Read as a regular file with a single name through a watched directory: what was seen holds
  // for as long as StillAsSeen says so.
  bool trusted = false;
  platform::FileInfo info;  // of the open file, when usable
  bool read_only = false;
  AheadFinding finding;
  int watch = -1;
  platform::FileIdentity directory;  // the directory it was read in
};

// What the read-ahead's walk saw of a directory when it started a scan of it.
struct AheadListing {
  std::string host_directory;
  bool listed = false;  // the directory could be listed
  platform::FileIdentity directory;
  int watch = -1;
  std::vector<platform::ListedName> entries;
};

// Starts walking the list ahead, from the prepared settings and engine; does nothing on a
// machine with a single core.
void StartReadAhead(const support::CountedString& list);
// True while the read-ahead goes on: the run's walk may then leave regular files to it.
bool ReadAheadActive();
// What the read-ahead saw of the next file of the walk, which must be the one at host_path;
// false when there is nothing to go by. Called in order for every file the run's walk meets
// that the read-ahead's walk also hands over.
bool TakeReadAhead(const std::string& host_path, AheadLook& look);
// True when what the read-ahead saw of the entry name in the directory the run is listing still
// holds: it was trusted, read in that very directory, nothing has happened to the entry since,
// and no change of it by this run is still on its way.
bool StillAsSeen(const AheadLook& look, std::string_view name,
                 const platform::FileIdentity& directory);
// The read-ahead's listing for the run's next scan, which must be of host_directory; false when
// there is nothing to go by. Called in order at the start of every scan the run makes.
bool TakeListing(const std::string& host_directory, AheadListing& listing);
// True when the listing holds for the run's scan of the directory with this identity: it was
// read in that directory through its watch, and no entry has come or gone in it since.
bool ListingStillHolds(const AheadListing& listing, const platform::FileIdentity& directory);
// The run is done with the directory whose listing this was: its watch can go.
void LetGoOf(const AheadListing& listing);
// Takes in every change the host has told of until now; StillAsSeen may otherwise miss one made
// a moment ago. For the start of each of the run's directory scans: the run's own changes in the
// scan before must be seen.
void CatchUpWithChanges();
// Ends the read-ahead and its threads.
void StopReadAhead();

}  // namespace app
