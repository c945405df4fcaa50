// The search for the search text in a line's shadow copy: the first occurrence from the left,
// or the first one that stands as a whole word. Positions are 0-based; kNoOccurrence means
// none. Lines are of any length. The shadow is already case-folded when exact case is off, so
// these compare bytes exactly.
//
// Joins are the places where an accepted empty replacement closed the line up. Text that reaches
// across one (begins before it and ends after it) was never an occurrence in the line, so the
// search passes over it as if it were not there.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace app {

inline constexpr std::size_t kNoOccurrence = std::string_view::npos;

namespace detail {
constexpr std::array<bool, 256> MakeWordCharTable() {
  std::array<bool, 256> table{};
  for (int ch = '0'; ch <= '9'; ++ch) table[ch] = true;
  for (int ch = 'A'; ch <= 'Z'; ++ch) table[ch] = true;
  for (int ch = 'a'; ch <= 'z'; ++ch) table[ch] = true;
  table['_'] = true;
  return table;
}
inline constexpr std::array<bool, 256> kWordCharTable = MakeWordCharTable();
}  // namespace detail

// WordCharSet: 0-9, A-Z, "_" and a-z.
inline bool IsWordChar(char ch) { return detail::kWordCharTable[static_cast<unsigned char>(ch)]; }

// Positions in the text, sorted, each the start of the text that followed a deleted occurrence.
using Joins = std::span<const std::size_t>;

// Where the search found an occurrence, and from where the same search may start again after
// the line was edited at or after `pos` and still find what a search from the line's start
// would find.
struct OccurrenceHit {
  std::size_t pos = kNoOccurrence;
  std::size_t restart = 0;
  bool found() const { return pos != kNoOccurrence; }
};

// The first occurrence of search in text at or after `from`; an empty search never matches.
OccurrenceHit FindPlain(std::string_view search, std::string_view text, std::size_t from = 0,
                        Joins joins = {});

// Where a whole-word scan from the line's start went on after each occurrence that did not
// count, in order. Kept by the caller between the searches in one line (empty at its start),
// they let a search after an edit start at the last one left of the edit: an occurrence that
// was rejected only because of the character just after it is judged again when that
// character is edited, and that may have to go back over several rejected occurrences.
using ResumePoints = std::vector<std::size_t>;

// The first occurrence that counts as a whole word: the characters just outside it are not
// word characters (or it touches the start or the end of text). After an occurrence that does
// not count the scan goes on just after that occurrence's end. `from` must be 0 or a restart
// point given by an earlier hit on the same line, with the same resume_points if they are kept;
// without them a restart may fall back to the line's start.
OccurrenceHit FindWholeWord(std::string_view search, std::string_view text, std::size_t from = 0,
                            Joins joins = {}, ResumePoints* resume_points = nullptr);

// The position of the first whole-word occurrence, kNoOccurrence if none.
inline std::size_t WholeWordPos(std::string_view search, std::string_view text) {
  return FindWholeWord(search, text).pos;
}

// The engine's search: whole words or plain.
inline OccurrenceHit FindOccurrence(std::string_view search, std::string_view text,
                                    bool whole_words, std::size_t from = 0, Joins joins = {},
                                    ResumePoints* resume_points = nullptr) {
  return whole_words ? FindWholeWord(search, text, from, joins, resume_points)
                     : FindPlain(search, text, from, joins);
}

}  // namespace app
