// A plain reference for the search beyond ASCII, read straight from utf8proc one character at
// a time: a search text in UTF-8 is compared character by character, only a-z and A-Z
// matching their other case, and a letter, mark or digit of any script (or "_") is a word
// character; a search text in another encoding is compared by bytes, a-z folded.
#pragma once

#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// A character as utf8proc reads it, or a byte that is no part of one (code -1).
struct Unit {
  std::size_t offset, length;
  std::int32_t code;
};

inline std::vector<Unit> Units(std::string_view text) {
  std::vector<Unit> units;
  for (std::size_t at = 0; at < text.size();) {
    utf8proc_int32_t code = -1;
    auto got = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + at),
                                static_cast<utf8proc_ssize_t>(text.size() - at), &code);
    std::size_t length = got > 0 ? static_cast<std::size_t>(got) : 1;
    units.push_back({at, length, got > 0 ? code : -1});
    at += length;
  }
  return units;
}

inline bool WellFormed(std::string_view text) {
  auto units = Units(text);
  return std::all_of(units.begin(), units.end(), [](const Unit& unit) { return unit.code >= 0; });
}

// Without exact case a-z reads as A-Z; every other character as itself.
inline std::int32_t Folded(std::int32_t code) {
  return code >= 'a' && code <= 'z' ? code - ('a' - 'A') : code;
}

// Letters, marks and decimal digits by the names of their classes (L*, M*, Nd), and "_".
inline bool WordUnit(const Unit& unit) {
  if (unit.code < 0) return false;
  if (unit.code == '_') return true;
  const std::string_view category = utf8proc_category_string(unit.code);
  return category[0] == 'L' || category[0] == 'M' || category == "Nd";
}

inline std::string UpperAscii(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return text;
}

inline bool AsciiWord(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
         ch == '_';
}

// The search text as typed, made ready: folded when case does not count.
inline std::string Prepared(const std::string& typed, bool exact) {
  if (exact) return typed;
  if (!WellFormed(typed)) return UpperAscii(typed);
  std::string folded;
  for (const Unit& unit : Units(typed)) {
    utf8proc_uint8_t bytes[4];
    auto n = utf8proc_encode_char(Folded(unit.code), bytes);
    folded.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
  }
  return folded;
}

// The first occurrence of the prepared search at or after `from` in the line; for whole words,
// after one that does not count the search goes on after its end.
inline std::size_t Find(const std::string& search, std::string_view line, std::size_t from,
                        bool exact, bool whole) {
  if (search.empty()) return std::string::npos;
  if (!WellFormed(search)) {
    const std::string shadow = exact ? std::string(line) : UpperAscii(std::string(line));
    std::size_t pos = shadow.find(search, from);
    while (whole && pos != std::string::npos) {
      std::size_t end = pos + search.size();
      if ((pos == 0 || !AsciiWord(shadow[pos - 1])) &&
          (end == shadow.size() || !AsciiWord(shadow[end]))) {
        break;
      }
      pos = shadow.find(search, end);
    }
    return pos;
  }
  const std::vector<Unit> wanted = Units(search);
  const std::vector<Unit> units = Units(line);
  std::size_t resume = from;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i].offset < resume) continue;
    bool match = i + wanted.size() <= units.size();
    for (std::size_t j = 0; match && j < wanted.size(); ++j) {
      const Unit& unit = units[i + j];
      match = unit.code >= 0 && (exact ? unit.code : Folded(unit.code)) == wanted[j].code;
    }
    if (!match) continue;
    if (!whole) return units[i].offset;
    bool word_before = i > 0 && WordUnit(units[i - 1]);
    bool word_after = i + wanted.size() < units.size() && WordUnit(units[i + wanted.size()]);
    if (!word_before && !word_after) return units[i].offset;
    resume = units[i].offset + search.size();
  }
  return std::string::npos;
}

// Every occurrence of the line, left to right, replaced; `count`, where given, is set to how
// many were.
inline std::string ReplaceAll(const std::string& search, const std::string& replacement,
                              const std::string& line, bool exact, bool whole,
                              std::size_t* count = nullptr) {
  std::string result;
  std::size_t from = 0;
  if (count != nullptr) *count = 0;
  while (true) {
    std::size_t pos = Find(search, line, from, exact, whole);
    if (pos == std::string::npos) break;
    result += line.substr(from, pos - from) + replacement;
    from = pos + search.size();
    if (count != nullptr) ++*count;
  }
  return result + line.substr(from);
}

}  // namespace reference
