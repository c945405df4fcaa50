// The DOS-style directory search over the host. A search reads its directory's whole listing
// when it starts and returns the entries that match its pattern in byte order of their names,
// so that the order is the same on every run and entries created or renamed during the scan
// are not returned; an entry that has vanished by the time its turn comes is skipped. Each
// entry carries a DOS attribute byte made from the host's file (links followed), its size, its
// name as the host stores it and the identity of the file it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_handle.h"
#include "platform/file_identity.h"

namespace platform {

inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// DOS error codes as a search status.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosNotEnoughMemory = 8;
inline constexpr int kDosNoMoreFiles = 18;
inline constexpr int kDosGeneralFailure = 31;

// The DOS error code nearest to a host errno value.
int DosErrorFromErrno(int error);

// Find-first's attribute rule: ordinary and read-only entries always; hidden, system and
// directory entries only when the mask holds each of their bits.
bool AttributesAllowed(std::uint8_t attributes, std::uint8_t mask);

// Find-first's wildcard match of a name against the name part of a pattern. Both sides are
// compared with a-z raised to A-Z and taken apart at their last "."; "*" matches any run of
// characters, "?" one character or, at the end of a part, none; "*.*" matches every name, and
// a pattern without a "." only names without one.
bool DosWildMatch(std::string_view pattern, std::string_view name);

// True when the text holds "*" or "?".
bool HasWildcards(std::string_view text);

struct DirEntry {
  std::string name;  // as the host stores it
  std::uint8_t attributes = 0;
  std::uint64_t size = 0;  // 0 for anything but a regular file
  FileIdentity identity;   // of the file the name leads to (the link itself when dangling)
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;
  // The name is a symbolic link, followed for all of the above (a dangling one is not).
  bool link = false;
  // False for a regular file or a directory that a search deferring them has not looked at:
  // only its name, the hidden bit and the directory bit are known (see LookAtEntry).
  bool examined = true;
};

// An entry as the listing of its directory gave it.
struct ListedName {
  std::string name;
  // What the listing says it is, without looking at it.
  bool regular = false;
  bool directory = false;
};

// A regular file's entry as its listing gives it, not looked at: the name and the hidden bit.
DirEntry UnexaminedEntry(std::string name);

// Looks at the entry at path (relative to dir_fd, AT_FDCWD for the current directory) as a
// search does: false when it is gone or the mask does not allow it; otherwise entry holds its
// attributes, size, identity and time, and path as its name. An entry that is there but cannot
// be looked at (a directory without search permission) is false too, with its errno in error.
bool LookAtEntry(int dir_fd, const std::string& path, std::uint8_t mask, DirEntry& entry,
                 int* error = nullptr);

// One search with its own position: searches with different records do not disturb each other.
class DirSearch {
 public:
  DirSearch() = default;
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;
  DirSearch(DirSearch&& other) noexcept;
  DirSearch& operator=(DirSearch&& other) noexcept;
  ~DirSearch();

  // Starts a search for a DOS pattern: a directory part (resolved as dos_path.h says) and a
  // name part that may hold wildcards; a name part without any finds the one entry that the
  // name stands for. Status 0 when an entry was found (see entry()), else a DOS error code.
  int First(std::string_view dos_pattern, std::uint8_t mask);

  // For the searches started after it: entries the listing gives as regular files are returned
  // without looking at them (examined false), for a caller that may know them already.
  void DeferRegularFiles(bool defer) { defer_regular_files_ = defer; }
  // The same for entries the listing gives as directories (the directory bit set).
  void DeferDirectories(bool defer) { defer_directories_ = defer; }

  // The same in a directory given by its host path, taken as it is; name_pattern as above.
  int FirstIn(const std::string& host_directory, std::string_view name_pattern, std::uint8_t mask);
  // The same in a directory already open, listed through its own handle, which the search
  // holds on to; name_pattern as above.
  int FirstInOpen(const SharedDir& directory, std::string_view name_pattern, std::uint8_t mask);
  // The next entry; status 0 while one is found, kDosNoMoreFiles at the end.
  int Next();
  // Ends the search early and gives back its directory.
  void Close();

  int status() const { return status_; }
  // The host errno behind a status other than 0 and kDosNoMoreFiles; 0 otherwise.
  int host_error() const { return host_error_; }
  // The first errno with which an entry that was listed could not be looked at (0 when none):
  // the search went on past it, but the user must hear of it.
  int entry_error() const { return entry_error_; }
  const DirEntry& entry() const { return entry_; }
  // The same, for a caller that takes the entry's name.
  DirEntry& entry() { return entry_; }
  // The open directory of a search under way, and its identity.
  int directory_fd() const { return dir_ != nullptr ? dir_->fd() : -1; }
  // The same, for files that go on through the run after the search has moved on.
  const SharedDir& handle() const { return dir_; }
  const FileIdentity& directory() const { return directory_; }

 private:
  int Start(int base_fd, const std::string& host_directory, std::string_view name_pattern,
            std::uint8_t mask);
  int List(std::string_view name_pattern);
  int Fail(int host_error);
  bool LookAt(const std::string& name);

  bool defer_regular_files_ = false;
  bool defer_directories_ = false;
  SharedDir dir_;
  FileIdentity directory_;
  std::uint8_t mask_ = 0;
  std::vector<ListedName> names_;
  std::size_t next_ = 0;
  int status_ = kDosNoMoreFiles;
  int host_error_ = 0;
  int entry_error_ = 0;
  DirEntry entry_;
};

}  // namespace platform
