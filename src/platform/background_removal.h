// Removing a folder of many files, or closing a large text whose last name is unlinked, takes a
// while where the host frees each file's blocks as it goes (a disk told of every block given
// back waits for each). A small process of Zarn's own can do that beside or after the run, at a
// low priority, so that neither the run nor its user waits for it.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct FolderToRemove {
  int dir_fd = -1;  // the folder that holds it; the process keeps it open for itself
  std::string name;
};

// Starts a process, cut off from the terminal and from every other descriptor, that removes
// each folder with all it holds and then ends. False when none could start: nothing is removed
// then.
bool RemoveInBackground(const std::vector<FolderToRemove>& folders);

class HostFile;

// Closes file here once a process like it holds it instead, the last hold on the text, which
// then goes there. False when none could start: file is still open then.
bool LetGoInBackground(HostFile& file);

}  // namespace platform
