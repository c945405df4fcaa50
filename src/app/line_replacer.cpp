#include "app/line_replacer.h"

#include <algorithm>

#include "app/occurrence_search.h"

namespace app {

ReplacePlan MakeReplacePlan(std::string_view search, std::string_view replacement, bool exact_case,
                            bool whole_words, bool keep_report_lines) {
  ReplacePlan plan;
  plan.search = search;
  plan.replacement = replacement;
  bool only_blanks = !search.empty() &&
                     std::all_of(search.begin(), search.end(), [](char ch) { return ch == ' '; });
  char mask = only_blanks ? '\0' : ' ';
  plan.replace_mask.assign(replacement.size(), mask);
  plan.search_mask.assign(search.size(), mask);
  plan.exact_case = exact_case;
  plan.whole_words = whole_words;
  plan.keep_report_lines = keep_report_lines;
  return plan;
}

ReplacePlan MakeReplacePlan(const RunSettings& settings) {
  return MakeReplacePlan(settings.search_text.view(), settings.replacement_text.view(),
                         settings.exact_case != 0, settings.whole_words != 0,
                         settings.summary_report != 0);
}

namespace {

inline char FoldUpper(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

}  // namespace

LineReplacer::LineReplacer(const ReplacePlan& plan, std::size_t windowed_from)
    : plan_(plan),
      rule_(plan.search, plan.exact_case, plan.whole_words),
      windowed_from_(windowed_from) {}

LineOutcome LineReplacer::Replace(std::string& line, OccurrenceHost& host) {
  if (plan_.search.empty()) return {};
  // The window searches the untouched rest as the file scan does, which knows that no line
  // holds a line end; a search text that could match only such a line goes the whole way.
  if (line.size() >= windowed_from_ && rule_.can_match()) return ReplaceWindowed(line, host);
  return ReplaceWhole(line, host);
}

void LineReplacer::MakeShadow(const std::string& line) {
  shadow_.assign(line);
  if (plan_.exact_case) return;
  for (char& ch : shadow_) ch = FoldUpper(ch);
}

LineOutcome LineReplacer::ReplaceWhole(std::string& line, OccurrenceHost& host) {
  LineOutcome outcome;
  MakeShadow(line);
  chain_.Reset();
  joins_.clear();
  const std::size_t search_len = plan_.search.size();
  const std::size_t replace_len = plan_.replacement.size();
  std::size_t from = 0;
  while (!outcome.quit && !host.QuitRequested()) {
    OccurrenceHit hit =
        FindOccurrence(plan_.search, shadow_, plan_.whole_words, from, &chain_, joins_);
    if (!hit.found()) break;
    const std::size_t pos = hit.pos;
    // Everything left of the restart point reads the same after the edit at pos, so the next
    // search may begin there and still find what a search from the start would.
    from = hit.restart;

    if (plan_.keep_report_lines) line_before_.assign(line);
    host.ShowFrom(line, pos, search_len);
    saved_text_.assign(line, pos, search_len);
    line.replace(pos, search_len, plan_.replacement);
    shadow_.replace(pos, search_len, plan_.replace_mask);
    host.ShowTo(line, pos, replace_len);

    if (Decide(host, outcome, pos)) {
      if (plan_.keep_report_lines) {
        host.Accept(line_before_, line);
      } else {
        host.Accept({}, {});
      }
    } else {
      line.replace(pos, replace_len, saved_text_);
      shadow_.replace(pos, replace_len, plan_.search_mask);
    }
    host.ClearMatchRows();
  }
  return outcome;
}

void LineReplacer::CoverTo(std::size_t end) {
  if (end <= front_.size()) return;
  std::size_t count = std::min(end - front_.size(), original_.size() - next_);
  std::size_t start = front_shadow_.size();
  front_.append(original_, next_, count);
  front_shadow_.append(original_, next_, count);
  if (!plan_.exact_case) {
    for (std::size_t k = start; k < front_shadow_.size(); ++k) {
      front_shadow_[k] = FoldUpper(front_shadow_[k]);
    }
  }
  next_ += count;
}

int LineReplacer::ShadowAt(std::size_t pos) const {
  char ch = pos < front_.size() ? front_shadow_[pos] : original_[next_ + pos - front_.size()];
  return static_cast<unsigned char>(plan_.exact_case ? ch : FoldUpper(ch));
}

// The first place at or after `from` where the search text stands in the line's shadow,
// judged or not.
std::size_t LineReplacer::NextCandidate(std::size_t from) const {
  const std::size_t len = plan_.search.size();
  const std::size_t front = front_.size();
  const std::size_t rest = original_.size() - next_;
  std::size_t first_in_rest = 0;
  // Starts whose occurrence, and the character after it, lie in the front.
  std::size_t room = rest > 0 ? len + 1 : len;
  if (front >= room) {
    std::size_t last_in_front = front - room;
    if (from <= last_in_front) {
      std::size_t pos = front_shadow_.find(plan_.search, from);
      if (pos != std::string::npos && pos <= last_in_front) return pos;
    }
    first_in_rest = last_in_front + 1;
  }
  if (rest == 0 || original_.size() < len) return kNoOccurrence;
  // From first_in_rest on the front is an unedited copy of original_ (FindInWindowed made
  // sure of that), so the search goes on in original_ itself.
  std::size_t start = std::max(from, first_in_rest);
  std::size_t found = rule_.FindCandidate(original_.data(), original_.size(), next_ + start - front,
                                          original_.size() - len);
  return found == kNoLine ? kNoOccurrence : front + found - next_;
}

OccurrenceHit LineReplacer::FindInWindowed(std::size_t from) {
  const std::size_t len = plan_.search.size();
  CoverTo(clean_from_ + len + 1);
  std::size_t resume = from;
  while (true) {
    std::size_t pos = NextCandidate(resume);
    if (pos == kNoOccurrence) return {};
    if (ReachesAcross(joins_, pos, len)) {
      resume = pos + 1;
      continue;
    }
    // An occurrence that starts further left than this lies wholly left of the coming edit.
    if (!plan_.whole_words) return {pos, pos + 1 >= len ? pos + 1 - len : 0};
    int before = pos == 0 ? -1 : ShadowAt(pos - 1);
    int after = pos + len == LineSize() ? -1 : ShadowAt(pos + len);
    if (StandsAsWord(before, after)) return {pos, chain_.RestartAfter(pos, len)};
    chain_.Rejected(pos, len);
    resume = pos + len;
  }
}

void LineReplacer::EditFront(std::size_t pos, std::size_t old_len, std::string_view text,
                             std::string_view mask) {
  front_.replace(pos, old_len, text);
  front_shadow_.replace(pos, old_len, mask);
  if (clean_from_ >= pos + old_len) {
    clean_from_ = clean_from_ - old_len + text.size();
  } else {
    clean_from_ = pos + text.size();
  }
}

bool LineReplacer::Decide(OccurrenceHost& host, LineOutcome& outcome, std::size_t pos) {
  char answer = host.AskOccurrence();
  if (answer == 'A') host.SetAcceptAll();
  if (answer == 'Y' || answer == 'A') {
    ++outcome.accepted;
    if (plan_.replacement.empty()) NoteJoin(pos, plan_.search.size());
    return true;
  }
  if (answer == 'Q') {
    outcome.quit = true;
    host.RequestQuit();
  }
  return false;
}

void LineReplacer::NoteJoin(std::size_t pos, std::size_t removed) {
  // No join lies inside the removed text, since no occurrence reaches across one: those after
  // it move left with the rest of the line.
  auto after = std::upper_bound(joins_.begin(), joins_.end(), pos);
  for (auto it = after; it != joins_.end(); ++it) *it -= removed;
  joins_.insert(after, pos);
}

void LineReplacer::WholeWindowedLine(std::string& out) const {
  out.assign(front_);
  out.append(original_, next_, std::string::npos);
}

LineOutcome LineReplacer::ReplaceWindowed(std::string& line, OccurrenceHost& host) {
  LineOutcome outcome;
  original_.swap(line);
  front_.clear();
  front_shadow_.clear();
  next_ = 0;
  clean_from_ = 0;
  chain_.Reset();
  joins_.clear();
  const std::size_t search_len = plan_.search.size();
  const std::size_t replace_len = plan_.replacement.size();
  std::size_t from = 0;
  while (!outcome.quit && !host.QuitRequested()) {
    OccurrenceHit hit = FindInWindowed(from);
    if (!hit.found()) break;
    const std::size_t pos = hit.pos;
    from = hit.restart;

    CoverTo(pos + search_len + kShownAfterStretch);
    host.ShowFrom(front_, pos, search_len);
    saved_text_.assign(front_, pos, search_len);
    EditFront(pos, search_len, plan_.replacement, plan_.replace_mask);
    host.ShowTo(front_, pos, replace_len);

    if (Decide(host, outcome, pos)) {
      if (plan_.keep_report_lines) {
        WholeWindowedLine(line_after_);
        line_before_.assign(line_after_);
        line_before_.replace(pos, replace_len, saved_text_);
        host.Accept(line_before_, line_after_);
      } else {
        host.Accept({}, {});
      }
    } else {
      EditFront(pos, replace_len, saved_text_, plan_.search_mask);
    }
    host.ClearMatchRows();
  }
  front_.append(original_, next_, std::string::npos);
  line.swap(front_);
  return outcome;
}

}  // namespace app
