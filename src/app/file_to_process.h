// A file the walk hands to the engine: its path as the program shows and reports it (the
// directory as written in the list, a "\" and the entry's name) and the host path that reaches
// it, built from the directory already resolved and the name exactly as the host stores it.
#pragma once

#include <string>

namespace app {

struct FileToProcess {
  std::string path;
  std::string host_path;
};

}  // namespace app
