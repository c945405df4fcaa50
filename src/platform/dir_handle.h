// An open directory that the files listed in it are reached through, whatever happens to its
// path meanwhile: a directory renamed or swapped for a link after it was opened cannot send
// a read or a change anywhere else. Shared by every file of the directory that is still on its
// way through the run; the descriptor is closed with the last of them.
#pragma once

#include <memory>
#include <string>

#include "platform/file_identity.h"

namespace platform {

class DirHandle {
 public:
  // Takes over fd (an open directory), whose identity is identity.
  DirHandle(int fd, const FileIdentity& identity) : fd_(fd), identity_(identity) {}
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  ~DirHandle();

  int fd() const { return fd_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  int fd_;
  FileIdentity identity_;
};

using SharedDir = std::shared_ptr<const DirHandle>;

// The current directory as the process has it (not by its path): the directory of the
// program's own files.
const SharedDir& CurrentDirectory();

// Opens the directory at path (relative to base, links followed) to be listed, or with
// to_list false only to be passed through (which a directory without read permission allows);
// the host's errno on failure.
int OpenDirectoryAt(int base_fd, const std::string& path, SharedDir& directory,
                    bool to_list = true);

// Where the entry name of directory leads once its symbolic links are followed: the directory
// that holds the file itself, and the file's name there. A name that is no link leads to
// itself. The directories on the way are opened once, here.
int ResolveEntry(const SharedDir& directory, const std::string& name, SharedDir& final_directory,
                 std::string& final_name);

}  // namespace platform
