#include "platform/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

std::string_view LineEndBytes(LineEnd end) {
  switch (end) {
    case LineEnd::kCrLf:
      return "\r\n";
    case LineEnd::kCr:
      return "\r";
    case LineEnd::kLf:
      return "\n";
    case LineEnd::kNone:
      break;
  }
  return {};
}

const char* FindLineBreak(const char* from, const char* to) {
#if defined(__SSE2__)
  // Sixteen bytes a step: the three bytes that matter, compared in parallel.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  while (to - from >= 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                _mm_cmpeq_epi8(bytes, ctrl_z));
    int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return from + __builtin_ctz(static_cast<unsigned>(mask));
    from += 16;
  }
#endif
  for (; from < to; ++from) {
    char ch = *from;
    if (ch == '\r' || ch == '\n' || ch == kCtrlZ) return from;
  }
  return to;
}

LineReader& LineReader::operator=(LineReader&& other) noexcept {
  if (this == &other) return *this;
  fd_ = std::exchange(other.fd_, -1);
  capacity_ = other.capacity_;
  position_ = other.position_;
  filled_ = other.filled_;
  at_physical_end_ = other.at_physical_end_;
  error_ = other.error_;
  // A reader on its own buffer takes the bytes along; the caller's buffer stays where it is.
  if (other.buffer_ == other.own_buffer_) {
    std::memcpy(own_buffer_, other.own_buffer_, kOwnBufferSize);
    buffer_ = own_buffer_;
  } else {
    buffer_ = other.buffer_;
  }
  other.buffer_ = nullptr;
  other.capacity_ = other.position_ = other.filled_ = 0;
  return *this;
}

void LineReader::Start(int fd, char* buffer, std::size_t size) {
  fd_ = fd;
  if (size == 0) {
    buffer_ = own_buffer_;
    capacity_ = kOwnBufferSize;
  } else {
    buffer_ = buffer;
    capacity_ = size;
  }
  position_ = 0;
  filled_ = 0;
  at_physical_end_ = false;
  error_ = 0;
}

// Called only when the buffer is used up; true when it holds new bytes.
bool LineReader::Fill() {
  position_ = 0;
  filled_ = 0;
  if (at_physical_end_) return false;
  for (;;) {
    ssize_t count = read(fd_, buffer_, capacity_);
    if (count > 0) {
      filled_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) error_ = errno;
    at_physical_end_ = true;
    return false;
  }
}

bool LineReader::AtEndOfText() {
  if (position_ == filled_ && !Fill()) return true;
  return buffer_[position_] == kCtrlZ;
}

bool LineReader::ReadLine(std::string& line, LineEnd& end) {
  line.clear();
  end = LineEnd::kNone;
  if (AtEndOfText()) return false;
  for (;;) {
    const char* from = buffer_ + position_;
    const char* to = buffer_ + filled_;
    const char* stop = FindLineBreak(from, to);
    line.append(from, stop);
    position_ = static_cast<std::size_t>(stop - buffer_);
    if (stop == to) {
      if (!Fill()) return true;  // the last line, without an end
      continue;
    }
    char ch = *stop;
    if (ch == kCtrlZ) return true;  // left in place: it ends the text
    ++position_;
    if (ch == '\n') {
      end = LineEnd::kLf;
      return true;
    }
    // A CR: one LF right after it, perhaps in the next buffer load, belongs to it.
    end = LineEnd::kCr;
    if (position_ == filled_ && !Fill()) return true;
    if (buffer_[position_] == '\n') {
      ++position_;
      end = LineEnd::kCrLf;
    }
    return true;
  }
}

bool LineReader::ReadRemainder(std::string_view& piece) {
  if (position_ == filled_ && !Fill()) {
    piece = {};
    return false;
  }
  piece = std::string_view(buffer_ + position_, filled_ - position_);
  position_ = filled_;
  return true;
}

}  // namespace platform
