/*
 * Gives the journal its folders, files and locks through direct POSIX calls, and turns each
 * failure into the errno value. Privacy rests on one rule, NotPrivate, which the folder and file
 * checks apply to the status of something already open, so that what was checked is what is used.
 * State folders are reached one component at a time from a root handle, each step opened relative
 * to the one before. Records are then appended under a length and a torn flag that the caller
 * keeps between calls. The rest lists and removes trees, finds the path of an open folder and
 * tells the time.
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

int UserStateFolder(std::string& root, std::string& below) {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An empty or relative value counts as unset, and HOME is tried next.
  if (state != nullptr && state[0] == '/') {
    root = state;
    below.clear();
    return 0;
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return ENOENT;
  root = home;
  below = ".local/state";
  return 0;
}

// Named after the effective user, the same one that NotPrivate compares owners with.
std::string FallbackStateFolder() { return "/var/tmp/zarn-" + std::to_string(geteuid()); }

namespace {

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Why the entry with this status may not hold the journal; nothing when it may.
std::string NotPrivate(const struct stat& st, bool only_user) {
  // The process never changes its user: asked of the host once.
  static const uid_t user = geteuid();
  if (st.st_uid != user) return "it belongs to user " + std::to_string(st.st_uid);
  // Mode 0750 passes the mask 022, since the group may read but not write, and fails the mask 077.
  // An empty answer means private, and callers test for just that.
  if ((st.st_mode & (only_user ? 077 : 022)) != 0)
    return only_user ? "others may reach it" : "others may write in it";
  return {};
}

}  // namespace

// Recursion makes the parents first and stops at a folder that exists, at the first component
// under "/" or at a name without a slash, which lies in the current directory.
int MakeFolders(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int error = MakeFolders(path.substr(0, slash)); error != 0) return error;
  }
  // EEXIST is no failure: another process may have made the folder since the stat, and for "/a/b/"
  // the recursion has just made "/a/b" itself.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  return 0;
}

int MakeFolderAt(int dir_fd, const std::string& name) {
  return mkdirat(dir_fd, name.c_str(), 0700) == 0 ? 0 : errno;
}

int OpenPrivateFolderAt(int dir_fd, const std::string& name, bool create, bool only_user,
                        SharedDir& folder, std::string& why) {
  // Opened before it is checked: fstat below then looks at the very folder the handle will hold,
  // whatever happens to the name meanwhile.
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    // Made by another process meanwhile, it is checked as any other.
    if (mkdirat(dir_fd, name.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    // Kept because the fstatat below may overwrite errno. That second look only seeks a reason to
    // tell: another user's 0700 folder fails with EACCES here and is reported as EPERM with its
    // owner. Where no reason is found, such as when descriptors run out, the first error stands.
    int error = errno;
    struct stat st;
    if (error != ENOENT && fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(st.st_mode)) {
        why = "it is a symbolic link";
      } else if (!S_ISDIR(st.st_mode)) {
        why = "it is not a folder";
      } else {
        why = NotPrivate(st, only_user);
      }
      if (!why.empty()) return EPERM;
    }
    return error;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int error = errno;
    close(fd);
    return error;
  }
  if (why = NotPrivate(st, only_user); !why.empty()) {
    close(fd);
    return EPERM;
  }
  // From here the descriptor belongs to the handle, so this path alone does not close it.
  folder = std::make_shared<const DirHandle>(fd, IdentityOf(st), st.st_mode, st.st_uid);
  return 0;
}

// With below empty the result is root_folder itself, which is not checked here. On failure folder
// keeps its old value, and why is set only for EPERM.
int OpenPrivatePath(const SharedDir& root_folder, const std::string& root, const std::string& below,
                    bool create, SharedDir& folder, std::string& why) {
  SharedDir at = root_folder;
  std::string path = root;
  // For ".local/state" the first pass takes bytes 0 to 6, the second 7 to 12, and start becomes
  // 13, which ends the loop. Doubled slashes give empty components, which are skipped.
  for (std::size_t start = 0; start < below.size();) {
    std::size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    if (end > start) {
      const std::string name = below.substr(start, end - start);
      path += (path.ends_with('/') ? "" : "/") + name;
      SharedDir next;
      std::string refused;
      if (int error = OpenPrivateFolderAt(at->fd(), name, create, false, next, refused);
          error != 0) {
        if (error == EPERM) why = path + ": " + refused;
        return error;
      }
      at = std::move(next);
    }
    start = end + 1;
  }
  folder = std::move(at);
  return 0;
}

int CheckPrivateFolder(const DirHandle& folder, bool only_user, std::string& why) {
  struct stat st;
  if (fstat(folder.fd(), &st) != 0) return errno;
  // An open descriptor outlives the folder's removal, and fstat still succeeds on it; the link
  // count of zero is what shows that the folder is gone.
  if (st.st_nlink == 0) return ENOENT;
  why = NotPrivate(st, only_user);
  return why.empty() ? 0 : EPERM;
}

// Others may read the file, as only their write bits count here. A second hard link is refused
// because the same file could then be reached from another folder, outside the checked one.
int CheckPrivateFile(const HostFile& file, std::string& why) {
  struct stat st;
  if (fstat(file.fd(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) {
    why = "it is not a regular file";
  } else if (st.st_nlink != 1) {
    why = "it has more than one name";
  } else {
    why = NotPrivate(st, false);
  }
  return why.empty() ? 0 : EPERM;
}

int OpenFolder(const std::string& path, SharedDir& folder) {
  int error = OpenDirectoryAt(AT_FDCWD, path, folder);
  // Only a path too long as a whole is worth splitting. A single component beyond the host's limit
  // fails again in the loop, with the same error.
  if (error != ENAMETOOLONG) return error;
  // Longer than the host takes in one go: a part at a time, each from the folder before.
  SharedDir at;
  if (int opened = OpenDirectoryAt(AT_FDCWD, path.starts_with('/') ? "/" : ".", at, false);
      opened != 0)
    return opened;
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
  // A fresh descriptor, since fdopendir takes it over and closedir closes it; the caller's dir_fd
  // stays open and its read position unmoved.
  int fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    int error = errno;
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

// Goes on after a failure inside a folder, removing what it can, and returns the first error met.
// Each level of nesting holds one descriptor open while its entries are removed.
int RemoveTree(int dir_fd, const std::string& name) {
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dir_fd, name.c_str(), 0) == 0 ? 0 : errno;
  // An empty folder goes without a descriptor of its own, also where none is left to open it.
  if (unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) == 0) return 0;
  int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  std::vector<std::string> names;
  // The names are read in full before any is removed, so removal does not disturb the listing.
  int error = ListFolder(fd, names);
  for (const std::string& entry : names) {
    if (int removed = RemoveTree(fd, entry); removed != 0 && error == 0) error = removed;
  }
  close(fd);
  if (unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR) != 0 && error == 0) error = errno;
  return error;
}

int OpenForAppendAt(int dir_fd, const std::string& name, HostFile& file) {
  int fd = openat(dir_fd, name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  file.Adopt(fd);
  std::string why;
  // Checked after opening, so an existing file is judged like a new one. The caller gets only
  // EPERM, not the reason.
  if (int error = CheckPrivateFile(file, why); error != 0) {
    file.Close();
    return error;
  }
  return 0;
}

int CutBack(const HostFile& file, std::uint64_t length) {
  return ftruncate(file.fd(), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

// The caller must be the only one appending: a cut back to length would also drop whatever another
// had written past it. Say length is 100 and a 40-byte record stops after 15 bytes: the file is
// cut to 100 again. If the cut fails, the next call finds the end at 115, writes a newline there
// and starts its record at 116.
int AppendRecord(const HostFile& file, std::uint64_t& length, bool& torn, std::string_view bytes,
                 bool sync) {
  if (torn) {
    struct stat st;
    if (fstat(file.fd(), &st) != 0) return errno;
    // Read from the file, as the number of bytes the failed write left is not known. If the
    // newline fails too, torn stays set and the next call measures again.
    length = static_cast<std::uint64_t>(st.st_size);
    if (int error = WriteAll(file.fd(), "\n", 1); error != 0) return error;
    ++length;
    torn = false;
  }
  if (int error = WriteAll(file.fd(), bytes.data(), bytes.size()); error != 0) {
    // Part of it may be there: gone again, or else the next record starts on a line of its own.
    if (CutBack(file, length) != 0) torn = true;
    return error;
  }
  // Counted before the sync: even if fdatasync fails the record is in the file, and the next one
  // must follow it.
  length += bytes.size();
  if (sync && fdatasync(file.fd()) != 0) return errno;
  return 0;
}

// Reads until nothing more comes instead of asking for the size, so short reads and a growing file
// are handled. A file of 70000 bytes gives 65536, then 4464, then 0. After an error text still
// holds padding and must not be used.
int ReadWholeOpenFile(HostFile& file, std::string& text) {
  text.clear();
  std::uint64_t have = 0;
  for (;;) {
    text.resize(have + 65536);
    std::size_t got = 0;
    if (int error = file.ReadAt(have, text.data() + have, 65536, got); error != 0) return error;
    if (got == 0) break;
    have += got;
  }
  text.resize(have);
  return 0;
}

int SyncAppended(const HostFile& file) { return fdatasync(file.fd()) == 0 ? 0 : errno; }

// flock binds the lock to the open file description, so a second open of the file within this
// process is refused as well.
int TryLockFile(const HostFile& file) {
  if (flock(file.fd(), LOCK_EX | LOCK_NB) == 0) return 0;
  return errno == EWOULDBLOCK ? EWOULDBLOCK : errno;
}

int FileSystemSpace(int dir_fd, std::uint64_t& total, std::uint64_t& available) {
  struct statvfs vfs;
  if (fstatvfs(dir_fd, &vfs) != 0) return errno;
  // Blocks are counted in units of f_frsize, and widened first so that the product is taken in 64
  // bits. f_bavail leaves out the blocks reserved for the superuser.
  total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
  available = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  return 0;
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
    // Only the root is its own parent, so the climb ends here. For /a/b, climbed has grown from
    // "/b" to "/a/b".
    if (up.st_dev == here.st_dev && up.st_ino == here.st_ino) {
      path = climbed.empty() ? "/" : climbed;
      return 0;
    }
    std::vector<std::string> names;
    if (int error = ListFolder(above->fd(), names); error != 0) return error;
    std::string found;
    for (const std::string& name : names) {
      struct stat entry;
      // Device and inode are compared through fstatat because it sees the folder mounted on an
      // entry, so the climb also crosses mount points.
      if (fstatat(above->fd(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
          entry.st_dev == here.st_dev && entry.st_ino == here.st_ino) {
        found = name;
        break;
      }
    }
    // The folder was removed or moved during the climb, or its entry could not be examined.
    if (found.empty()) return ENOENT;
    climbed = "/" + found + climbed;
    at = std::move(above);
  }
  return ELOOP;
}

}  // namespace

int PathOfFolder(const DirHandle& folder, std::string& path) {
  // AT_FDCWD is a marker, not a descriptor, and has no entry under /proc/self/fd.
  if (folder.fd() == AT_FDCWD) return CurrentDirectoryPath(path);
  std::string link = "/proc/self/fd/" + std::to_string(folder.fd());
  std::vector<char> target(4096);
  for (;;) {
    ssize_t got = readlink(link.c_str(), target.data(), target.size());
    if (got < 0 && errno == ENAMETOOLONG) return PathByClimbing(folder.fd(), path);
    if (got < 0) return errno;
    // readlink cuts a long target without an error, so a result that fills the buffer may be
    // incomplete and is read again into one twice the size.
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
    // A current directory deleted under the run has no path; the kernel's name for it
    // ("/was/here (deleted)") still tells the user where the run stood.
    if (errno == ENOENT) {
      std::vector<char> target(buffer.size());
      ssize_t got = readlink("/proc/self/cwd", target.data(), target.size());
      if (got <= 0 || static_cast<std::size_t>(got) == target.size() || target[0] != '/')
        return ENOENT;
      path.assign(target.data(), static_cast<std::size_t>(got));
      return 0;
    }
    if (errno != ERANGE) return errno;
    buffer.resize(buffer.size() * 2);
  }
  path = buffer.data();
  return 0;
}

// Syncing a file does not by itself put its name on the disk; a created, renamed or removed entry
// needs its folder synced.
int SyncFolder(int dir_fd) { return fsync(dir_fd) == 0 ? 0 : errno; }

// The wall clock can be set back or forward, so a later call may return a smaller number.
std::int64_t NowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string LocalTimeText(std::int64_t time_ns) {
  time_t seconds = static_cast<time_t>(time_ns / 1000000000);
  struct tm local {};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

int ProcessNumber() { return static_cast<int>(getpid()); }

}  // namespace platform
