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

// Opens name in dir_fd with flags, never through a link.
int OpenEntry(int dir_fd, const std::string& name, int flags, HostFile& file) {
  // O_NONBLOCK: a file another process holds a lease on is refused at once, not waited for.
  int fd = openat(dir_fd, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EWOULDBLOCK ? ETXTBSY : errno;
  file.Adopt(fd);
  return 0;
}

// Writes all of bytes at offset.
int WriteAllAt(int fd, const char* bytes, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t written = pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    size -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

int SetAppending(int fd, bool appending) {
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return errno;
  flags = appending ? flags | O_APPEND : flags & ~O_APPEND;
  return fcntl(fd, F_SETFL, flags) == 0 ? 0 : errno;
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
  if (int error = OpenEntry(dir_fd, name, O_RDWR, file_); error != 0) return error;
  int refused = TakeLease(file_, F_WRLCK);
  leased_ = refused == 0;
  // Otherwise, unless someone else has it open, there is no lease for this user or on this file
  // system: the write is checked after it.
  if (refused == EAGAIN) {
    // A read lease, on a descriptor that only reads, is refused while anybody has it open for
    // writing.
    file_.Close();
    HostFile probe;
    if (int error = OpenEntry(dir_fd, name, O_RDONLY, probe); error != 0) return error;
    refused = TakeLease(probe, F_RDLCK);
    if (refused == 0) (void)fcntl(probe.fd(), F_SETLEASE, F_UNLCK);
    probe.Close();
    if (refused == EAGAIN) return ETXTBSY;
    if (int error = OpenEntry(dir_fd, name, O_RDWR, file_); error != 0) return error;
  }
  // Asked once the lease is held: from then on nobody else can change it.
  int error = file_.Stat(opened_);
  if (error == 0 && (!opened_.IsRegular() || opened_.identity != identity))
    error = opened_.IsRegular() ? EXDEV : EINVAL;
  if (error != 0) {
    Close();
    return error;
  }
  reach_ = opened_.size;
  theirs_.clear();
  return 0;
}

bool InPlaceWrite::WriterCame() const {
  // While a break is under way the host gives the type the lease is to become: none for a
  // writer (or once the host has taken the lease back), a read lease for a reader, who waits.
  int lease = fcntl(file_.fd(), F_GETLEASE);
  return lease != F_WRLCK && lease != F_RDLCK;
}

int InPlaceWrite::Overwrite(HostFile& source, std::uint64_t size, bool stop_for_writers) {
  // Up to where the file's own bytes end the text goes where it belongs; past that it is
  // appended.
  const std::uint64_t placed = std::min(size, theirs_.empty() ? reach_ : theirs_.front().from);
  bool appended = false;
  int error = WriteText(source, size, placed, stop_for_writers, appended);
  // The moves that may follow write where they belong.
  if (appended) {
    if (int reset = SetAppending(file_.fd(), false); error == 0) error = reset;
  }
  if (error == 0) error = Settle(source, size, placed, stop_for_writers);
  if (error != 0) return error;
  if (fsync(file_.fd()) != 0) return errno;
  return file_.Stat(written_);
}

int InPlaceWrite::WriteText(HostFile& source, std::uint64_t size, std::uint64_t placed,
                            bool stop_for_writers, bool& appended) {
  auto piece = std::make_unique<char[]>(kPiece);
  if (lseek(file_.fd(), 0, SEEK_SET) != 0) return errno;
  for (std::uint64_t offset = 0; offset < size;) {
    if (stop_for_writers && leased_ && WriterCame()) return ETXTBSY;
    const std::uint64_t until = offset < placed ? placed : size;
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, until - offset));
    std::size_t got = 0;
    if (int error = source.ReadAt(offset, piece.get(), want, got); error != 0) return error;
    if (got == 0) return EIO;  // shorter than it was written
    if (offset < placed) {
      if (int error = WriteAll(file_.fd(), piece.get(), got); error != 0) return error;
    } else {
      if (!appended) {
        if (int error = SetAppending(file_.fd(), true); error != 0) return error;
        appended = true;
      }
      if (int error = Append(piece.get(), got); error != 0) return error;
      if (stop_for_writers && !theirs_.empty()) return ETXTBSY;
    }
    offset += got;
  }
  return 0;
}

