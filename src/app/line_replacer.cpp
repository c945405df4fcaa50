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

void LineReplacer::MakeShadow(const std::string& line) {
  shadow_.assign(line);
  if (plan_.exact_case) return;
  for (char& ch : shadow_) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - ('a' - 'A'));
  }
}

void LineReplacer::NoteJoin(std::size_t pos, std::size_t removed) {
  // No join lies inside the removed text, since no occurrence reaches across one: those after
  // it move left with the rest of the line.
  auto after = std::upper_bound(joins_.begin(), joins_.end(), pos);
  for (auto it = after; it != joins_.end(); ++it) *it -= removed;
  joins_.insert(after, pos);
}

LineOutcome LineReplacer::Replace(std::string& line, OccurrenceHost& host) {
  LineOutcome outcome;
  if (plan_.search.empty()) return outcome;
  MakeShadow(line);
  joins_.clear();
  resume_points_.clear();
  const std::size_t search_len = plan_.search.size();
  const std::size_t replace_len = plan_.replacement.size();
  std::size_t from = 0;
  while (!outcome.quit && !host.QuitRequested()) {
    OccurrenceHit hit =
        FindOccurrence(plan_.search, shadow_, plan_.whole_words, from, joins_, &resume_points_);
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

    char answer = host.AskOccurrence();
    if (answer == 'A') host.SetAcceptAll();
    if (answer == 'Y' || answer == 'A') {
      ++outcome.accepted;
      if (replace_len == 0) NoteJoin(pos, search_len);
      if (plan_.keep_report_lines) {
        host.Accept(line_before_, line);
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
  return outcome;
}

}  // namespace app
