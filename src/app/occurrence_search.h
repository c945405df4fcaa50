// The search for the search text in a line's shadow copy: the first occurrence from the left,
// or the first one that stands as a whole word. Positions are 0-based; kNoOccurrence means
// none. Lines are of any length. The shadow is already case-folded when exact case is off, so
// these compare bytes exactly.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "support/strings.h"

namespace app {

inline constexpr std::size_t kNoOccurrence = std::string_view::npos;

// WordCharSet: 0-9, A-Z, "_" and a-z.
inline bool IsWordChar(char ch) { return support::WordCharSet(ch); }

// Where the search found an occurrence, and from where the same search may start again after
// the line was edited at `pos` and still find what a search from the line's start would.
struct OccurrenceHit {
  std::size_t pos = kNoOccurrence;
  std::size_t restart = 0;
  bool found() const { return pos != kNoOccurrence; }
};

// The occurrences a whole-word search passed over in one line. After an edit at an occurrence
// the next search need not go back to the line's start: only an occurrence rejected for the
// character the edit changed must be judged again, and the search is steered back to it.
class WordChain {
 public:
  void Reset();
  // The search considered an occurrence at pos and it did not count.
  void Rejected(std::size_t pos, std::size_t len);
  // Where to search again after the occurrence found at pos (len long) is edited.
  std::size_t RestartAfter(std::size_t pos, std::size_t len);

 private:
  std::vector<std::size_t> rejected_;  // in order, each still judged as it was
  std::size_t floor_ = 0;              // a search from here passed the rejections let go
};

// Joins: sorted places in a line where an accepted empty replacement closed it up. Text that
// reaches across one (begins before it and ends after it) was never an occurrence in the line,
// so the search passes over it as if it were not there.
using Joins = std::span<const std::size_t>;
bool ReachesAcross(Joins joins, std::size_t pos, std::size_t len);

// The first occurrence of search in text at or after `from`; an empty search never matches.
OccurrenceHit FindPlain(std::string_view search, std::string_view text, std::size_t from = 0,
                        Joins joins = {});

// The first occurrence that counts as a whole word: the characters just outside it are not
// word characters (or it touches the start or the end of text). After an occurrence that does
// not count the scan goes on just after that occurrence's end. `from` must be 0 or a restart
// point given by an earlier hit on the same line with the same chain; without a chain the
// restart point is 0.
OccurrenceHit FindWholeWord(std::string_view search, std::string_view text, std::size_t from = 0,
                            WordChain* chain = nullptr, Joins joins = {});

// The position of the first whole-word occurrence, kNoOccurrence if none.
inline std::size_t WholeWordPos(std::string_view search, std::string_view text) {
  return FindWholeWord(search, text).pos;
}

// The engine's search: whole words or plain.
inline OccurrenceHit FindOccurrence(std::string_view search, std::string_view text,
                                    bool whole_words, std::size_t from = 0,
                                    WordChain* chain = nullptr, Joins joins = {}) {
  return whole_words ? FindWholeWord(search, text, from, chain, joins)
                     : FindPlain(search, text, from, joins);
}

}  // namespace app
