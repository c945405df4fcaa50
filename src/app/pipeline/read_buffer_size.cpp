#include "app/pipeline/read_buffer_size.h"

namespace app {

std::uint16_t ReadBufferSize(std::uint64_t file_size, std::int64_t largest_free_block) {
  std::uint64_t size = kFullReadBuffer;
  if (largest_free_block < static_cast<std::int64_t>(size)) {
    size = largest_free_block < 0 ? 0 : static_cast<std::uint64_t>(largest_free_block) & ~15ULL;
  }
  if (size < 16) return kNoReadBuffer;
  // The next multiple of 16 above the file's size, never beyond `size`, which is itself one.
  if (size > file_size) size = (file_size / 16 + 1) * 16;
  return static_cast<std::uint16_t>(size);
}

}  // namespace app
