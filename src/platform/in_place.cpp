#include "platform/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace platform {
namespace {

constexpr std::size_t kPiece = 256 * 1024;

}  // namespace

int OpenForWritingInPlace(int dir_fd, const std::string& name, HostFile& file) {
  int fd = openat(dir_fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st;
  int error = fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (error != 0) {
    close(fd);
    return error;
  }
  file.Adopt(fd);
  return 0;
}

int ReopenForReading(const HostFile& file, HostFile& reader) {
  // The descriptor's entry in /proc leads to the file itself, also to an O_TMPFILE file.
  char own_entry[64];
  std::snprintf(own_entry, sizeof own_entry, "/proc/self/fd/%d", file.fd());
  int fd = open(own_entry, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno;
  reader.Adopt(fd);
  return 0;
}

int OverwriteInPlace(HostFile& target, HostFile& source, std::uint64_t size) {
  auto piece = std::make_unique<char[]>(kPiece);
  if (int error = target.Rewind(); error != 0) return error;
  std::uint64_t offset = 0;
  while (offset < size) {
    std::size_t got = 0;
    if (int error = source.ReadAt(offset, piece.get(), kPiece, got); error != 0) return error;
    if (got == 0) return EIO;  // shorter than it was written
    target.Write(std::string_view(piece.get(), got));
    if (int error = target.Flush(); error != 0) return error;
    offset += got;
  }
  if (ftruncate(target.fd(), static_cast<off_t>(size)) != 0) return errno;
  return target.Sync();
}

bool MayRenameIn(int dir_fd, std::uint32_t owner) {
  if (faccessat(dir_fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct stat st;
  if (fstatat(dir_fd, ".", &st, 0) != 0) return false;
  // In a sticky directory only the file's owner, the directory's and the superuser may.
  uid_t me = geteuid();
  return (st.st_mode & S_ISVTX) == 0 || me == 0 || me == owner || me == st.st_uid;
}

}  // namespace platform
