#include "app/line_replacer.h"

#include <algorithm>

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

void LineReplacer::AppendShadow(std::string_view text) {
  std::size_t folded_from = shadow_.size();
  shadow_.append(text);
  if (plan_.exact_case) return;
  for (std::size_t i = folded_from; i < shadow_.size(); ++i) {
    char& ch = shadow_[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - ('a' - 'A'));
  }
}

void LineReplacer::TakeIn(std::string& line, std::size_t count) {
  std::string_view more = std::string_view(rest_).substr(rest_from_, count);
  rest_from_ += more.size();
  line.append(more);
  AppendShadow(more);
}

OccurrenceHit LineReplacer::FindFrom(std::string& line, std::size_t from) {
  for (;;) {
    OccurrenceHit hit = FindOccurrence(plan_.search, shadow_, plan_.whole_words, from);
    // A hit counts once the byte after it is held too: a whole word is judged by it. No
    // occurrence that starts further left can end beyond the horizon.
    if (Complete() || (hit.found() && hit.pos + plan_.search.size() < shadow_.size())) return hit;
    // At least as far again as this search went, so that each byte is searched only a few
    // times however far the next occurrence lies.
    TakeIn(line, std::max(step_, shadow_.size() - from));
  }
}

std::string_view LineReplacer::WholeLine(const std::string& line, std::string& whole) const {
  if (Complete()) return line;
  whole.assign(line);
  whole.append(rest_, rest_from_);
  return whole;
}

LineOutcome LineReplacer::Replace(std::string& line, OccurrenceHost& host) {
  LineOutcome outcome;
  if (plan_.search.empty()) return outcome;
  rest_.clear();
  rest_from_ = 0;
  shadow_.clear();
  if (line.size() > horizon_) {
    rest_.swap(line);
    line.clear();
    TakeIn(line, step_);
  } else {
    AppendShadow(line);
  }
  const std::size_t search_len = plan_.search.size();
  const std::size_t replace_len = plan_.replacement.size();
  std::size_t from = 0;
  while (!outcome.quit && !host.QuitRequested()) {
    OccurrenceHit hit = FindFrom(line, from);
    if (!hit.found()) break;
    const std::size_t pos = hit.pos;
    // Everything left of the restart point reads the same after the edit at pos, so the next
    // search may begin there and still find what a search from the start would.
    from = hit.restart;
    std::size_t shown_to = pos + std::max(search_len, replace_len) + kShownPast;
    if (shown_to > line.size()) TakeIn(line, shown_to - line.size());

    if (plan_.keep_report_lines) line_before_.assign(WholeLine(line, line_after_));
    host.ShowFrom(line, pos, search_len);
    saved_text_.assign(line, pos, search_len);
    line.replace(pos, search_len, plan_.replacement);
    shadow_.replace(pos, search_len, plan_.replace_mask);
    host.ShowTo(line, pos, replace_len);

    char answer = host.AskOccurrence();
    if (answer == 'A') host.SetAcceptAll();
    if (answer == 'Y' || answer == 'A') {
      ++outcome.accepted;
      if (plan_.keep_report_lines) {
        host.Accept(line_before_, WholeLine(line, line_after_));
      } else {
        host.Accept({}, {});
      }
    } else {
      line.replace(pos, replace_len, saved_text_);
      shadow_.replace(pos, replace_len, plan_.search_mask);
      if (answer == 'Q') {
        outcome.quit = true;
        host.RequestQuit();
      }
    }
    host.ClearMatchRows();
  }
  // The rest of the line goes on as it was read.
  if (!Complete()) line.append(rest_, rest_from_);
  return outcome;
}

}  // namespace app
