// The steps of putting one file of a run back that both the undo and the recovery after a kill
// take: an undo cut short is finished from what stands at the file's place and in the run's
// folder, and a kept original is checked before it is trusted to go back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/journal/journal_store.h"

namespace app {

// Where the journal lies on another file system than a file, its original is copied beside
// it under this name first; the name says which run and file it belongs to, so that what a
// kill leaves of it is known.
std::string BesideName(const OpenedRun& run, std::uint64_t number);
// True when name in dir_fd stands exactly as the run left the entry's file.
bool IsLeft(int dir_fd, const std::string& name, const JournalEntry& entry);
// The entry's file is back: recorded.
void PutBackDone(OpenedRun& run, JournalEntry& entry);
// The original's text written back over a file changed in place. Once the record says so, the
// file may be a mix: only writing the whole original over it again makes it whole.
std::optional<std::string> Restore(OpenedRun& run, JournalEntry& entry, int dir_fd);
// A put-back cut short: true when it had got as far as the exchange (and is now finished).
bool FinishCutShort(OpenedRun& run, JournalEntry& entry, int dir_fd);
// Why the entry's kept original may not go back (not the user's or the file's owner's, others
// may write to it, or its size, identity or checksum is not the one recorded); nothing when
// it may.
std::optional<std::string> KeptOriginalDoubt(const OpenedRun& run, const JournalEntry& entry);
// Files in the run's folder that no record accounts for: not the journal's own, and no kept
// text of a file still to be put back.
std::vector<std::string> StrayKeptFiles(const OpenedRun& run);
// Files in the run's folder that no readable record tells of at all, not the journal's own.
std::vector<std::string> UnrecordedKeptFiles(const OpenedRun& run);
// Where the entry's kept original is, for the user to find.
std::string KeptOriginalPath(const OpenedRun& run, const JournalEntry& entry);

}  // namespace app
