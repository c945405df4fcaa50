#include "app/occurrence_search.h"

namespace app {

OccurrenceHit FindPlain(std::string_view search, std::string_view text, std::size_t from) {
  if (search.empty()) return {};
  std::size_t pos = text.find(search, from);
  if (pos == kNoOccurrence) return {};
  // An occurrence that starts further left than this lies wholly in text left of `pos`, which
  // an edit at `pos` leaves alone, so it would have been found already.
  std::size_t restart = pos + 1 >= search.size() ? pos + 1 - search.size() : 0;
  return {pos, restart};
}

OccurrenceHit FindWholeWord(std::string_view search, std::string_view text, std::size_t from) {
  if (search.empty() || text.empty()) return {};
  const std::size_t len = search.size();
  std::size_t resume = from;
  // The resume point in force before the previous rejected occurrence, and that occurrence.
  std::size_t previous_resume = from;
  std::size_t previous_pos = kNoOccurrence;
  while (true) {
    std::size_t pos = text.find(search, resume);
    if (pos == kNoOccurrence) return {};
    std::size_t end = pos + len;
    bool free_before = pos == 0 || !IsWordChar(text[pos - 1]);
    bool free_after = end == text.size() || !IsWordChar(text[end]);
    if (free_before && free_after) {
      // A rejected occurrence that ended right here was judged by the character at `pos`,
      // which the coming edit changes: a new search must judge it again.
      std::size_t restart =
          previous_pos != kNoOccurrence && previous_pos + len == pos ? previous_resume : resume;
      return {pos, restart};
    }
    previous_resume = resume;
    previous_pos = pos;
    resume = end;
  }
}

}  // namespace app
