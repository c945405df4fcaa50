// The file work the journal shares between the run, its recovery and the undo: what stands at
// a place (to tell the very file a run left), whether a text is exactly the one written, and
// an original's text brought into a run's folder, by a rename where the file system allows and
// else by a copy that is complete on the disk before it bears its name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/journal/journal_record.h"
#include "platform/host_file.h"
#include "platform/in_place.h"

namespace app {

FileState StateOf(const platform::FileInfo& info);
// The mode, owner and group of the entry's original, as the model of a copy of it.
platform::FileInfo ModelOf(const JournalEntry& entry);
// What stands at name in dir_fd, links not followed; the host's error.
int StateAt(int dir_fd, const std::string& name, FileState& state);
// True when the text at name in dir_fd has this size and checksum.
bool TextMatches(int dir_fd, const std::string& name, std::uint64_t size, std::uint64_t checksum);
// Copies the text at from into a new file to (which must not exist), with model's permission
// bits (owner and group where they may be set) and from's extended attributes, on the disk
// before it is closed; nothing is left at to on failure.
int CopyText(int from_dir, const std::string& from, int to_dir, const std::string& to,
             const platform::FileInfo& model, std::uint64_t* checksum = nullptr);
// An original's text copied into the run's folder under the kept name of number: the text at
// from (as CopyText), or the whole text of the open file held (read from its start, its
// position left as it is). The copy is made under the part name first, so that the kept name
// only ever holds a whole copy on the disk; nothing is left under the part name on failure.
// checksum: that of the text copied.
int CopyIntoRun(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
                const platform::FileInfo& model, std::uint64_t* checksum = nullptr);
int CopyHeldIntoRun(platform::HostFile& held, int run_dir, std::uint64_t number,
                    std::uint64_t* checksum = nullptr);
// The changed text of a change in place kept beside its original (ChangedTextName): linked
// where it is an O_TMPFILE file on the journal's file system, else copied.
int KeepChangedText(const platform::HostFile& changed, int run_dir, std::uint64_t number);
// What a file changed in place holds, told from its original's and its changed text's copies in
// the run's folder: exactly its original, a mix that only the in-place write makes (the changed
// text's start over the rest of the original), or neither (changed by someone else since).
enum class InPlaceMix : std::uint8_t { kOriginal, kMix, kNeither };
InPlaceMix TellInPlaceMix(int dir_fd, const std::string& name, int run_dir, std::uint64_t number);
// Writes the text kept under the kept name of number in the run's folder (size bytes) back
// over the file name in dir_fd where it stands, so that the file keeps its inode, every name
// and its attributes; name must still be the file of identity (EXDEV otherwise). Held against
// other writers as every write in place is (see platform/in_place.h): ETXTBSY when another
// program has the file open for writing, or came to write while it was written back. Through
// writer where the file is open for a write in place already (it is left open). before_writing
// runs once the file is held and the original found whole, before its first byte is written.
// With followed, 0 also where the whole original went over the file and another program wrote
// after it meanwhile, which then stays after it: *followed tells so. Written over again, what
// that program wrote would be lost.
int WriteBackInPlace(int run_dir, std::uint64_t number, std::uint64_t size, int dir_fd,
                     const std::string& name, const platform::FileIdentity& identity,
                     platform::InPlaceWrite* writer = nullptr,
                     const std::function<void()>& before_writing = {}, bool* followed = nullptr);
// Brings the text at from into the run's folder under the kept name of number: a rename where
// both lie on the same file system, else a copy (made under the part name first), after which
// from is removed.
int KeepText(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
             const platform::FileInfo& model, std::uint64_t* checksum = nullptr);

}  // namespace app
