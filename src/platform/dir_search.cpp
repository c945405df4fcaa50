/*
 * Runs a DOS find-first/find-next search on host directories. First, FirstIn and FirstInOpen
 * differ only in how they reach the directory; all end in List, which collects the matching names
 * in one go, sorts them and calls Next for the first result. Next then walks that list and
 * examines each entry through LookAtEntry, unless the listing already gave its type and the caller
 * chose to defer such entries. Reaching the end or failing to open or read the directory goes
 * through Close, which drops the directory and the names but leaves the error fields readable.
 */
#include "platform/dir_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/dos_path.h"
#include "platform/host_file.h"

namespace platform {
namespace {

// Bytes outside a-z are compared as they are, whatever the locale.
char UpperAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

// One part (name or extension) against its pattern part, backtracking to the last "*" only.
bool MatchPart(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      // The star first takes no characters; star_text remembers where its run begins so that it
      // can be lengthened later.
      star_text = t;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lengthens the last star's run by one character and tries again from there. With "a*bc"
      // against "abbc", the star first takes nothing, "b" matches and "c" fails on the second "b";
      // the star then takes the first "b" and the rest matches.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  // What is left of the pattern may match nothing: runs of "*" and, as DOS pads, of "?".
  while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
  return p == pattern.size();
}

// "a.tar.gz" gives "a.tar" and "gz"; ".profile" gives an empty name and "profile". A name without
// a dot has an empty extension, which a "*" extension also matches, so "*.*" finds "README".
std::pair<std::string_view, std::string_view> SplitAtLastDot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

bool IsAsciiLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

}  // namespace

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EACCES:
    case EPERM:
      return kDosAccessDenied;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOMEM:
      return kDosNotEnoughMemory;
    default:
      return kDosGeneralFailure;
  }
}

bool AttributesAllowed(std::uint8_t attributes, std::uint8_t mask) {
  // A hidden directory (12h) under mask 10h leaves 02h and is refused; under mask 12h nothing is
  // left and it passes. The read-only bit is not in kAskedFor, so it can never keep an entry out.
  constexpr std::uint8_t kAskedFor = kAttrHidden | kAttrSystem | kAttrDirectory;
  return (attributes & kAskedFor & ~mask) == 0;
}

