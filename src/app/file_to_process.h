// A file the walk hands to the engine: its path as the program shows and reports it (the
// directory as written in the list, a "\" and the entry's name), its host path for the user's
// messages (the directory as resolved and the name exactly as the host stores it), and the
// directory it was listed in with its name there, through which alone it is reached.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dir_handle.h"

namespace app {

// What reading a file ahead of the run found in it.
struct AheadFinding {
  bool has_occurrence = false;
  std::uint64_t lines = 0;
  // The text holds a NUL byte; known only where the run reads files to the end of their text
  // (PrescanReachFor), else false.
  bool held_nul = false;
};

struct FileToProcess {
  std::string path;
  std::string host_path;
  platform::SharedDir directory;
  std::string name;
  // What the read-ahead found in the file as it still is, when it can be trusted.
  bool ahead_known = false;
  AheadFinding ahead;
};

}  // namespace app
