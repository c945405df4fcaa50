/*
 * Wraps the system calls behind an append-only, lockable record file and the folders around it.
 * Functions mostly work relative to an open folder's descriptor, so a folder renamed meanwhile
 * does not mislead them. Listing is the shared building block: removing a tree and climbing to the
 * root both rely on it. Finding a folder's path asks the host first and climbs only when the host
 * calls the path too long. Results come back through reference parameters, which count only when
 * the returned value is 0.
 */
#include "platform/journal_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace platform {

int UserStateFolder(std::string& path) {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative value is passed over as if unset, so the result never depends on the current
  // directory.
  if (state != nullptr && state[0] == '/') {
    path = state;
    return 0;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return ENOENT;
  path = std::string(home) + "/.local/state";
  return 0;
}

// Recurses upwards until a folder exists, then creates on the way back. With only /a present,
// "/a/b/c" first asks for "/a/b", which finds "/a"; then b is made, then c.
int MakeFolders(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int error = MakeFolders(path.substr(0, slash)); error != 0) return error;
  }
  // EEXIST counts as success because another process may have made the folder since the stat
  // above.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

int MakeFolderAt(int dir_fd, const std::string& name) {
  return mkdirat(dir_fd, name.c_str(), 0700) == 0 ? 0 : errno;
}

int OpenFolder(const std::string& path, SharedDir& folder) {
  int error = OpenDirectoryAt(AT_FDCWD, path, folder);
  if (error != ENAMETOOLONG) return error;
  // Longer than the host takes in one go: a part at a time, each from the folder before.
  SharedDir at;
  if (int opened = OpenDirectoryAt(AT_FDCWD, path.starts_with('/') ? "/" : ".", at, false);
      opened != 0)
    return opened;
  // Empty parts are skipped, so "/a//b" opens a, then b. The caller's folder is set only once the
  // last part is open.
  for (std::size_t start = 0; start < path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      SharedDir next;
      if (int opened = OpenDirectoryAt(at->fd(), path.substr(start, end - start), next, false);
          opened != 0)
        return opened;
      at = std::move(next);
    }
    start = end + 1;
  }
  folder = std::move(at);
  return 0;
}

int ListFolder(int dir_fd, std::vector<std::string>& names) {
  names.clear();
  // Opening "." anew gives the listing its own read position and a descriptor that closedir may
  // close, while dir_fd stays the caller's.
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
    // fdopendir takes over the descriptor only when it succeeds, so here it must still be closed.
    close(fd);
    return error;
  }
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return 0;
}

// Works depth first, since a folder must be empty before it can go. A failure does not stop the
// rest from being removed; the first error is the one returned, not the ENOTEMPTY that follows
// from it. Each level keeps one descriptor open while its entries are removed.
int RemoveTree(int dir_fd, const std::string& name) {
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dir_fd, name.c_str(), 0) == 0 ? 0 : errno;
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  std::vector<std::string> names;
  int error = ListFolder(fd, names);
  for (const std::string& entry : names) {
    if (int removed = RemoveTree(fd, entry); removed != 0 && error == 0) error = removed;
  }
  close(fd);
  if (unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && error == 0) error = errno;
  return error;
}

