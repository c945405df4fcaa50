// Byte files over host file descriptors, and the host's operations on files by name. Paths here
// are host paths (see dos_path.h for the translation). Every failure comes back as an errno
// value, 0 being success, so that the run can tell the user why a file was passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace platform {

struct FileInfo {
  FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;
  // The last change of content or attributes; no program can set it back, as it can the mtime.
  std::int64_t ctime_seconds = 0;
  std::int64_t ctime_nanoseconds = 0;
  std::uint32_t mode = 0;  // file type and permission bits, as st_mode
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint64_t links = 0;

  bool IsRegular() const;
  bool IsDirectory() const;
  bool IsLink() const;
};

// True when now is the same file as then, of the same size and modification time, and with
// compare_ctime of the same change time too (which no program can set back): nothing has
// happened to it in between.
bool SameFileState(const FileInfo& now, const FileInfo& then, bool compare_ctime = true);

// One open file. Reads go straight into the caller's buffer; writes are gathered in a buffer of
// the file's own and go out when it is full, on Flush, Sync and Close. The first write failure
// is kept: later writes are dropped and Flush, Sync and Close report it.
class HostFile {
 public:
  HostFile() = default;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  HostFile(HostFile&& other) noexcept;
  HostFile& operator=(HostFile&& other) noexcept;
  // Closes without writing what is still buffered: a file that matters is closed with Close.
  ~HostFile();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The first write failure, 0 when there was none.
  int error() const { return error_; }

  // Reads up to size bytes; got is 0 at the end of the file.
  int Read(char* buffer, std::size_t size, std::size_t& got);
  // Back to the start of the file, for another read through it.
  int Rewind();
  // The same from offset, leaving the file's position where it is.
  int ReadAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);

  void Write(std::string_view bytes);
  int Flush();
  // Flush, and the write buffer given back until the next write: a file handed on to be
  // flushed and closed elsewhere needs no buffer meanwhile.
  int FlushAndFreeBuffer();
  // Flush, then the file's data to the disk.
  int Sync();
  // Flush, and let the disk start taking what was written without waiting for it, so that a
  // later Sync of a large file has less left to wait for.
  void StartWriteBack();
  // Flush and close; the file is closed whatever the outcome.
  int Close();

  int Stat(FileInfo& info) const;

  // Takes over an open descriptor (after open(2)); the previous one is closed as by the destructor.
  void Adopt(int fd);

 private:
  void Discard();

  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char[]> out_;
  std::size_t out_used_ = 0;
  std::int64_t written_back_ = 0;  // where StartWriteBack has asked the disk to take it from
};

// Writes all of bytes to the descriptor, going on after a write cut short by a signal or by
// the host taking only part: 0, or the errno of the write that failed.
int WriteAll(int fd, const char* bytes, std::size_t size);

// Opens a regular file for reading. Anything else is refused without waiting on it (a FIFO
// would block): EISDIR for a directory, EINVAL for the other kinds; with follow_links false,
// ELOOP for a symbolic link.
int OpenForReading(const std::string& path, HostFile& file, bool follow_links = true);
// The same, also telling what the open file is.
int OpenForReading(const std::string& path, HostFile& file, FileInfo& info,
                   bool follow_links = true);
// The same for the entry name in the directory open at dir_fd.
int OpenForReadingAt(int dir_fd, const std::string& name, HostFile& file, FileInfo& info,
                     bool follow_links = true);

// True when the file named name in dir_fd (AT_FDCWD for a path) with the given st_mode is
// read-only as DOS saw it: no write permission bit at all, which holds for root too, or not
// writable by this user.
bool IsReadOnly(int dir_fd, const char* name, std::uint32_t mode);

// Creates one of the program's own files (the temporary file, the report) empty and new, open
// for writing, mode 0600 whatever the umask: it quotes and holds the text of files that may be
// private. It is always a fresh file of this process's own making (O_CREAT|O_EXCL, never
// through a link), so nobody else holds it open. What stands at path already gives way, only
// its name: a symbolic link (its target stays untouched) or a writable regular file (another
// name or an open handle keeps its content, and nothing is written into it); a directory
// (EISDIR), anything else (EINVAL) and a read-only file (EACCES) stay. The run clears the own
// names at its start, so that what gives way here is only its own leftover.
int CreateOwnFile(const std::string& path, HostFile& file);

// The same, made as an O_TMPFILE file linked under path (else new and exclusive under a private
// name of its own beside path and renamed over path): what stands there (an earlier file the run
// found to be the user's own) is replaced as a name only, never written into, and a symbolic link
// planted there meanwhile is replaced, not followed; a directory (EISDIR), anything else but a
// regular file (EINVAL) and a read-only file (EACCES) stay, as for CreateOwnFile. Nothing
// remains under the private name.
int CreateOwnFileOver(const std::string& path, HostFile& file);

