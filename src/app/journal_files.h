// The file work the journal shares between the run, its recovery and the undo: what stands at
// a place (to tell the very file a run left), whether a text is exactly the one written, and
// an original's text brought into a run's folder, by a rename where the file system allows and
// else by a copy that is complete on the disk before it bears its name.
#pragma once

#include <cstdint>
#include <string>

#include "app/journal_record.h"
#include "platform/host_file.h"

namespace app {

FileState StateOf(const platform::FileInfo& info);
// What stands at name in dir_fd, links not followed; the host's error.
int StateAt(int dir_fd, const std::string& name, FileState& state);
// True when the text at name in dir_fd has this size and checksum.
bool TextMatches(int dir_fd, const std::string& name, std::uint64_t size, std::uint64_t checksum);
// Copies the text at from into a new file to (which must not exist), with model's permission
// bits (owner and group where they may be set) and from's extended attributes, on the disk
// before it is closed; nothing is left at to on failure.
int CopyText(int from_dir, const std::string& from, int to_dir, const std::string& to,
             const platform::FileInfo& model);
// Brings the text at from into the run's folder under the kept name of number: a rename where
// both lie on the same file system, else a copy (made under the part name first), after which
// from is removed. copied tells which.
int KeepText(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
             const platform::FileInfo& model, bool& copied);

}  // namespace app