int OpenForAppendAt(int dir_fd, const std::string& name, HostFile& file) {
  int fd =
      openat(dir_fd, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  file.Adopt(fd);
  return 0;
}

int AppendRecord(const HostFile& file, std::string_view bytes, bool sync) {
  if (int error = WriteAll(file.fd(), bytes.data(), bytes.size()); error != 0) return error;
  // fdatasync also writes the new file length, without which the appended bytes could not be read
  // back, but may leave out times.
  if (sync && fdatasync(file.fd()) != 0) return errno;
  return 0;
}

int SyncAppended(const HostFile& file) { return fdatasync(file.fd()) == 0 ? 0 : errno; }

int ReadWholeFileAt(int dir_fd, const std::string& name, std::string& text) {
  text.clear();
  HostFile file;
  FileInfo info;
  if (int error = OpenForReadingAt(dir_fd, name, file, info, false); error != 0) return error;
  // The reported size is only a first guess; reading goes on until a read returns nothing. A file
  // of 100 bytes fills the text, which grows to 4196 to see the end and is then cut back to 100.
  text.resize(static_cast<std::size_t>(info.size));
  std::size_t have = 0;
  for (;;) {
    if (have == text.size()) text.resize(have + 4096);
    std::size_t got = 0;
    if (int error = file.Read(text.data() + have, text.size() - have, got); error != 0)
      return error;
    if (got == 0) break;
    have += got;
  }
  text.resize(have);
  return 0;
}

int TryLockFile(const HostFile& file) {
  // The lock belongs to this opening of the file, so a second opening conflicts even within the
  // same process.
  if (flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
}

int FileSystemSpace(int dir_fd, std::uint64_t& total, std::uint64_t& available) {
  struct statvfs vfs;
  if (fstatvfs(dir_fd, &vfs) != 0) return errno;
  total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  // f_bavail leaves out blocks reserved for the superuser; both counts are in units of f_frsize,
  // not f_bsize.
  available = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return 0;
}

int MountOfEntry(int dir_fd, const std::string& name, std::uint64_t& mount) {
#ifdef STATX_MNT_ID
  struct statx sx;
  int flags = AT_SYMLINK_NOFOLLOW | (name.empty() ? AT_EMPTY_PATH : 0);
  if (statx(dir_fd, name.c_str(), flags, STATX_MNT_ID, &sx) != 0) return errno;
  // A kernel that does not know this field still lets statx succeed, so the mask must be checked
  // before the number is used.
  if ((sx.stx_mask & STATX_MNT_ID) == 0) return ENOSYS;
  mount = sx.stx_mnt_id;
  return 0;
#else
  (void)dir_fd;
  (void)name;
  (void)mount;
  return ENOSYS;
#endif
}

namespace {

// The path of the open folder found by climbing to the root, each step's name looked up in the
// folder above it: for a folder deeper than the host tells a path of.
int PathByClimbing(int fd, std::string& path) {
  std::string climbed;
  SharedDir at;
  if (int error = OpenDirectoryAt(fd, ".", at); error != 0) return error;
  for (int depth = 0; depth < 1 << 20; ++depth) {
    struct stat here;
    if (fstat(at->fd(), &here) != 0) return errno;
    SharedDir above;
    if (int error = OpenDirectoryAt(at->fd(), "..", above); error != 0) return error;
    struct stat up;
    if (fstat(above->fd(), &up) != 0) return errno;
    // At the root ".." leads back to the same folder, which ends the climb.
    if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) {
      path = climbed.empty() ? "/" : climbed;
      return 0;
    }
    std::vector<std::string> names;
    if (int error = ListFolder(above->fd(), names); error != 0) return error;
    std::string found;
    for (const std::string& name : names) {
      struct stat entry;
      // Device and inode are compared through fstatat because at a mount point it reports the
      // mounted folder, as fstat on the open one does.
      if (fstatat(above->fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
          entry.st_dev == here.st_dev && entry.st_ino == here.st_ino) {
        found = name;
        break;
      }
    }
    if (found.empty()) return ENOENT;
    // Names are found innermost first, so each goes in front: "/c", then "/b/c", then "/a/b/c".
    climbed = "/" + found + climbed;
    at = std::move(above);
  }
  return ELOOP;
}

}  // namespace

int PathOfFolder(const DirHandle& folder, std::string& path) {
  // AT_FDCWD is a marker, not a real descriptor, and has no entry under /proc/self/fd.
  if (folder.fd() == AT_FDCWD) return CurrentDirectoryPath(path);
  std::string link = "/proc/self/fd/" + std::to_string(folder.fd());
  std::vector<char> target(4096);
  for (;;) {
    ssize_t got = readlink(link.c_str(), target.data(), target.size());
    if (got < 0 && errno == ENAMETOOLONG) return PathByClimbing(folder.fd(), path);
    if (got < 0) return errno;
    // readlink cuts a long target without an error, so a completely filled buffer may be
    // incomplete: 4096 bytes read into 4096 means another try with 8192.
    if (static_cast<std::size_t>(got) < target.size()) {
      path.assign(target.data(), static_cast<std::size_t>(got));
      // A folder removed meanwhile is told so by the host; its path no longer leads there.
      return path.empty() || path.front() != '/' ? ENOENT : 0;
    }
    target.resize(target.size() * 2);
  }
}

int CurrentDirectoryPath(std::string& path) {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means only that the buffer is too small; other errors would not go away with a larger
    // one.
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
  path = buffer.data();
  return 0;
}

int SyncFolder(int dir_fd) { return fsync(dir_fd) == 0 ? 0 : errno; }

std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Seconds are widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string LocalTimeText(std::int64_t time_ns) {
  // The division drops the fraction, so 1999999999 ns shows as second 1.
  time_t seconds = static_cast<time_t>(time_ns / 1000000000);
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

int ProcessNumber() { return static_cast<int>(getpid()); }

}  // namespace platform
