#include "app/occurrence_search.h"

#include <algorithm>

namespace app {
namespace {

bool ReachesAcross(Joins joins, std::size_t pos, std::size_t len) {
  if (joins.empty()) return false;
  auto after = std::upper_bound(joins.begin(), joins.end(), pos);
  return after != joins.end() && *after < pos + len;
}

// The first place at or after `from` where search stands without reaching across a join.
std::size_t FindStanding(std::string_view search, std::string_view text, std::size_t from,
                         Joins joins) {
  std::size_t pos = text.find(search, from);
  while (pos != kNoOccurrence && ReachesAcross(joins, pos, search.size())) {
    pos = text.find(search, pos + 1);
  }
  return pos;
}

}  // namespace

OccurrenceHit FindPlain(std::string_view search, std::string_view text, std::size_t from,
                        Joins joins) {
  if (search.empty()) return {};
  std::size_t pos = FindStanding(search, text, from, joins);
  if (pos == kNoOccurrence) return {};
  // An occurrence that starts further left than this lies wholly in text left of `pos`, which
  // an edit at `pos` leaves alone, so it would have been found already.
  std::size_t restart = pos + 1 >= search.size() ? pos + 1 - search.size() : 0;
  return {pos, restart};
}

OccurrenceHit FindWholeWord(std::string_view search, std::string_view text, std::size_t from,
                            Joins joins, ResumePoints* resume_points) {
  if (search.empty() || text.empty()) return {};
  const std::size_t len = search.size();
  std::size_t resume = from;
  // The resume point in force before the last rejected occurrence of this scan, if any.
  std::size_t previous_resume = from;
  bool rejected_here = false;
  while (true) {
    std::size_t pos = FindStanding(search, text, resume, joins);
    if (pos == kNoOccurrence) return {};
    std::size_t end = pos + len;
    bool free_before = pos == 0 || !IsWordChar(text[pos - 1]);
    bool free_after = end == text.size() || !IsWordChar(text[end]);
    if (free_before && free_after) {
      // Every resume point left of pos still holds once the line is edited at pos; one at pos
      // ends a rejected occurrence judged by the character at pos, which the edit changes.
      if (resume_points != nullptr) {
        while (!resume_points->empty() && resume_points->back() >= pos) resume_points->pop_back();
        return {pos, resume_points->empty() ? 0 : resume_points->back()};
      }
      if (resume < pos || resume == 0) return {pos, resume};
      if (rejected_here) return {pos, previous_resume};
      return {pos, 0};  // `from` itself ended a rejected occurrence: only the start is sure
    }
    previous_resume = resume;
    resume = end;
    rejected_here = true;
    if (resume_points != nullptr) resume_points->push_back(end);
  }
}

}  // namespace app
