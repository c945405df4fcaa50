// Reading a small file whole without a descriptor in the process's table. Where many threads
// open and close files at once, every open and close waits on the host's one lock of that
// table; an io_uring opens, reads and closes the file through a descriptor registered with it
// instead, in one call to the host. Where the host refuses an io_uring (an old kernel, a sandbox
// that forbids it, no descriptor to spare for it), the reader is not ready and the caller reads the
// usual way.
#pragma once

#include <cstddef>
#include <memory>

namespace platform {

class QuickReader {
 public:
  // Made on the thread that reads with it: the ring serves one thread only.
  QuickReader();
  QuickReader(const QuickReader&) = delete;
  QuickReader& operator=(const QuickReader&) = delete;
  ~QuickReader();

  bool ready() const { return ring_ != nullptr; }

  // Opens name in the directory open at dir_fd (a symbolic link is not followed, a FIFO not
  // waited for) and reads up to size bytes of it from its start into buffer; got: how many. 0,
  // or the host's errno; where the ring itself fails, the reader is no longer ready.
  int ReadAt(int dir_fd, const char* name, char* buffer, std::size_t size, std::size_t& got);

 private:
  struct Ring;
  std::unique_ptr<Ring> ring_;
};

}  // namespace platform
