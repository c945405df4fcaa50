/*
 * Cuts paths into views by position alone; SplitPath takes off the directory part and leaves the
 * rest to SplitFileName.
 */
#include "support/split_path.h"

namespace support {

PathParts SplitFileName(std::string_view file_name) {
  std::size_t leading_dots = file_name.find_first_not_of('.');
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || leading_dots == std::string_view::npos ||
      dot < leading_dots) {
    // The cut moves to the end, leaving the extension empty. Otherwise ".." would come apart as
    // "." and ".".
    dot = file_name.size();
  }
  return {{}, file_name.substr(0, dot), file_name.substr(dot)};
}

PathParts SplitPath(std::string_view path) {
  std::size_t name_start = path.find_last_of("\\/:");
  name_start = name_start == std::string_view::npos ? 0 : name_start + 1;
  PathParts parts = SplitFileName(path.substr(name_start));
  parts.directory = path.substr(0, name_start);
  return parts;
}

}  // namespace support
