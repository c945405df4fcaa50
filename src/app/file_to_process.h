// A file the walk hands to the engine: its path as the program shows and reports it (the
// directory as written in the list, a "\" and the entry's name) and the host path that reaches
// it, built from the directory already resolved and the name exactly as the host stores it.
#pragma once

#include <cstdint>
#include <string>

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
  // What the read-ahead found in the file as it still is, when it can be trusted.
  bool ahead_known = false;
  AheadFinding ahead;
};

}  // namespace app
