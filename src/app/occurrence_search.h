// The search for the search text in a line's shadow copy: the first occurrence from a point
// on, or the first one that stands as a whole word. Positions are 0-based; kNoOccurrence means
// none. Lines are of any length. The shadow is already case-folded when exact case is off, so
// these compare bytes exactly.
//
// The occurrence loop searches on from the end of what it last dealt with, never back into it:
// what lies before that point (inserted text, masks, the join a deletion left) is no part of
// any occurrence. Only the whole-word judgement looks one character back, and there it reads
// the character the line held before the loop dealt with it, which the caller passes.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/strings.h"

namespace app {

inline constexpr std::size_t kNoOccurrence = std::string_view::npos;

// The character before `from` as the line held it in the file; kLineStart at the line's start.
inline constexpr int kLineStart = -1;
// Take the character before `from` from the text itself (it was not edited).
inline constexpr int kFromText = -2;

// WordCharSet: 0-9, A-Z, "_" and a-z.
inline bool IsWordChar(char ch) { return support::WordCharSet(ch); }

// The first occurrence of search in text at or after `from`; an empty search never matches.
std::size_t FindPlain(std::string_view search, std::string_view text, std::size_t from = 0);

// The first occurrence at or after `from` that counts as a whole word: the characters just
// outside it are not word characters (or it touches the start or the end of text). After an
// occurrence that does not count the scan goes on just after that occurrence's end.
// `before_from` is the character judged before an occurrence at `from` itself.
std::size_t FindWholeWord(std::string_view search, std::string_view text, std::size_t from = 0,
                          int before_from = kFromText);

// The position of the first whole-word occurrence, kNoOccurrence if none.
inline std::size_t WholeWordPos(std::string_view search, std::string_view text) {
  return FindWholeWord(search, text);
}

// The engine's search: whole words or plain.
inline std::size_t FindOccurrence(std::string_view search, std::string_view text, bool whole_words,
                                  std::size_t from = 0, int before_from = kFromText) {
  return whole_words ? FindWholeWord(search, text, from, before_from)
                     : FindPlain(search, text, from);
}

}  // namespace app