int InPlaceWrite::Append(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = write(file_.fd(), bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    // An appending write leaves the position right after what it wrote.
    off_t end = lseek(file_.fd(), 0, SEEK_CUR);
    if (end < 0) return errno;
    const std::uint64_t start =
        static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(written);
    // Before the last piece's end: another program cut the file.
    if (start < reach_) return ETXTBSY;
    if (start > reach_) theirs_.push_back({reach_, start});
    reach_ = static_cast<std::uint64_t>(end);
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
  return 0;
}

int InPlaceWrite::Settle(HostFile& source, std::uint64_t size, std::uint64_t placed,
                         bool stop_for_writers) {
  // Another program's bytes among the pieces go right after the text, in their order: on
  // towards the end, last first, where pieces of this text came before them; back towards the
  // start, first first, where what stands before them is left over from a longer text.
  std::uint64_t at = size;
  if (!theirs_.empty()) {
    if (stop_for_writers) return ETXTBSY;
    std::vector<std::uint64_t> target;
    for (const Span& span : theirs_) {
      target.push_back(at);
      at += span.to - span.from;
    }
    const bool onwards = target.front() > theirs_.front().from;
    for (std::size_t n = 0; n < theirs_.size(); ++n) {
      const std::size_t i = onwards ? theirs_.size() - 1 - n : n;
      if (int error = MoveBytes(theirs_[i].from, theirs_[i].to, target[i]); error != 0)
        return error;
    }
    // The text's pieces past the first of them are written again where they belong.
    auto piece = std::make_unique<char[]>(kPiece);
    for (std::uint64_t offset = placed; offset < size;) {
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - offset));
      std::size_t got = 0;
      if (int error = source.ReadAt(offset, piece.get(), want, got); error != 0) return error;
      if (got == 0) return EIO;
      if (int error = WriteAllAt(file_.fd(), piece.get(), got, offset); error != 0) return error;
      offset += got;
    }
    theirs_.clear();
  }
  // What another program appended past everything written here follows them. A file that
  // keeps growing while its end is moved is looked at again until it stands still.
  std::uint64_t from = reach_;
  while (true) {
    FileInfo now;
    if (int error = file_.Stat(now); error != 0) return error;
    if (now.size <= from) break;
    if (stop_for_writers) return ETXTBSY;
    if (at == from) {
      at = now.size;  // already where it belongs, and so is whatever comes later
      break;
    }
    if (int error = MoveBytes(from, now.size, at); error != 0) return error;
    at += now.size - from;
    from = now.size;
  }
  if (at < from && ftruncate(file_.fd(), static_cast<off_t>(at)) != 0) return errno;
  reach_ = size;
  return 0;
}

int InPlaceWrite::MoveBytes(std::uint64_t from, std::uint64_t to, std::uint64_t at) {
  if (from == at) return 0;
  auto piece = std::make_unique<char[]>(kPiece);
  // Forwards is safe where the bytes move towards the start, backwards where they move on.
  const std::uint64_t length = to - from;
  for (std::uint64_t done = 0; done < length;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length - done));
    std::uint64_t offset = at <= from ? done : length - done - want;
    std::size_t got = 0;
    if (int error = file_.ReadAt(from + offset, piece.get(), want, got); error != 0) return error;
    if (got != want) return EIO;
    if (int error = WriteAllAt(file_.fd(), piece.get(), got, at + offset); error != 0) return error;
    done += got;
  }
  return 0;
}

int InPlaceWrite::Confirm(HostFile& source, std::uint64_t size) {
  if (leased_) return WriterCame() ? ETXTBSY : 0;
  FileInfo now;
  if (int error = file_.Stat(now); error != 0) return error;
  if (!SameFileState(now, written_) || now.size != size) return ETXTBSY;
  if (int error = Compare(source, size); error != 0) return error;
  if (int error = file_.Stat(now); error != 0) return error;
  return SameFileState(now, written_) ? 0 : ETXTBSY;
}

bool InPlaceWrite::BeginsWith(HostFile& source, std::uint64_t size) {
  FileInfo now;
  return file_.Stat(now) == 0 && now.size >= size && Compare(source, size) == 0;
}

int InPlaceWrite::Compare(HostFile& source, std::uint64_t size) {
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
  return 0;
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