// An O_TMPFILE file for the process's own use, open for reading and writing, readable by
// nobody else: in the current directory, else in the host's temporary directory.
int CreateScratchSpace(HostFile& file);

// Creates an O_TMPFILE file in the directory, mode 0600, open for writing, which the
// process alone reaches until LinkUnnamedFile names it; should the process end first, it simply
// vanishes. Where the host or its file system cannot make one: EOPNOTSUPP, EISDIR, EINVAL or the
// like.
int CreateUnnamedFile(const std::string& directory, HostFile& file);
// The same in the directory open as dir_fd.
int CreateUnnamedFileAt(int dir_fd, HostFile& file);
// Gives a file from CreateUnnamedFile the name path (links of its own are not followed), never
// replacing anything in one step: what stands at path already gives way as it would to
// CreateOwnFile (a symbolic link itself, never its target; a regular file, whose other names
// keep it) and the name is given once more; a directory (EISDIR), anything but a regular file
// (EINVAL) and a read-only file (EACCES) stay.
int LinkUnnamedFile(const HostFile& file, const std::string& path);
// The same, named name in the open directory dir_fd, where nothing stands yet: never replacing
// anything (EEXIST).
int LinkUnnamedFileAt(const HostFile& file, int dir_fd, const std::string& name);

// True when the file (as lstat saw it) belongs to the user the process acts for.
bool OwnedByThisUser(const FileInfo& info);

// Creates a file that must not exist yet (EEXIST otherwise), never through a link.
int CreateNewFile(const std::string& path, HostFile& file, std::uint32_t mode = 0600);

int StatPath(const std::string& path, FileInfo& info, bool follow_links = true);

// Holds on to what path names (a symbolic link itself, not followed) without opening it for
// reading or writing, so that unlinking its last name leaves freeing its blocks to the
// Close of file.
int OpenToHold(const std::string& path, HostFile& file);

// Renames without ever replacing what is at to (EEXIST). Where the file system lacks a
// no-replace rename, a hard link and an unlink do the same; where it lacks hard links too, a
// check right before a plain rename.
int RenameNoReplace(const std::string& from, const std::string& to);
// True for the errors with which a host says it has no atomic exchange or no-replace rename.
bool ExchangeUnsupported(int error);
// True for the errors with which a file system says it has no hard links.
bool HardLinksUnavailable(int error);
// Deletes a name that is not a directory (a symbolic link itself, not its target).
int DeletePath(const std::string& path);

// The same operations in the directory open at a descriptor (AT_FDCWD for the current one),
// for the name of an entry there: nothing on the way is looked up again by its path, and no
// path length limits them.
int StatAt(int dir_fd, const std::string& name, FileInfo& info, bool follow_links = true);
int OpenToHoldAt(int dir_fd, const std::string& name, HostFile& file);
int RenameNoReplaceAt(int from_dir, const std::string& from, int to_dir, const std::string& to);
// Exchanges the two names in one atomic step. EXDEV when they lie on different file systems;
// see ExchangeUnsupported for a host that cannot.
int ExchangeNamesAt(int a_dir, const std::string& a, int b_dir, const std::string& b);
int RenameReplacingAt(int from_dir, const std::string& from, int to_dir, const std::string& to);
int MakeHardLinkAt(int from_dir, const std::string& from, int to_dir, const std::string& to);
int DeleteAt(int dir_fd, const std::string& name);
int CreateNewFileAt(int dir_fd, const std::string& name, HostFile& file, std::uint32_t mode = 0600);
// Creates a new file (mode 0600) named name followed by "." and a few characters that make it
// unused; name becomes that name.
int CreateUniqueFileAt(int dir_fd, std::string& name, HostFile& file);

// ETXTBSY when another program has the open file (opened for reading) open for writing, as far
// as the host can tell (it cannot for a file of another owner, or on some file systems: 0).
int HoldAgainstWriters(const HostFile& file);

// Gives file the permission bits of model, and its owner and group where the user may set them.
// The set-user-ID and set-group-ID bits are kept only where the owner or group could be. With
// given, what file then has as its owner and group (and its identity).
int CopyOwnerAndMode(const FileInfo& model, const HostFile& file, FileInfo* given = nullptr);

// Tests only: with false, every operation behaves as on a host without renameat2 flags, so
// that the fallbacks can be exercised on any file system.
void UseRenameFlags(bool use);
// Tests only: with false, as on a file system without hard links.
void UseHardLinks(bool use);

}  // namespace platform
