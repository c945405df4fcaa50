// O_TMPFILE files made ahead in the current directory, so that the run takes the temporary file
// for a changed text at once instead of waiting for the file system to make it. Making one can
// take long: ext4 without a journal passes over every inode freed in the last minutes, one
// lookup each, before it hands out a free one, and gives every new file of a directory's flex
// group from the same block group; its allocator lets several threads look at once, the run
// thread alone cannot. A file made ahead has no name, so nothing of it is left behind by a kill
// and no other user can reach it; the few not taken are closed when the stock ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <vector>

#include "platform/host_file.h"
#include "platform/host_thread.h"

namespace app {

class TemporaryStock {
 public:
  // Up to most files ready at once, made by up to threads threads: with none started, the stock
  // stays empty and the run makes its own.
  TemporaryStock(std::size_t most, unsigned threads);
  TemporaryStock(const TemporaryStock&) = delete;
  TemporaryStock& operator=(const TemporaryStock&) = delete;
  // Ends the threads and closes the files not taken.
  ~TemporaryStock();

  // A file made ahead; false when none is ready, or the host refused one (a full disk, a limit
  // on descriptors, a directory gone): then the caller makes its own and meets the refusal in
  // its own turn.
  bool Take(platform::HostFile& file);

 private:
  void Fill();

  const std::size_t most_;
  platform::BriefLock mutex_;
  std::condition_variable_any taken_;  // room for one more, or the end
  std::vector<platform::HostFile> ready_;
  bool stopping_ = false;
  bool refused_ = false;
  std::size_t making_ = 0;  // files being made, counted as ready
  std::vector<platform::HostThread> threads_;
};

}  // namespace app
