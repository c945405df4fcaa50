/*
 * Opens directories and keeps each as a shared descriptor together with the identity, mode and
 * owner it had when opened. OpenDirectoryAt makes the handles, and ResolveEntry chains them, going
 * from link to link until it reaches the directory that really holds a file. Answers about write
 * access and mount are asked on first use and cached in atomics. The current directory is the
 * exception: its handle carries AT_FDCWD, so these two answers are asked afresh each time.
 */
#include "platform/dir_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace platform {
namespace {

// As many links in a row as the host itself follows before it calls it a loop.
constexpr int kMostLinks = 40;

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// AT_FDCWD is negative, so the handle of the current directory closes nothing.
DirHandle::~DirHandle() {
  if (fd_ >= 0) close(fd_);
}

// False means only "not certain": a directory of mode 0755 owned by another user gives false
// although its search bit is open to everyone.
bool DirHandle::SurelySearchable() const {
  static const uid_t user = geteuid();
  return user == 0 || (owner_ == user && (mode_ & S_IXUSR) != 0);
}

bool DirHandle::MayWriteIn() const {
  // The current directory is no handle of its own: the process may move.
  if (fd_ == AT_FDCWD) return faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0;
  // Threads that both find -1 both ask and each store their own answer. Relaxed order is enough
  // because no other data depends on the value.
  int known = may_write_.load(std::memory_order_relaxed);
  if (known < 0) {
    known = faccessat(fd_, ".", W_OK | X_OK, AT_EACCESS) == 0 ? 1 : 0;
    may_write_.store(known, std::memory_order_relaxed);
  }
  return known != 0;
}

int DirHandle::MountId(std::uint64_t& mount) const {
  mount = mount_.load(std::memory_order_relaxed);
  if (mount != 0 && fd_ != AT_FDCWD) return 0;
#ifdef STATX_MNT_ID
  struct statx sx;
  if (statx(fd_, "", AT_SYMLINK_NOFOLLOW | AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0) return errno;
  // The call can succeed without filling in the mount, so the returned mask is checked before the
  // field is read.
  if ((sx.stx_mask & STATX_MNT_ID) == 0) return ENOSYS;
  mount = sx.stx_mnt_id;
  if (fd_ != AT_FDCWD) mount_.store(mount, std::memory_order_relaxed);
  return 0;
#else
  return ENOSYS;
#endif
}

const SharedDir& CurrentDirectory() {
  static const SharedDir current = [] {
    struct stat st {};
    FileIdentity identity;
    if (stat(".", &st) == 0) identity = IdentityOf(st);
    return std::make_shared<const DirHandle>(AT_FDCWD, identity, st.st_mode, st.st_uid);
  }();
  return current;
}

int OpenDirectoryAt(int base_fd, const std::string& path, SharedDir& directory, bool to_list,
                    bool follow_links) {
  const int flags = O_DIRECTORY | O_CLOEXEC | (follow_links ? 0 : O_NOFOLLOW);
  int fd = openat(base_fd, path.c_str(), O_RDONLY | flags);
  // A directory that may be passed through but not listed still holds files to reach.
  if (fd < 0 && errno == EACCES && !to_list) fd = openat(base_fd, path.c_str(), O_PATH | flags);
  if (fd < 0) return errno;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    int error = errno;
    close(fd);
    return error;
  }
  directory = std::make_shared<const DirHandle>(fd, IdentityOf(st), st.st_mode, st.st_uid);
  return 0;
}

int ResolveEntry(const SharedDir& directory, const std::string& name, SharedDir& final_directory,
                 std::string& final_name, bool protected_links) {
  SharedDir at = directory;
  std::string entry = name;
  std::vector<uid_t> link_owners;
  for (int links = 0;; ++links) {
    struct stat st;
    if (fstatat(at->fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISLNK(st.st_mode)) {
      static const uid_t user = geteuid();
      for (uid_t owner : link_owners)
        if (protected_links && owner != user && owner != st.st_uid) return kLinkNotFollowed;
      break;
    }
    link_owners.push_back(st.st_uid);
    // Forty links are followed; a forty-first ends the walk.
    if (links == kMostLinks) return ELOOP;
    // One byte more than the link's stated size, so a completely filled buffer shows that the
    // target grew. A link that states size 0 gets PATH_MAX.
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t got = readlinkat(at->fd(), entry.c_str(), target.data(), target.size());
    if (got < 0) return errno;
    // Grown since it was looked at: looked at again.
    if (static_cast<std::size_t>(got) >= target.size()) {
      --links;
      continue;
    }
    std::string path(target.data(), static_cast<std::size_t>(got));
    if (path.empty()) return ENOENT;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::size_t slash = path.rfind('/');
    std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // A link to a directory is no file to change.
    if (leaf.empty() || leaf == "." || leaf == "..") return EISDIR;
    if (slash != std::string::npos) {
      // For the target "../a/b.txt" the parent is "../a" and the leaf "b.txt"; for "/b.txt" the
      // parent is "/". A relative parent is opened from the directory holding the link, not from
      // the one the walk began in.
      std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
      SharedDir next;
      if (int error = OpenDirectoryAt(at->fd(), parent, next, false); error != 0) return error;
      at = std::move(next);
    }
    entry = std::move(leaf);
  }
  // The results are written only here, so a failed call leaves the caller's variables as they
  // were.
  final_directory = std::move(at);
  final_name = std::move(entry);
  return 0;
}

}  // namespace platform
