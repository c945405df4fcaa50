#include "platform/quick_read.h"

#include <fcntl.h>
#include <liburing.h>

#include <cerrno>
#include <cstdint>

namespace platform {
namespace {

enum Step : std::uint64_t { kOpen = 1, kRead, kClose };

}  // namespace

struct QuickReader::Ring {
  io_uring ring;
  bool made = false;

  ~Ring() {
    if (made) io_uring_queue_exit(&ring);
  }
};

QuickReader::QuickReader() {
  auto ring = std::make_unique<Ring>();
  // Completions are taken only when this thread asks for them: no interrupt of the thread, no
  // work of the ring's on other CPUs. Older kernels know neither flag.
  unsigned flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
  ring->made = io_uring_queue_init(4, &ring->ring, flags) == 0 ||
               io_uring_queue_init(4, &ring->ring, 0) == 0;
  // One descriptor of the ring's own, the file open at the moment.
  if (ring->made && io_uring_register_files_sparse(&ring->ring, 1) == 0) ring_ = std::move(ring);
}

QuickReader::~QuickReader() = default;

int QuickReader::ReadAt(int dir_fd, const char* name, char* buffer, std::size_t size,
                        std::size_t& got) {
  got = 0;
  if (ring_ == nullptr) return ENOSYS;
  io_uring& ring = ring_->ring;
  io_uring_sqe* open = io_uring_get_sqe(&ring);
  io_uring_sqe* read = io_uring_get_sqe(&ring);
  io_uring_sqe* close = io_uring_get_sqe(&ring);
  if (open == nullptr || read == nullptr || close == nullptr) {
    // Only a ring left with work of an earlier call: not to be trusted again.
    ring_.reset();
    return EAGAIN;
  }
  // O_NONBLOCK: a FIFO put in the file's place is neither waited for at the open nor at the
  // read. The read follows only an open that succeeded, the close any read.
  io_uring_prep_openat_direct(open, dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0,
                              0);
  open->flags |= IOSQE_IO_LINK;
  open->user_data = kOpen;
  io_uring_prep_read(read, 0, buffer, static_cast<unsigned>(size), 0);
  read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
  read->user_data = kRead;
  io_uring_prep_close_direct(close, 0);
  close->user_data = kClose;

  // One call to the host hands all three over and waits for their ends.
  int submitted = io_uring_submit_and_wait(&ring, 3);
  // What was handed over is waited for whatever came of the rest: it may write to the buffer.
  int open_result = 0;
  int read_result = 0;
  for (int seen = 0; seen < submitted;) {
    io_uring_cqe* cqe = nullptr;
    int waited = io_uring_wait_cqe(&ring, &cqe);
    if (waited == -EINTR || waited == -EAGAIN) continue;
    if (waited != 0) {
      ring_.reset();
      return -waited;
    }
    if (cqe->user_data == kOpen) open_result = cqe->res;
    if (cqe->user_data == kRead) read_result = cqe->res;
    io_uring_cqe_seen(&ring, cqe);
    ++seen;
  }
  if (submitted != 3) {
    ring_.reset();
    return submitted < 0 ? -submitted : EAGAIN;
  }
  if (open_result < 0) {
    // A kernel without these operations says so at the first file.
    if (open_result == -EINVAL || open_result == -EOPNOTSUPP) ring_.reset();
    return -open_result;
  }
  if (read_result < 0) return -read_result;
  got = static_cast<std::size_t>(read_result);
  return 0;
}

}  // namespace platform
