// A 64-bit checksum of a text taken in pieces as it streams by (the XXH64 function, seed 0):
// fast enough to be computed while a changed file is written, so that the file can later be
// recognised as exactly the text that was written, without a second read at the time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace support {

class TextChecksum {
 public:
  void Add(std::string_view bytes);
  // The checksum of everything added so far; more may be added afterwards.
  std::uint64_t Value() const;
  std::uint64_t size() const { return total_; }

 private:
  void Stripe(const unsigned char* stripe);

  std::uint64_t lanes_[4] = {0x9E3779B185EBCA87ull + 0xC2B2AE3D27D4EB4Full, 0xC2B2AE3D27D4EB4Full,
                             0, 0 - 0x9E3779B185EBCA87ull};
  unsigned char pending_[32] = {};
  std::size_t pending_size_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace support
