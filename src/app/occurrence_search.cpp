#include "app/occurrence_search.h"

#include <algorithm>

namespace app {
namespace {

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

bool ReachesAcross(Joins joins, std::size_t pos, std::size_t len) {
  if (joins.empty()) return false;
  auto after = std::upper_bound(joins.begin(), joins.end(), pos);
  return after != joins.end() && *after < pos + len;
}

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

void WordChain::Reset() {
  rejected_.clear();
  floor_ = 0;
}

void WordChain::Rejected(std::size_t pos, std::size_t len) {
  // A long line of rejections need not be kept whole: the oldest are let go, and a search
  // from after them still passes them the same way.
  constexpr std::size_t kKept = 4096;
  if (rejected_.size() >= kKept) {
    floor_ = std::max(floor_, rejected_[kKept / 2 - 1] + len);
    rejected_.erase(rejected_.begin(), rejected_.begin() + kKept / 2);
  }
  rejected_.push_back(pos);
}

std::size_t WordChain::RestartAfter(std::size_t pos, std::size_t len) {
  // A rejection that read the character at pos (or beyond) no longer holds.
  while (!rejected_.empty() && rejected_.back() + len >= pos) rejected_.pop_back();
  if (rejected_.empty() && floor_ != 0 && floor_ >= pos) floor_ = 0;  // let go too early
  std::size_t base = rejected_.empty() ? floor_ : rejected_.back() + len;
  // No occurrence was passed between base and pos - len, and none can appear there: starting
  // at pos - len finds what starting at base would.
  return std::max(base, pos >= len ? pos - len : 0);
}

OccurrenceHit FindWholeWord(std::string_view search, std::string_view text, std::size_t from,
                            WordChain* chain, Joins joins) {
  if (search.empty() || text.empty()) return {};
  const std::size_t len = search.size();
  std::size_t resume = from;
  while (true) {
    std::size_t pos = FindStanding(search, text, resume, joins);
    if (pos == kNoOccurrence) return {};
    std::size_t end = pos + len;
    bool free_before = pos == 0 || !IsWordChar(text[pos - 1]);
    bool free_after = end == text.size() || !IsWordChar(text[end]);
    if (free_before && free_after) return {pos, chain ? chain->RestartAfter(pos, len) : 0};
    if (chain) chain->Rejected(pos, len);
    resume = end;
  }
}

}  // namespace app
