/*
 * Hashes a byte stream in constant memory. Add mixes complete 32-byte stripes into four lanes and
 * holds a tail of less than 32 bytes for the next call; Value joins lanes, total length and tail
 * in a local variable, so the running state is unchanged. The result depends on the bytes and not
 * on how they were divided among calls.
 */
#include "support/text_checksum.h"

#include <algorithm>
#include <cstring>

namespace support {
namespace {

// The class initialises its lanes with the first two of these written out as literals, so both
// places must agree.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr std::uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr std::uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// bits must lie between 1 and 63, as a shift by 64 is undefined.
std::uint64_t Rotate(std::uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

std::uint64_t Load64(const unsigned char* bytes) {
  std::uint64_t value = 0;
  // Built from the last byte down, so the value is little-endian on every host and the pointer
  // needs no alignment.
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::uint32_t Load32(const unsigned char* bytes) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

std::uint64_t Round(std::uint64_t lane, std::uint64_t input) {
  lane += input * kPrime2;
  return Rotate(lane, 31) * kPrime1;
}

std::uint64_t Merge(std::uint64_t hash, std::uint64_t lane) {
  hash ^= Round(0, lane);
  return hash * kPrime1 + kPrime4;
}

}  // namespace

void TextChecksum::Stripe(const unsigned char* stripe) {
  for (int i = 0; i < 4; ++i) lanes_[i] = Round(lanes_[i], Load64(stripe + 8 * i));
}

void TextChecksum::Add(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  total_ += size;
  if (pending_size_ > 0) {
    // With 20 bytes pending and 50 added, 12 complete a stripe, 32 more form another and 6 stay
    // pending.
    std::size_t take = std::min(size, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, data, take);
    pending_size_ += take;
    data += take;
    size -= take;
    if (pending_size_ < sizeof pending_) return;
    Stripe(pending_);
    pending_size_ = 0;
  }
  for (; size >= 32; data += 32, size -= 32) Stripe(data);
  std::memcpy(pending_, data, size);
  pending_size_ = size;
}

std::uint64_t TextChecksum::Value() const {
  std::uint64_t hash = 0;
  // Below 32 bytes no stripe has been mixed, so the lanes still hold their starting values and are
  // left out.
  if (total_ >= 32) {
    hash =
        Rotate(lanes_[0], 1) + Rotate(lanes_[1], 7) + Rotate(lanes_[2], 12) + Rotate(lanes_[3], 18);
    for (std::uint64_t lane : lanes_) hash = Merge(hash, lane);
  } else {
    hash = kPrime5;
  }
  hash += total_;
  const unsigned char* rest = pending_;
  std::size_t size = pending_size_;
  // The tail is used up in steps of 8, then 4, then 1: 15 bytes take one, one and three steps.
  for (; size >= 8; rest += 8, size -= 8) {
    hash ^= Round(0, Load64(rest));
    hash = Rotate(hash, 27) * kPrime1 + kPrime4;
  }
  if (size >= 4) {
    hash ^= static_cast<std::uint64_t>(Load32(rest)) * kPrime1;
    hash = Rotate(hash, 23) * kPrime2 + kPrime3;
    rest += 4;
    size -= 4;
  }
  for (; size > 0; ++rest, --size) {
    hash ^= *rest * kPrime5;
    hash = Rotate(hash, 11) * kPrime1;
  }
  // The final shifts and multiplications let high bits affect the low ones.
  hash ^= hash >> 33;
  hash *= kPrime2;
  hash ^= hash >> 29;
  hash *= kPrime3;
  hash ^= hash >> 32;
  return hash;
}

}  // namespace support
