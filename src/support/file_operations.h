// Small operations on files: whether a file named by a DOS-style path exists, and putting a
// changed text in an original file's place by exchanging the two names.
// The exchange never leaves a file under the scratch name and never leaves the original's name
// holding half a file: atomic where the host can exchange names (the scratch name is then not
// used at all); where it cannot, a hard link under the scratch name keeps the original while
// one replacing rename puts the changed text in its place; without hard links either, three
// checked renames (undone on failure); and an fsynced copy with one replacing rename where the
// original lies on another file system. Only the three renames can leave the original's name
// missing, and then only if the process is killed between two of them: the original is then
// under the scratch name in the current directory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dir_handle.h"
#include "platform/host_file.h"

namespace support {

inline constexpr const char* ScratchFileName = "!000QMV!.$$$";

// True when an entry other than a subdirectory matches name (wildcards allowed): ordinary,
// read-only, hidden and system files all count.
bool FileExists(std::string_view name);

enum class SwapFailure : std::uint8_t {
  kNone,
  kScratchInUse,       // a file of the scratch name is in the way: nothing was renamed
  kOriginalChanged,    // A is no longer the file it was expected to be: nothing was changed
  kOriginalUnusable,   // A could not be examined or is not a regular file
  kOpenForWriting,     // another program has A open for writing: nothing was changed
  kAttributesRefused,  // B could not be given all of A's extended attributes: nothing changed
  kChangedUnusable,    // B could not be opened, given A's permissions or flushed to disk
  kRenameRefused,      // a rename was refused (and any earlier one undone): both as they were
  kCopyFailed,         // A lies on another file system and the copy beside it failed: A intact
  kUndoFailed,         // a rename failed and the names could not all be put back
  kOriginalNotKept,    // the journal, short of descriptors or memory, could not keep A: A intact
};

struct SwapResult {
  bool swapped = false;
  SwapFailure failure = SwapFailure::kNone;
  int error = 0;  // the host's errno value behind the failure
};

// How B comes to a swap: to be given A's owner and mode and put on the disk first, or ready
// already (given them from what A was when it was read, and flushed to the disk), which spares
// the disk a second flush.
enum class ChangedText : std::uint8_t { kToPrepare, kReady };

// An entry of an open directory: the directory is held, never looked up again by its path.
struct FilePlace {
  platform::SharedDir directory;
  std::string name;
};

// The place a host path names, its directory opened here; links are not followed.
int PlaceOfPath(const std::string& host_path, FilePlace& place);

// Puts the text of B in A's place: afterwards A names the content that B named, with A's
// permission bits (and owner and group where they may be set), and B names A's former content.
// A symbolic link A is followed: the file changes where the link points and the link stays.
// Where A lies on another file system than B, B's text is copied into a new file beside A,
// which then replaces A in one step; B then keeps its text. Every check and rename goes through
// the directories' handles, so that a directory renamed or swapped for a link meanwhile cannot
// send the change anywhere else. A (its links followed from its directory) must be a regular
// file that no other program has open for writing, as far as the host can tell. With expected,
// A must still be that file, unchanged (identity, size, mtime, ctime): this is checked as late
// as the host allows, right before the names change and, for what only an exchange can undo,
// right after it; otherwise nothing is changed. Safe to call from any thread, one swap at a
// time in a directory's scratch name.
SwapResult SwapPlaces(const FilePlace& a, const FilePlace& b,
                      const platform::FileInfo* expected = nullptr,
                      ChangedText changed = ChangedText::kToPrepare);

// Words for the user on why a swap failed.
std::string SwapFailureText(const SwapResult& result);

}  // namespace support
