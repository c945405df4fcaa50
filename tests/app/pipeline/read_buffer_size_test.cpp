#include "app/pipeline/read_buffer_size.h"

#include <gtest/gtest.h>

namespace app {
namespace {

struct BufferCase {
  std::uint64_t file_size;
  std::int64_t largest_free;
  std::uint16_t expected;
};

TEST(ReadBufferSize, FollowsTheFileAndTheHeap) {
  const BufferCase cases[] = {
      {0, 600000, 16},
      {1, 600000, 16},
      {15, 600000, 16},
      {16, 600000, 32},
      {100, 600000, 112},
      {16367, 600000, 16368},
      {16368, 600000, 16384},
      {16383, 600000, 16384},
      {16384, 600000, 16384},
      {16385, 600000, 16384},
      {5000000000ULL, 600000, 16384},
      // A heap smaller than a full buffer: its largest block rounded down to 16.
      {100000, 16383, 16368},
      {100000, 1000, 992},
      {100, 1000, 112},
      {100, 100, 96},
      {5, 100, 16},
      {100000, 16, 16},
      {0, 16, 16},
      {100000, 31, 16},
      // Less than 16 bytes: no buffer, so the file is passed over.
      {100000, 15, kNoReadBuffer},
      {0, 15, kNoReadBuffer},
      {0, 0, kNoReadBuffer},
      {10, -1, kNoReadBuffer},
  };
  for (const BufferCase& c : cases) {
    EXPECT_EQ(ReadBufferSize(c.file_size, c.largest_free), c.expected)
        << "file " << c.file_size << ", largest free block " << c.largest_free;
  }
}

}  // namespace
}  // namespace app
