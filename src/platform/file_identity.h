// The identity of a file on the host: its device and inode. Two names with the same identity
// name the same file, whatever path or symbolic link leads to it; the run recognises its own
// files and the directories it is already walking this way.
#pragma once

#include <cstdint>

namespace platform {

struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

}  // namespace platform
