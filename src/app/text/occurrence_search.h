// The search for the search text in a line's shadow copy: the first occurrence from a point
// on, or the first one that stands as a whole word. Positions are 0-based; kNoOccurrence means
// none. Lines are of any length. The shadow is already case-folded when exact case is off, so
// these compare bytes exactly.
//
// Whole words are judged by characters when the search text is well-formed UTF-8: a letter,
// combining mark or digit of any script, or "_", written in UTF-8 next to an occurrence makes
// it part of a longer word; a byte that is no part of a well-formed character never does. A
// search text in another encoding is judged by bytes, 0-9, A-Z, "_" and a-z, as the text is
// then not read as UTF-8 at all.
//
// The occurrence loop searches on from the end of what it last dealt with, never back into it:
// what lies before that point (inserted text, masks, the join a deletion left) is no part of
// any occurrence. Only the whole-word judgement looks one character back, and there it reads
// the character the line held before the loop dealt with it, which the caller passes.
#pragma once

#include <cstddef>
#include <string_view>

#include "support/utf8_text.h"

namespace app {

inline constexpr std::size_t kNoOccurrence = std::string_view::npos;

// What stood just before `from` as the line held it in the file.
enum class Before {
  kFromText,    // take it from the text itself (it was not edited)
  kNoWordChar,  // the line's start, or a character that is not a word character
  kWordChar,
};
inline constexpr Before kLineStart = Before::kNoWordChar;

// Whether whole words are judged by UTF-8 characters (true) or by bytes.
inline bool JudgesByCharacter(std::string_view search) { return support::IsWellFormedUtf8(search); }

// What stands before the point just after `taken_out`, the text the line held there.
inline Before BeforeAfter(std::string_view taken_out, bool by_character) {
  return support::WordCharEndingAt(taken_out, by_character) ? Before::kWordChar
                                                            : Before::kNoWordChar;
}

// The first occurrence of search in text at or after `from`; an empty search never matches.
std::size_t FindPlain(std::string_view search, std::string_view text, std::size_t from = 0);

// The first occurrence at or after `from` that counts as a whole word: the characters just
// outside it are not word characters (or it touches the start or the end of text). After an
// occurrence that does not count the scan goes on just after that occurrence's end.
// `before_from` is what is judged before an occurrence at `from` itself; with any other value
// than kFromText nothing before `from` is looked at.
std::size_t WholeWordPos(std::string_view search, std::string_view text, std::size_t from = 0,
                         Before before_from = Before::kFromText);

// The engine's search: whole words or plain.
inline std::size_t FindOccurrence(std::string_view search, std::string_view text, bool whole_words,
                                  std::size_t from = 0, Before before_from = Before::kFromText) {
  return whole_words ? WholeWordPos(search, text, from, before_from)
                     : FindPlain(search, text, from);
}

}  // namespace app
