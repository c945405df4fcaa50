/*
 * Locks a directory through a descriptor of its own, which must stay open because closing it drops
 * the flock.
 */
#include "platform/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int LockDirectory(const std::string& directory, HostFile& lock) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    // Read before close, which may overwrite errno.
    int error = errno == EAGAIN ? EWOULDBLOCK : errno;
    close(fd);
    return error;
  }
  lock.Adopt(fd);
  return 0;
}

}  // namespace platform
