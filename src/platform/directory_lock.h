// A lock on a directory, held for as long as the process keeps it: one run of Zarn at a time
// in a current directory, so that two runs never mix their own files there. The host releases
// it when the process ends, however it ends, so a killed run never blocks the next one.
#pragma once

#include <string>

#include "platform/host_file.h"

namespace platform {

// Takes the directory's lock without waiting, held in lock until it is closed: 0 when taken,
// EWOULDBLOCK when another process holds it, else the host's error (a file system that has no
// such locks, a directory that cannot be opened).
int LockDirectory(const std::string& directory, HostFile& lock);

}  // namespace platform
