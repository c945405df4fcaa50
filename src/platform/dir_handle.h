// An open directory that the files listed in it are reached through, whatever happens to its
// path meanwhile: a directory renamed or swapped for a link after it was opened cannot send
// a read or a change anywhere else. Shared by every file of the directory that is still on its
// way through the run; the descriptor is closed with the last of them.
#pragma once

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_identity.h"

namespace platform {

class DirHandle {
 public:
  // Takes over fd (an open directory), whose identity is identity, with its mode and owner as
  // the host gave them when it was opened.
  DirHandle(int fd, const FileIdentity& identity, std::uint32_t mode, std::uint32_t owner)
      : fd_(fd), identity_(identity), mode_(mode), owner_(owner) {}
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();

  int fd() const { return fd_; }
  const FileIdentity& identity() const { return identity_; }
  std::uint32_t mode() const { return mode_; }
  std::uint32_t owner() const { return owner_; }
  // True when the mode alone shows that this user may reach the entries: the superuser, or the
  // owner with the search bit. Otherwise only the host can tell.
  bool SurelySearchable() const;
  // Marks the listing as read through the descriptor; true when it had been before, and so the
  // descriptor's place in the listing has moved.
  bool MarkListed() const { return listed_.exchange(true, std::memory_order_relaxed); }
  // Whether this user may write in the directory (and pass through it), asked of the host once
  // a handle: every file of the directory on its way through the run shares the answer.
  bool MayWriteIn() const;
  // The mount the directory is reached through, asked of the host once a handle (an open
  // descriptor's mount never changes); the host's errno where it cannot tell.
  int MountId(std::uint64_t& mount) const;

 private:
  int fd_;
  FileIdentity identity_;
  std::uint32_t mode_;
  std::uint32_t owner_;
  mutable std::atomic<bool> listed_ = false;
  mutable std::atomic<int> may_write_ = -1;       // -1 until asked
  mutable std::atomic<std::uint64_t> mount_ = 0;  // 0 until asked
};

using SharedDir = std::shared_ptr<const DirHandle>;

// The current directory as the process has it (not by its path): the directory of the
// program's own files.
const SharedDir& CurrentDirectory();

// Opens the directory at path (relative to base, links followed unless follow_links is false:
// ELOOP for a link) to be listed, or with to_list false only to be passed through (which a
// directory without read permission allows); the host's errno on failure.
int OpenDirectoryAt(int base_fd, const std::string& path, SharedDir& directory, bool to_list = true,
                    bool follow_links = true);

// The error of ResolveEntry for a link that the rule for protected links does not let be
// followed.
inline constexpr int kLinkNotFollowed = ENOLINK;

// Where the entry name of directory leads once its symbolic links are followed: the directory
// that holds the file itself, and the file's name there. A name that is no link leads to
// itself. The directories on the way are opened once, here. With protected_links, a link is
// followed only as the host's rule for protected links would let it be: where the user the
// process acts for owns it, or its owner owns what the links lead to (kLinkNotFollowed
// otherwise), so that nobody can plant a link that leads Zarn to another user's file.
int ResolveEntry(const SharedDir& directory, const std::string& name, SharedDir& final_directory,
                 std::string& final_name, bool protected_links = false);

}  // namespace platform
