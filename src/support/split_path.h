// Takes a path apart into its directory part, the name and the extension. Host names are long and
// may hold several dots, so the extension is what follows the name's last "."; nothing is cut.
// The parts are views into the argument, valid as long as it is.
#pragma once

#include <string_view>

namespace support {

struct PathParts {
  std::string_view directory;  // through the last "\", "/" or ":"; empty when there is none
  std::string_view name;       // what follows, up to the extension
  std::string_view extension;  // from the name's last "." on, that "." included; may be empty
};

// Dots at the front of a name belong to the name: ".profile" has no extension, ".a.b" has ".b".
// A name ending in "." has the extension "." alone.
PathParts SplitPath(std::string_view path);

// The same for a bare file name as a directory search returns it: a host name may hold "\" or
// ":", and they are part of the name there, so no directory part is taken off.
PathParts SplitFileName(std::string_view file_name);

}  // namespace support
