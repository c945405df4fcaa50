// CountedString: a text of at most a declared capacity (255 unless said otherwise). Assigning
// a longer text cuts it to the capacity without notice, as a length-prefixed string did.
// Paths are the exception: they are plain std::string and never cut, since a cut path could
// name another file.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace support {

inline constexpr std::size_t kTextCapacity = 255;
inline constexpr std::size_t kPathCapacity = 127;

class CountedString {
 public:
  CountedString() = default;
  CountedString(std::string_view text, std::size_t capacity = kTextCapacity)  // NOLINT: implicit
      : capacity_(std::min(capacity, kTextCapacity)), text_(text.substr(0, capacity_)) {}
  CountedString(const char* text) : CountedString(std::string_view(text)) {}  // NOLINT
  CountedString(const CountedString&) = default;

  // Assignment keeps this value's capacity and cuts what does not fit.
  CountedString& operator=(const CountedString& other) {
    if (this != &other) text_.assign(other.text_, 0, capacity_);
    return *this;
  }
  CountedString& operator=(std::string_view text) {
    // A new string moved in, not assign: once inlined, GCC 12 takes assign's copy for one that
    // may overlap the string (-Wrestrict), and a text that is part of this one stays whole too.
    text_ = std::string(text.substr(0, capacity_));
    return *this;
  }
  CountedString& operator=(const char* text) { return *this = std::string_view(text); }

  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  std::string_view view() const { return text_; }
  const std::string& str() const { return text_; }
  char operator[](std::size_t index) const { return text_[index]; }
  char& operator[](std::size_t index) { return text_[index]; }

  // Appends what still fits; true when all of it did.
  bool Append(std::string_view more) {
    std::size_t room = capacity_ - text_.size();
    text_.append(more.substr(0, room));
    return more.size() <= room;
  }
  bool Append(char ch) { return Append(std::string_view(&ch, 1)); }
  void Clear() { text_.clear(); }

  friend bool operator==(const CountedString& a, const CountedString& b) {
    return a.text_ == b.text_;
  }
  friend bool operator==(const CountedString& a, std::string_view b) { return a.text_ == b; }
  friend bool operator==(const CountedString& a, const char* b) { return a.text_ == b; }
  friend std::strong_ordering operator<=>(const CountedString& a, const CountedString& b) {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  std::size_t capacity_ = kTextCapacity;
  std::string text_;
};

}  // namespace support
