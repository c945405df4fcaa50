// The program's own files in the current directory: the temporary file "ZARN.$$$", the report
// "ZARN.RPT" and the scratch name "!000QMV!.$$$". Their names go to the host exactly as spelled,
// never as a case variant (that would be a file of the user's), and the files are known by
// identity (device and inode) first, whatever name or path leads to them: a symbolic link to
// the report, or to an entry of /proc/self/fd, never hands the run one of its own open files.
//
// The registry of identities is safe to use from any thread. A module that makes a file of the
// run's own, named or not, notes it with NoteOwnFile as soon as it is made and forgets it with
// ForgetOwnFile the moment it becomes the user's (a temporary file exchanged into an original's
// place) or is gone; a file noted twice is forgotten twice. The report is noted for its whole
// life; the named temporary file changes inode with every exchange, so it is known by what its
// name holds at the time of asking.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_identity.h"
#include "platform/host_file.h"

namespace app {

// The own names go to the host exactly as spelled from now on. Called at start-up, before any
// other thread runs.
void KeepOwnNamesExact();

void NoteOwnFile(const platform::FileIdentity& identity);
void ForgetOwnFile(const platform::FileIdentity& identity);

// True when the file with this identity, met under the directory entry name, is one of the
// program's own: a noted identity whatever the name, or what an own name in the current
// directory holds now, met under that exact name.
bool IsOwnFile(std::string_view entry_name, const platform::FileIdentity& identity);

// True when the open file has no name left at all (no link): an O_TMPFILE file or one
// unlinked, reached through an entry of /proc/self/fd. Such a file is never a user's; an input
// opened for a rewrite is passed over without a word when this holds for what it opened.
bool HasNoName(const platform::FileInfo& opened);

// Before anything is changed: the own names in the current directory made free for this run.
// What stands under the temporary file's name, and under the report's when report is true, may
// give way only when it is what an earlier run left there: a regular file of the user's own
// with one name. Then a leftover temporary file is removed, and an earlier report is replaced
// by the new one (see CreateReport). Anything else (another user's file, a link, a directory,
// a file of several names) stays, and the run must not start: false, and the note says why.
bool MakeRoomForOwnFiles(bool report);

// Before the walk: a file under the scratch name in the current directory is none of this
// run's. Where the same content has another name (left by a swap killed after its hard link)
// it is removed, losing nothing; anything else may hold the only copy of a file's original text
// (a swap by three renames killed half-way), so it stays, and the user is told at the end.
void DealWithLeftoverScratch();

}  // namespace app
