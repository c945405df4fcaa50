// Changing a file where it stands, for a file that an exchange of names would not keep whole:
// one with more than one name (the others would keep the old text), one whose owner or group
// this user cannot give a new file, one with an extended attribute that cannot be given to a
// new file, and one in a directory where this user may write the file but not rename. Such a
// file keeps its inode, every name, its owner, its attributes and its times but the
// modification time. It is safe only with the journal: the original's text is copied into it
// and on the disk first, the changed text (complete and flushed) is then written over the file
// and flushed, and the journal marks it done, so that a kill in the middle is mended at the next
// start. Without the journal, such a file is passed over and named, never changed unsafely.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_file.h"
#include "support/file_operations.h"

namespace app {

// What the exchange needs of the changed text, and whether it would keep the file whole.
struct ExchangeFit {
  std::string in_place_because;  // why an exchange would not keep the file whole; empty if it would
  int error = 0;  // the changed text could not be given the original's mode: the host's errno
};

// Gives the changed text (open in any mode) the original's owner, mode and extended attributes,
// read through the original's open handle, as an exchange of names needs them, unless the file
// is one an exchange would not keep whole, which the result then tells.
ExchangeFit PrepareForExchange(const support::FilePlace& place, const platform::HostFile& original,
                               const platform::FileInfo& as_read,
                               const platform::HostFile& changed);

// Writes the changed text (size bytes with this checksum, complete and flushed; open in any
// mode) over the original where it stands (place, the file itself, open for reading as original
// and read as as_read; original is closed before the write, which must hold the file alone).
// because: why it is changed in place. True when the file was changed; otherwise what kept it
// as it is has been noted. Another program's write never mixes with it unseen (see
// platform/in_place.h): a file open for writing is left, and one written to meanwhile gets its
// original's text back; either is named.
bool ChangeInPlace(const std::string& host_path, const support::FilePlace& place,
                   platform::HostFile& original, const platform::FileInfo& as_read,
                   const platform::HostFile& changed, std::uint64_t size, std::uint64_t checksum,
                   const std::string& because);

}  // namespace app
