// Changing a file where it stands, for a file that an exchange of names cannot keep whole (a
// second name, an owner the user cannot give a new file, an attribute that cannot be copied,
// a directory the user may not rename in): the file keeps its inode, every name, its owner and
// attributes. Only safe with the original's text kept elsewhere first: a write in place that
// is cut off leaves a mix.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_file.h"

namespace platform {

// Opens the entry name of the directory dir_fd for writing in place (links not followed).
int OpenForWritingInPlace(int dir_fd, const std::string& name, HostFile& file);

// Opens the file open as file (in any mode, an O_TMPFILE file too) once more, for reading.
int ReopenForReading(const HostFile& file, HostFile& reader);

// Writes the whole text of source (read from its start, size bytes) over target from its start,
// cuts target to that size and puts it on the disk. 0, or the first errno.
int OverwriteInPlace(HostFile& target, HostFile& source, std::uint64_t size);

// True when this user may rename entries of the directory dir_fd, as far as its permission bits
// and sticky bit tell (a file of owner in it).
bool MayRenameIn(int dir_fd, std::uint32_t owner);

}  // namespace platform
