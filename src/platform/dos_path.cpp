/*
 * Turns DOS spellings into host paths in two stages: a purely textual rewrite of drive and
 * separators, then a walk that extends the host path one component at a time. The walk lists a
 * directory only when the exact spelling is missing there, so a path that exists as written costs
 * a single lookup. Names registered as exact skip the walk altogether.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

char UpperAscii(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 32) : ch; }

bool IsAsciiLetter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }

std::vector<std::string>& ExactNames() {
  static std::vector<std::string> names;
  return names;
}

// A false result leaves the reason in errno, which callers test at once; no other call may come
// between.
bool NameExistsIn(int dir_fd, const char* name) {
  struct stat info;
  return fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string HostPathSyntax(std::string_view dos_path) {
  if (dos_path.size() >= 2 && IsAsciiLetter(dos_path[0]) && dos_path[1] == ':') {
    dos_path.remove_prefix(2);
    if (dos_path.empty()) return ".";
  }
  std::string host(dos_path);
  for (char& ch : host) {
    if (ch == '\\') ch = '/';
  }
  return host;
}

std::string ResolveNameIn(int dir_fd, std::string_view name) {
  if (name.empty()) return {};
  std::string exact(name);
  if (NameExistsIn(dir_fd, exact.c_str())) return exact;
  if (errno != ENOENT) return {};

  // A fresh open of the directory, so that the listing does not move the caller's offset.
  int list_fd = openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return {};
  DIR* dir = fdopendir(list_fd);
  // Once fdopendir succeeds the stream owns list_fd and closedir closes it; only on failure is it
  // closed here.
  if (dir == nullptr) {
    close(list_fd);
    return {};
  }
  std::string best;
  while (const dirent* entry = readdir(dir)) {
    std::string_view candidate(entry->d_name);
    // readdir has no fixed order, so the smallest match is kept: for "notes.txt", "NOTES.txt"
    // beats "Notes.txt" whichever is read first.
    if (SameNameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
      best.assign(candidate);
    }
  }
  closedir(dir);
  return best;
}

std::string ResolveHostPath(std::string_view dos_path) {
  std::string path = HostPathSyntax(dos_path);
  // The whole rewritten path is compared, so "C:NAME" matches a kept "NAME" but ".\NAME", now
  // "./NAME", does not.
  for (const std::string& exact : ExactNames()) {
    if (path == exact) return path;
  }
  if (path.empty() || NameExistsIn(AT_FDCWD, path.c_str()) || errno != ENOENT) return path;

  std::string resolved;
  resolved.reserve(path.size());
  std::size_t at = 0;
  while (at < path.size()) {
    if (path[at] == '/') {
      resolved.push_back('/');
      ++at;
      continue;
    }
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string_view component(path.data() + at, end - at);
    // Marks where this component begins, so that a variant replaces it alone. With "/Docs/a.txt"
    // on disk, "/docs/A.TXT" first gives "/docs" with start 1 and becomes "/Docs"; then start is 6
    // and the parent searched is "/Docs/".
    std::size_t start = resolved.size();
    resolved.append(component);
    at = end;
    if (component == "." || component == "..") continue;
    if (NameExistsIn(AT_FDCWD, resolved.c_str())) continue;
    // Anything but a missing name (a file in the middle, no permission) no variant can mend.
    if (errno != ENOENT) break;

    std::string parent = start == 0 ? std::string(".") : resolved.substr(0, start);
    std::string variant;
    int dir_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      variant = ResolveNameIn(dir_fd, component);
      close(dir_fd);
    }
    if (variant.empty()) break;
    resolved.replace(start, std::string::npos, variant);
  }
  // After a break, the failing component is already in resolved and at stands past it, so only the
  // rest is added; after a full walk this adds nothing.
  resolved.append(path, at, std::string::npos);
  return resolved;
}

void KeepExactSpelling(std::string_view name) {
  std::vector<std::string>& names = ExactNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) names.emplace_back(name);
}

}  // namespace platform
