// A file the walk hands to the run: its path as the program shows and reports it (the
// directory as written in the list, a "\" and the entry's name), its host path for the user's
// messages (the directory as resolved and the name exactly as the host stores it), and the
// directory it was listed in with its name there, through which alone it is reached.
#pragma once

#include <string>

#include "platform/dir_handle.h"

namespace app {

struct FileToProcess {
  std::string path;
  std::string host_path;
  platform::SharedDir directory;
  std::string name;
};

}  // namespace app