bool DosWildMatch(std::string_view pattern, std::string_view name) {
  auto [pattern_name, pattern_extension] = SplitAtLastDot(pattern);
  auto [name_name, name_extension] = SplitAtLastDot(name);
  return MatchPart(pattern_name, name_name) && MatchPart(pattern_extension, name_extension);
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

// The source is left as a finished search: no directory, no names, and a status of
// kDosNoMoreFiles, which its Next would return again.
DirSearch::DirSearch(DirSearch&& other) noexcept
    : defer_regular_files_(other.defer_regular_files_),
      defer_directories_(other.defer_directories_),
      dir_(std::move(other.dir_)),
      directory_(other.directory_),
      mask_(other.mask_),
      names_(std::move(other.names_)),
      next_(std::exchange(other.next_, 0)),
      status_(std::exchange(other.status_, kDosNoMoreFiles)),
      host_error_(std::exchange(other.host_error_, 0)),
      entry_error_(std::exchange(other.entry_error_, 0)),
      entry_(std::move(other.entry_)) {}

DirSearch& DirSearch::operator=(DirSearch&& other) noexcept {
  // Without this check, assigning a search to itself would close it and lose its listing.
  if (this != &other) {
    Close();
    defer_regular_files_ = other.defer_regular_files_;
    defer_directories_ = other.defer_directories_;
    dir_ = std::move(other.dir_);
    directory_ = other.directory_;
    mask_ = other.mask_;
    names_ = std::move(other.names_);
    next_ = std::exchange(other.next_, 0);
    status_ = std::exchange(other.status_, kDosNoMoreFiles);
    host_error_ = std::exchange(other.host_error_, 0);
    entry_error_ = std::exchange(other.entry_error_, 0);
    entry_ = std::move(other.entry_);
  }
  return *this;
}

DirSearch::~DirSearch() { Close(); }

// Keeps entry_, entry_error_ and host_error_, so a caller can still read them after the search has
// ended. The swap gives the list's memory back, which clear() need not do. The descriptor itself
// closes only when no one else shares the handle.
void DirSearch::Close() {
  dir_.reset();
  std::vector<ListedName>().swap(names_);
  next_ = 0;
  status_ = kDosNoMoreFiles;
}

int DirSearch::Fail(int host_error) {
  // Close sets the status to kDosNoMoreFiles, so the real error must be stored after it.
  Close();
  host_error_ = host_error;
  status_ = DosErrorFromErrno(host_error);
  return status_;
}

int DirSearch::First(std::string_view dos_pattern, std::uint8_t mask) {
  Close();
  host_error_ = 0;
  mask_ = mask;

  // "C:\DIR\*.TXT" splits into "C:\DIR\" and "*.TXT". With no separator, "C:*.TXT" splits after
  // the colon, and plain "*.TXT" has no directory part and searches ".".
  std::size_t name_start = dos_pattern.find_last_of("\\/");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  if (name_start == 0 && dos_pattern.size() >= 2 && IsAsciiLetter(dos_pattern[0]) &&
      dos_pattern[1] == ':') {
    name_start = 2;
  }
  std::string_view directory = dos_pattern.substr(0, name_start);
  std::string_view name = dos_pattern.substr(name_start);

  return FirstIn(directory.empty() ? std::string(".") : ResolveHostPath(directory), name, mask);
}

int DirSearch::FirstIn(const std::string& host_directory, std::string_view name,
                       std::uint8_t mask) {
  return Start(AT_FDCWD, host_directory, name, mask);
}

int DirSearch::Start(int base_fd, const std::string& host_directory, std::string_view name,
                     std::uint8_t mask) {
  Close();
  host_error_ = 0;
  mask_ = mask;
  if (int error = OpenDirectoryAt(base_fd, host_directory, dir_); error != 0) return Fail(error);
  return List(name);
}

// The read position belongs to the shared descriptor, but List reads everything before it returns,
// so searches that take turns on one handle do not disturb each other.
int DirSearch::FirstInOpen(const SharedDir& directory, std::string_view name, std::uint8_t mask) {
  Close();
  host_error_ = 0;
  mask_ = mask;
  dir_ = directory;
  // Every scan of a directory shares its handle: each reads the listing from its start.
  if (dir_->MarkListed() && lseek(dir_->fd(), 0, SEEK_SET) != 0) return Fail(errno);
  return List(name);
}

int DirSearch::List(std::string_view name) {
  directory_ = dir_->identity();
  entry_error_ = 0;

  if (!HasWildcards(name)) {
    std::string found = ResolveNameIn(dir_->fd(), name);
    // Marked as not regular, so Next examines it even when regular files are deferred. If nothing
    // was found the list stays empty and Next reports kDosNoMoreFiles.
    if (!found.empty()) names_.push_back({std::move(found), false});
    return Next();
  }

  // Read straight from the descriptor that looks at the entries: its position in the listing
  // does not matter to anything else done with it.
  alignas(8) char buffer[32 * 1024];
  for (;;) {
    ssize_t got = getdents64(dir_->fd(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      // A read that fails midway discards the names gathered so far; no partial listing is
      // returned.
      return Fail(errno);
    }
    if (got == 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const struct dirent64*>(buffer + at);
      // Advanced before the "." and ".." test, since its continue would otherwise meet the same
      // record forever.
      at += item->d_reclen;
      std::string_view item_name(item->d_name);
      if (item_name == "." || item_name == "..") continue;
      // The name is copied because the next read overwrites the buffer. Symbolic links, and
      // entries whose type the file system does not tell, set neither flag and so are always
      // examined.
      if (DosWildMatch(name, item_name))
        names_.push_back({std::string(item_name), item->d_type == DT_REG, item->d_type == DT_DIR});
    }
  }
  std::sort(names_.begin(), names_.end(),
            [](const ListedName& a, const ListedName& b) { return a.name < b.name; });
  // A directory that may be listed but not searched: every entry is looked at, so that what
  // cannot be reached is told, not passed over unseen.
  if ((defer_regular_files_ || defer_directories_) && !dir_->SurelySearchable() &&
      faccessat(dir_->fd(), ".", X_OK, AT_EACCESS) != 0) {
    defer_regular_files_ = false;
    defer_directories_ = false;
  }
  return Next();
}

int DirSearch::Next() {
  while (next_ < names_.size()) {
    ListedName& listed = names_[next_++];
    if ((defer_regular_files_ && listed.regular) || (defer_directories_ && listed.directory)) {
      // The name can be moved out because next_ only goes forward and no listed entry is visited
      // twice.
      entry_ = UnexaminedEntry(std::move(listed.name));
      if (listed.directory) entry_.attributes |= kAttrDirectory;
      if (!AttributesAllowed(entry_.attributes, mask_)) continue;
      status_ = 0;
      return status_;
    }
    if (LookAt(listed.name)) {
      status_ = 0;
      return status_;
    }
  }
  // Sets the status returned below to kDosNoMoreFiles.
  Close();
  return status_;
}

bool DirSearch::LookAt(const std::string& name) {
  int error = 0;
  if (LookAtEntry(dir_->fd(), name, mask_, entry_, &error)) return true;
  // Only the first error is kept. An entry that vanished or that the mask refused leaves error at
  // 0 and so records nothing.
  if (entry_error_ == 0) entry_error_ = error;
  return false;
}

DirEntry UnexaminedEntry(std::string name) {
  DirEntry entry;
  entry.name = std::move(name);
  // Reads entry.name, as the parameter has already been moved from.
  entry.attributes = entry.name[0] == '.' ? kAttrHidden : 0;
  entry.examined = false;
  return entry;
}

bool LookAtEntry(int dir_fd, const std::string& path, std::uint8_t mask, DirEntry& entry,
                 int* error) {
  struct stat st;
  // Gone since the listing was read: skipped.
  if (fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (error != nullptr && errno != ENOENT) *error = errno;
    return false;
  }
  // st describes the link itself at first; the second look, which follows the link, replaces that
  // with its target. When following fails, the third look fills st with the link's own data again.
  const bool link = S_ISLNK(st.st_mode);
  // A link leading nowhere (or looping) is reported as such.
  const bool dangling = link && fstatat(dir_fd, path.c_str(), &st, 0) != 0;
  if (dangling && fstatat(dir_fd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (error != nullptr && errno != ENOENT) *error = errno;
    return false;
  }

  // Only the last part of the path decides the hidden bit: "sub/.x" is hidden, "./x" is not.
  std::size_t name_start = path.rfind('/');
  name_start = name_start == std::string::npos ? 0 : name_start + 1;
  std::uint8_t attributes = 0;
  if (path[name_start] == '.') attributes |= kAttrHidden;
  bool is_regular = !dangling && S_ISREG(st.st_mode);
  bool is_directory = !dangling && S_ISDIR(st.st_mode);
  if (is_directory) attributes |= kAttrDirectory;
  if (!is_regular && !is_directory) attributes |= kAttrSystem;
  // The mask is applied before the read-only bit is worked out, because that bit never affects the
  // outcome. Up to here entry is untouched, so a refused entry leaves the caller's previous one in
  // place.
  if (!AttributesAllowed(attributes, mask)) return false;
  if ((is_regular || is_directory) && IsReadOnly(dir_fd, path.c_str(), st.st_mode)) {
    attributes |= kAttrReadOnly;
  }

  entry.name = path;
  entry.attributes = attributes;
  entry.size = is_regular ? static_cast<std::uint64_t>(st.st_size) : 0;
  entry.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  entry.mtime_seconds = st.st_mtim.tv_sec;
  entry.mtime_nanoseconds = st.st_mtim.tv_nsec;
  entry.link = link && !dangling;
  entry.examined = true;
  return true;
}

}  // namespace platform
