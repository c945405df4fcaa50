/*
 * Makes the extended attributes of one open file match another's: both name lists are read, names
 * the source lacks are removed from the target, then each source value is written over. The first
 * error ends the copy and is returned as an errno value, leaving the changes made so far in place.
 */
#include "platform/extended_attributes.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <vector>

namespace platform {
namespace {

// The names of the file's attributes; an empty list where its file system has none.
int ListNames(int fd, std::vector<std::string>& names) {
  names.clear();
  std::vector<char> buffer;
  for (;;) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    // No support counts as an empty list, so copying between two such files succeeds.
    if (size < 0) return errno == ENOTSUP ? 0 : errno;
    if (size == 0) return 0;
    buffer.resize(static_cast<std::size_t>(size));
    size = flistxattr(fd, buffer.data(), buffer.size());
    if (size < 0 && errno == ERANGE) continue;  // grown meanwhile
    if (size < 0) return errno;
    buffer.resize(static_cast<std::size_t>(size));
    break;
  }
  // The names lie end to end, each closed by a zero byte: "user.a" and "user.b" fill 14 bytes, and
  // at goes 0, 7, 14.
  for (std::size_t at = 0; at < buffer.size();) {
    std::string name(buffer.data() + at);
    at += name.size() + 1;
    if (!name.empty()) names.push_back(std::move(name));
  }
  return 0;
}

int ValueOf(int fd, const std::string& name, std::vector<char>& value) {
  for (;;) {
    ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    // A read with size zero would only ask for the length again, so an empty value is finished
    // here.
    if (size == 0) return 0;
    size = fgetxattr(fd, name.c_str(), value.data(), value.size());
    if (size < 0 && errno == ERANGE) continue;
    if (size < 0) return errno;
    value.resize(static_cast<std::size_t>(size));
    return 0;
  }
}

}  // namespace

int CopyExtendedAttributes(const HostFile& from, const HostFile& to) {
  std::vector<std::string> wanted;
  if (int error = ListNames(from.fd(), wanted); error != 0) return error;
  std::vector<std::string> present;
  if (int error = ListNames(to.fd(), present); error != 0) return error;
  for (const std::string& name : present) {
    bool keep = false;
    for (const std::string& other : wanted) keep = keep || other == name;
    if (!keep && fremovexattr(to.fd(), name.c_str()) != 0 && errno != ENODATA) return errno;
  }
  std::vector<char> value;
  for (const std::string& name : wanted) {
    int error = ValueOf(from.fd(), name, value);
    if (error == ENODATA) continue;  // removed meanwhile
    if (error != 0) return error;
    // Flags of 0 let the call create the attribute or replace its value.
    if (fsetxattr(to.fd(), name.c_str(), value.data(), value.size(), 0) != 0) return errno;
  }
  return 0;
}

}  // namespace platform
