// Reads a text line by line through a buffer of the caller's. A line ends at CR LF, a lone CR
// or a lone LF, and each line is given back with the end it had (none for a last line without
// one), so that writing every line with its end gives back the original bytes. Lines of any
// length come back whole; the memory used is bounded by the longest line, not by the file.
// The text ends at the first Ctrl-Z (1Ah); everything from there to the physical end, and at
// any moment everything not yet read, can be had raw with ReadRemainder to carry it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

inline constexpr char kCtrlZ = 0x1A;

enum class LineEnd : std::uint8_t { kNone, kCrLf, kCr, kLf };

// The bytes of a line end: "\r\n", "\r", "\n" or nothing.
std::string_view LineEndBytes(LineEnd end);

// The first CR, LF or Ctrl-Z in [from, to), or to when there is none.
const char* FindLineBreak(const char* from, const char* to);

class LineReader {
 public:
  LineReader() = default;
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  LineReader(LineReader&& other) noexcept { *this = std::move(other); }
  LineReader& operator=(LineReader&& other) noexcept;

  // Reads the open descriptor fd through buffer, which must outlive the reading. Any size will
  // do; with size 0 a small buffer of the reader's own is used.
  void Start(int fd, char* buffer, std::size_t size);

  // True at the physical end and when the next character is Ctrl-Z; also once a read failed.
  bool AtEndOfText();
  // The next line without its end, and that end. False, with line empty, at the end of the
  // text. A read failure ends the text early: test error() before trusting what was read.
  bool ReadLine(std::string& line, LineEnd& end);
  // The next piece of what has not been read yet, as it stands in the file (from a Ctrl-Z that
  // ended the text, that Ctrl-Z first). False when nothing is left or a read failed.
  bool ReadRemainder(std::string_view& piece);

  // The errno of the first read failure, 0 when there was none.
  int error() const { return error_; }

 private:
  bool Fill();

  static constexpr std::size_t kOwnBufferSize = 16;

  int fd_ = -1;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool at_physical_end_ = false;
  int error_ = 0;
  char own_buffer_[kOwnBufferSize] = {};
};

}  // namespace platform
