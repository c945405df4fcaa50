// A file's extended attributes, every namespace the host shows the user (user, security,
// trusted for the superuser, and system: the POSIX ACLs among them), carried from one open file
// to another, so that a changed text taking an original's place carries all the original had,
// and nothing else.
#pragma once

#include "platform/host_file.h"

namespace platform {

// Gives to exactly the extended attributes of from: each of from's set on to, and any to has
// that from lacks (one inherited from a directory's default ACL) removed. 0, or the host's
// errno for the first that could not be given or removed (EPERM, ENOTSUP and the like); a host
// without extended attributes on from's file system is no failure when from has none.
int CopyExtendedAttributes(const HostFile& from, const HostFile& to);

}  // namespace platform
