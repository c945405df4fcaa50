/*
 * Finds byte-exact occurrences; the whole-word search loops over plain finds, testing the
 * characters on either side of each hit until one stands alone.
 */
#include "app/text/occurrence_search.h"

namespace app {

std::size_t FindPlain(std::string_view search, std::string_view text, std::size_t from) {
  if (search.empty()) return kNoOccurrence;
  return text.find(search, from);
}

std::size_t WholeWordPos(std::string_view search, std::string_view text, std::size_t from,
                         Before before_from) {
  // An empty search would match without advancing, so the loop below could run forever.
  if (search.empty() || text.empty()) return kNoOccurrence;
  const std::size_t len = search.size();
  const bool by_character = JudgesByCharacter(search);
  // An edit may lie before `from`: the judgement reads nothing of it.
  const std::size_t floor = before_from == Before::kFromText ? 0 : from;
  std::size_t resume = from;
  while (true) {
    std::size_t pos = text.find(search, resume);
    if (pos == kNoOccurrence) return kNoOccurrence;
    std::size_t end = pos + len;
    bool word_before;
    // Only a hit exactly at `from` needs the caller's verdict; a later one has unedited text
    // before it.
    if (pos == from && before_from != Before::kFromText) {
      word_before = before_from == Before::kWordChar;
    } else {
      word_before = support::WordCharEndingAt(text.substr(floor, pos - floor), by_character);
    }
    if (!word_before && !support::WordCharStartingAt(text.substr(end), by_character)) return pos;
    // Overlapping hits are skipped: "aa" in "aaa" fails at 0, and 1 is never tried.
    resume = end;
  }
}

}  // namespace app
