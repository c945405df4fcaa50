#include "platform/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {
namespace {

constexpr std::size_t kPiece = 256 * 1024;

// A real-time signal carries which file it is for and is queued, never merged; where the queue
// is full the host sends SIGIO instead.
int LeaseSignal() { return SIGRTMIN + 3; }

// The host's own handling of the break is what matters: the lease's state is asked of the
// host, not of the signal.
void OnLeaseSignal(int) {}

// Opens name in dir_fd with flags, where it is still the regular file of identity.
int OpenRegular(int dir_fd, const std::string& name, int flags, const FileIdentity& identity,
                HostFile& file) {
  // O_NONBLOCK: a file another process holds a lease on is refused at once, not waited for.
  int fd = openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EWOULDBLOCK ? ETXTBSY : errno;
  file.Adopt(fd);
  FileInfo info;
  if (int error = file.Stat(info); error != 0) {
    file.Close();
    return error;
  }
  if (!info.IsRegular() || info.identity != identity) {
    file.Close();
    return info.IsRegular() ? EXDEV : EINVAL;
  }
  return 0;
}

int TakeLease(const HostFile& file, int type) {
  (void)fcntl(file.fd(), F_SETSIG, LeaseSignal());
  return fcntl(file.fd(), F_SETLEASE, type) == 0 ? 0 : errno;
}

}  // namespace

void InstallLeaseSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = OnLeaseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGIO, &action, nullptr);
    sigaction(LeaseSignal(), &action, nullptr);
  });
}

InPlaceWrite::~InPlaceWrite() { Close(); }

int InPlaceWrite::Open(int dir_fd, const std::string& name, const FileIdentity& identity) {
  InstallLeaseSignals();
  Close();
  if (int error = OpenRegular(dir_fd, name, O_RDWR, identity, file_); error != 0) return error;
  if (int error = Measure(); error != 0) return error;
  int refused = TakeLease(file_, F_WRLCK);
  if (refused == 0) {
    leased_ = true;
    return 0;
  }
  // No lease for this user or on this file system: the write is checked after it.
  if (refused != EAGAIN) return 0;
  // Someone else has it open. A read lease, on a descriptor that only reads, is refused while
  // anybody has it open for writing.
  file_.Close();
  HostFile probe;
  if (int error = OpenRegular(dir_fd, name, O_RDONLY, identity, probe); error != 0) return error;
  refused = TakeLease(probe, F_RDLCK);
  if (refused == 0) (void)fcntl(probe.fd(), F_SETLEASE, F_UNLCK);
  probe.Close();
  if (refused == EAGAIN) return ETXTBSY;
  if (int error = OpenRegular(dir_fd, name, O_RDWR, identity, file_); error != 0) return error;
  return Measure();
}

int InPlaceWrite::Measure() {
  FileInfo info;
  if (int error = file_.Stat(info); error != 0) return error;
  reach_ = info.size;
  return 0;
}

bool InPlaceWrite::WriterCame() const {
  // While a break is under way the host gives the type the lease is to become: none for a
  // writer (or once the host has taken the lease back), a read lease for a reader, who waits.
  int lease = fcntl(file_.fd(), F_GETLEASE);
  return lease != F_WRLCK && lease != F_RDLCK;
}

int InPlaceWrite::Overwrite(HostFile& source, std::uint64_t size, bool stop_for_writers) {
  auto piece = std::make_unique<char[]>(kPiece);
  if (lseek(file_.fd(), 0, SEEK_SET) != 0) return errno;
  std::uint64_t offset = 0;
  while (offset < size) {
    if (stop_for_writers && leased_ && WriterCame()) return ETXTBSY;
    std::size_t got = 0;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - offset));
    if (int error = source.ReadAt(offset, piece.get(), want, got); error != 0) return error;
    if (got == 0) return EIO;  // shorter than it was written
    if (int error = WriteAll(file_.fd(), piece.get(), got); error != 0) return error;
    offset += got;
  }
  FileInfo now;
  if (int error = file_.Stat(now); error != 0) return error;
  // Longer than anything written here: another program appended meanwhile. What it wrote
  // stays at the end, after the text written last.
  std::uint64_t end = size;
  reach_ = std::max(reach_, size);
  if (now.size > reach_) {
    if (stop_for_writers) return ETXTBSY;
    if (int error = MoveTail(reach_, now.size, size); error != 0) return error;
    end = size + (now.size - reach_);
    reach_ = end;
  }
  if (ftruncate(file_.fd(), static_cast<off_t>(end)) != 0) return errno;
  if (fsync(file_.fd()) != 0) return errno;
  if (int error = file_.Stat(written_); error != 0) return error;
  return stop_for_writers && leased_ && WriterCame() ? ETXTBSY : 0;
}

int InPlaceWrite::MoveTail(std::uint64_t from, std::uint64_t to, std::uint64_t at) {
  auto piece = std::make_unique<char[]>(kPiece);
  // Forwards is safe where the tail moves towards the start, backwards where it moves on.
  const std::uint64_t length = to - from;
  for (std::uint64_t done = 0; done < length;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - done));
    std::uint64_t offset = at <= from ? done : length - done - want;
    std::size_t got = 0;
    if (int error = file_.ReadAt(from + offset, piece.get(), want, got); error != 0) return error;
    if (got != want) return EIO;
    if (pwrite(file_.fd(), piece.get(), got, static_cast<off_t>(at + offset)) !=
        static_cast<ssize_t>(got))
      return errno != 0 ? errno : EIO;
    done += got;
  }
  return 0;
}

int InPlaceWrite::Confirm(HostFile& source, std::uint64_t size) {
  if (leased_) return WriterCame() ? ETXTBSY : 0;
  FileInfo now;
  if (int error = file_.Stat(now); error != 0) return error;
  if (!SameFileState(now, written_) || now.size != size) return ETXTBSY;
  auto ours = std::make_unique<char[]>(kPiece);
  auto theirs = std::make_unique<char[]>(kPiece);
  for (std::uint64_t offset = 0; offset < size;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - offset));
    std::size_t got = 0;
    std::size_t there = 0;
    if (int error = source.ReadAt(offset, ours.get(), want, got); error != 0) return error;
    if (int error = file_.ReadAt(offset, theirs.get(), got, there); error != 0) return error;
    if (got == 0 || there != got || std::memcmp(ours.get(), theirs.get(), got) != 0) return ETXTBSY;
    offset += got;
  }
  if (int error = file_.Stat(now); error != 0) return error;
  return SameFileState(now, written_) ? 0 : ETXTBSY;
}

int InPlaceWrite::Close() {
  if (!file_.is_open()) return 0;
  if (leased_) (void)fcntl(file_.fd(), F_SETLEASE, F_UNLCK);
  leased_ = false;
  return file_.Close();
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

bool MayRenameIn(const DirHandle& directory, std::uint32_t owner) {
  if (!directory.MayWriteIn()) return false;
  std::uint32_t mode = directory.mode();
  std::uint32_t directory_owner = directory.owner();
  if (directory.fd() == AT_FDCWD) {
    struct stat st;
    if (fstatat(AT_FDCWD, ".", &st, 0) != 0) return false;
    mode = st.st_mode;
    directory_owner = st.st_uid;
  }
  // In a sticky directory only the file's owner, the directory's and the superuser may.
  static const uid_t me = geteuid();
  return (mode & S_ISVTX) == 0 || me == 0 || me == owner || me == directory_owner;
}

}  // namespace platform
