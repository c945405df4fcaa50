#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/in_place.h"

namespace platform {
namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;

bool use_rename_flags = true;
bool use_hard_links = true;

void FillInfo(const struct stat& st, FileInfo& info) {
  info.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.mtime_seconds = st.st_mtim.tv_sec;
  info.mtime_nanoseconds = st.st_mtim.tv_nsec;
  info.ctime_seconds = st.st_ctim.tv_sec;
  info.ctime_nanoseconds = st.st_ctim.tv_nsec;
  info.mode = st.st_mode;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.links = st.st_nlink;
}

// Whether what stands at path may give way to one of the program's own files: 0 when nothing
// stands there (exists false) or a symbolic link or a writable regular file does; st tells
// what it is.
int OwnFilePlace(const std::string& path, struct stat& st, bool& exists) {
  exists = false;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  exists = true;
  if (S_ISLNK(st.st_mode)) return 0;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  if (IsReadOnly(AT_FDCWD, path.c_str(), st.st_mode)) return EACCES;
  return 0;
}

}  // namespace

int WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Errors of linkat that mean "no hard link here" rather than "not allowed to rename".
bool HardLinksUnavailable(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

bool FileInfo::IsRegular() const { return S_ISREG(mode); }
bool FileInfo::IsDirectory() const { return S_ISDIR(mode); }
bool FileInfo::IsLink() const { return S_ISLNK(mode); }

bool SameFileState(const FileInfo& now, const FileInfo& then, bool compare_ctime) {
  return now.identity == then.identity && now.size == then.size &&
         now.mtime_seconds == then.mtime_seconds &&
         now.mtime_nanoseconds == then.mtime_nanoseconds &&
         (!compare_ctime || (now.ctime_seconds == then.ctime_seconds &&
                             now.ctime_nanoseconds == then.ctime_nanoseconds));
}

HostFile::HostFile(HostFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      error_(std::exchange(other.error_, 0)),
      out_(std::move(other.out_)),
      out_used_(std::exchange(other.out_used_, 0)),
      written_back_(std::exchange(other.written_back_, 0)) {}

HostFile& HostFile::operator=(HostFile&& other) noexcept {
  if (this != &other) {
    Discard();
    fd_ = std::exchange(other.fd_, -1);
    error_ = std::exchange(other.error_, 0);
    out_ = std::move(other.out_);
    out_used_ = std::exchange(other.out_used_, 0);
    written_back_ = std::exchange(other.written_back_, 0);
  }
  return *this;
}

HostFile::~HostFile() { Discard(); }

void HostFile::Discard() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  error_ = 0;
  out_used_ = 0;
  written_back_ = 0;
}

void HostFile::Adopt(int fd) {
  Discard();
  fd_ = fd;
}

int HostFile::Read(char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return EBADF;
  for (;;) {
    ssize_t count = read(fd_, buffer, size);
    if (count >= 0) {
      got = static_cast<std::size_t>(count);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int HostFile::Rewind() { return lseek(fd_, 0, SEEK_SET) == 0 ? 0 : errno; }

int HostFile::ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  for (;;) {
    ssize_t n = pread(fd_, buffer, size, static_cast<off_t>(offset));
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

void HostFile::Write(std::string_view bytes) {
  if (error_ != 0 || bytes.empty()) return;
  if (fd_ < 0) {
    error_ = EBADF;
    return;
  }
  if (!out_) out_ = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
  if (bytes.size() > kWriteBufferSize - out_used_) {
    if (Flush() != 0) return;
    if (bytes.size() >= kWriteBufferSize) {
      error_ = WriteAll(fd_, bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(out_.get() + out_used_, bytes.data(), bytes.size());
  out_used_ += bytes.size();
}

int HostFile::Flush() {
  if (error_ != 0) return error_;
  if (fd_ < 0) return error_ = EBADF;
  if (out_used_ > 0) {
    error_ = WriteAll(fd_, out_.get(), out_used_);
    out_used_ = 0;
  }
  return error_;
}

int HostFile::FlushAndFreeBuffer() {
  Flush();
  out_.reset();
  return error_;
}

int HostFile::Sync() {
  if (Flush() != 0) return error_;
  if (fsync(fd_) != 0) error_ = errno;
  return error_;
}

int HostFile::Close() {
  int result = fd_ < 0 ? EBADF : Flush();
  if (fd_ >= 0 && close(fd_) != 0 && result == 0) result = errno;
  fd_ = -1;
  out_.reset();
  out_used_ = 0;
  error_ = result;
  return result;
}

void HostFile::StartWriteBack() {
  if (Flush() != 0) return;
  off_t end = lseek(fd_, 0, SEEK_CUR);
  if (end <= written_back_) return;
  // Only what was written since the last time: asking for the whole file again and again
  // makes the host walk all of it each time. Only a hint: where the host cannot, the later
  // Sync does all of it.
  (void)sync_file_range(fd_, written_back_, end - written_back_, SYNC_FILE_RANGE_WRITE);
  written_back_ = end;
}

int HostFile::Stat(FileInfo& info) const {
  struct stat st;
  if (fstat(fd_, &st) != 0) return errno;
  FillInfo(st, info);
  return 0;
}

namespace {

int OpenAt(int dir_fd, const std::string& path, HostFile& file, FileInfo& info, bool follow_links) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; on the regular file that is
  // all this opens it has no effect, so it need not be taken off again.
  int fd = openat(dir_fd, path.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) return errno;
  struct stat st;
  int error = 0;
  if (fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  }
  if (error != 0) {
    close(fd);
    return error;
  }
  FillInfo(st, info);
  file.Adopt(fd);
  return 0;
}

}  // namespace

int OpenForReading(const std::string& path, HostFile& file, bool follow_links) {
  FileInfo ignored;
  return OpenForReading(path, file, ignored, follow_links);
}

int OpenForReading(const std::string& path, HostFile& file, FileInfo& info, bool follow_links) {
  return OpenAt(AT_FDCWD, path, file, info, follow_links);
}

int OpenForReadingAt(int dir_fd, const std::string& name, HostFile& file, FileInfo& info,
                     bool follow_links) {
  return OpenAt(dir_fd, name, file, info, follow_links);
}

bool IsReadOnly(int dir_fd, const char* name, std::uint32_t mode) {
  if ((mode & 0222) == 0) return true;
  // The superuser may write whatever has a write bit: asking the host for every entry of a
  // large tree would cost a system call each.
  static const bool superuser = geteuid() == 0;
  return !superuser && faccessat(dir_fd, name, W_OK, AT_EACCESS) != 0;
}

int CreateOwnFile(const std::string& path, HostFile& file) {
  // Should a name be planted again between the unlink and the create, it gives way once more;
  // a few rounds are enough for anything but someone racing on purpose.
  for (int round = 0; round < 4; ++round) {
    int created = CreateNewFile(path, file, 0600);
    if (created != EEXIST) {
      // The umask may take bits away, never add them: 0600 exactly, also under a umask of 0777.
      if (created == 0 && fchmod(file.fd(), 0600) != 0) {
        int error = errno;
        file.Close();
        unlink(path.c_str());
        return error;
      }
      return created;
    }
    struct stat st;
    bool exists = false;
    if (int error = OwnFilePlace(path, st, exists); error != 0) return error;
    if (exists && unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  }
  return EEXIST;
}

int CreateOwnFileOver(const std::string& path, HostFile& file) {
  // An O_TMPFILE file has no name until it takes path's, so a kill leaves nothing behind under
  // another name for a later run to search; where one cannot be made or linked, a private name.
  const std::size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  if (CreateUnnamedFile(directory, file) == 0) {
    if (fchmod(file.fd(), 0600) == 0 && LinkUnnamedFile(file, path) == 0) return 0;
    file.Close();
  }
  // What may not give way (a directory, a FIFO, a file no one may write, all someone else's
  // doing since the run's start) stays: it was what refused the link, and the rename would
  // replace it.
  struct stat st;
  bool exists = false;
  if (int refused = OwnFilePlace(path, st, exists); refused != 0) return refused;
  std::string private_name = path;
  if (int error = CreateUniqueFileAt(AT_FDCWD, private_name, file); error != 0) return error;
  int error = 0;
  // The umask may take bits away, never add them: 0600 exactly, also under a umask of 0777.
  if (fchmod(file.fd(), 0600) != 0) error = errno;
  // A name only is replaced: a file there is never written into, a link never followed.
  if (error == 0 && renameat(AT_FDCWD, private_name.c_str(), AT_FDCWD, path.c_str()) != 0)
    error = errno;
  if (error != 0) {
    file.Close();
    unlink(private_name.c_str());
  }
  return error;
}

int CreateScratchSpace(HostFile& file) {
  int error = 0;
  for (const char* directory : {".", P_tmpdir}) {
    int fd = open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      file.Adopt(fd);
      return 0;
    }
    error = errno;
  }
  return error;
}

int CreateUnnamedFile(const std::string& directory, HostFile& file) {
  int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno;
  file.Adopt(fd);
  return 0;
}

int CreateUnnamedFileAt(int dir_fd, HostFile& file) {
  int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return errno;
  file.Adopt(fd);
  return 0;
}

int LinkUnnamedFile(const HostFile& file, const std::string& path) {
  if (!use_hard_links) return EPERM;
  if (!file.is_open()) return EBADF;
  // The descriptor's entry in /proc leads to the file itself; linking by the descriptor alone
  // (AT_EMPTY_PATH) would need a privilege.
  char own_entry[64];
  std::snprintf(own_entry, sizeof own_entry, "/proc/self/fd/%d", file.fd());
  auto link_once = [&] {
    return linkat(AT_FDCWD, own_entry, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  };
  int error = link_once();
  if (error != EEXIST) return error;
  struct stat st;
  bool exists = false;
  if (int refused = OwnFilePlace(path, st, exists); refused != 0) return refused;
  if (exists && unlink(path.c_str()) != 0 && errno != ENOENT) return errno;
  return link_once();
}

int LinkUnnamedFileAt(const HostFile& file, int dir_fd, const std::string& name) {
  if (!use_hard_links) return EPERM;
  if (!file.is_open()) return EBADF;
  char own_entry[64];
  std::snprintf(own_entry, sizeof own_entry, "/proc/self/fd/%d", file.fd());
  return linkat(AT_FDCWD, own_entry, dir_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

int CreateNewFile(const std::string& path, HostFile& file, std::uint32_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                static_cast<mode_t>(mode));
  if (fd < 0) return errno;
  file.Adopt(fd);
  return 0;
}

bool OwnedByThisUser(const FileInfo& info) { return info.owner == geteuid(); }

int OpenToHold(const std::string& path, HostFile& file) {
  return OpenToHoldAt(AT_FDCWD, path, file);
}

int OpenToHoldAt(int dir_fd, const std::string& name, HostFile& file) {
  int fd = openat(dir_fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  file.Adopt(fd);
  return 0;
}

int StatPath(const std::string& path, FileInfo& info, bool follow_links) {
  return StatAt(AT_FDCWD, path, info, follow_links);
}

int StatAt(int dir_fd, const std::string& name, FileInfo& info, bool follow_links) {
  struct stat st;
  if (fstatat(dir_fd, name.c_str(), &st, follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) return errno;
  FillInfo(st, info);
  return 0;
}

bool ExchangeUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to);
}

int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (use_rename_flags) {
    if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (!ExchangeUnsupported(errno)) return errno;
  }
  // A hard link cannot be made over an existing name, so link-then-unlink never replaces.
  int linked = MakeHardLinkAt(from_dir, from, to_dir, to);
  if (linked == 0) {
    if (unlinkat(from_dir, from.c_str(), 0) == 0) return 0;
    int error = errno;
    unlinkat(to_dir, to.c_str(), 0);
    return error;
  }
  if (!HardLinksUnavailable(linked)) return linked;
  struct stat st;
  if (fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return errno;
  return 0;
}

int ExchangeNamesAt(int a_dir, const std::string& a, int b_dir, const std::string& b) {
  if (!use_rename_flags) return EINVAL;
  if (renameat2(a_dir, a.c_str(), b_dir, b.c_str(), RENAME_EXCHANGE) != 0) return errno;
  return 0;
}

int RenameReplacingAt(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (renameat(from_dir, from.c_str(), to_dir, to.c_str()) != 0) return errno;
  return 0;
}

int MakeHardLinkAt(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (!use_hard_links) return EPERM;
  if (linkat(from_dir, from.c_str(), to_dir, to.c_str(), 0) != 0) return errno;
  return 0;
}

int DeletePath(const std::string& path) { return DeleteAt(AT_FDCWD, path); }

int DeleteAt(int dir_fd, const std::string& name) {
  if (unlinkat(dir_fd, name.c_str(), 0) != 0) return errno;
  return 0;
}

int CreateNewFileAt(int dir_fd, const std::string& name, HostFile& file, std::uint32_t mode) {
  int fd =
      openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
             static_cast<mode_t>(mode));
  if (fd < 0) return errno;
  file.Adopt(fd);
  return 0;
}

int CreateUniqueFileAt(int dir_fd, std::string& name, HostFile& file) {
  // Tried under a few names made from the process and a counter: mkostemp knows no directory
  // descriptor.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = name + "." + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int error = CreateNewFileAt(dir_fd, candidate, file, 0600);
    if (error == EEXIST) continue;
    if (error == 0) name = std::move(candidate);
    return error;
  }
  return EEXIST;
}

int HoldAgainstWriters(const HostFile& file) {
  // For the moment it is held, a writer's open raises the lease's signal.
  InstallLeaseSignals();
  // A read lease is refused while any process has the file open for writing; it is given back
  // at once, since holding it would make the next writer wait.
  if (fcntl(file.fd(), F_SETLEASE, F_RDLCK) != 0) {
    return errno == EAGAIN || errno == EBUSY ? ETXTBSY : 0;
  }
  (void)fcntl(file.fd(), F_SETLEASE, F_UNLCK);
  return 0;
}

int CopyOwnerAndMode(const FileInfo& model, const HostFile& file, FileInfo* given) {
  FileInfo now;
  if (int error = file.Stat(now); error != 0) return error;
  if (now.owner != model.owner || now.group != model.group) {
    // Only a privileged user may give a file away; an owner may still choose among its groups.
    if (fchown(file.fd(), model.owner, model.group) != 0) {
      (void)fchown(file.fd(), static_cast<uid_t>(-1), model.group);
    }
    if (int error = file.Stat(now); error != 0) return error;
  }
  mode_t mode = model.mode & 07777;
  if (now.owner != model.owner) mode &= ~static_cast<mode_t>(S_ISUID);
  if (now.group != model.group) mode &= ~static_cast<mode_t>(S_ISGID);
  if (fchmod(file.fd(), mode) != 0) return errno;
  if (given != nullptr) *given = now;
  return 0;
}

void UseRenameFlags(bool use) { use_rename_flags = use; }
void UseHardLinks(bool use) { use_hard_links = use; }

}  // namespace platform
