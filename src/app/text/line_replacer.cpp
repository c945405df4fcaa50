#include "app/text/line_replacer.h"

#include <algorithm>

#include "app/text/occurrence_search.h"

namespace app {

ReplacePlan MakeReplacePlan(std::string_view search, std::string_view replacement, bool exact_case,
                            bool whole_words, bool keep_report_lines) {
  ReplacePlan plan;
  plan.search = search;
  plan.replacement = replacement;
  plan.exact_case = exact_case;
  plan.whole_words = whole_words;
  plan.keep_report_lines = keep_report_lines;
  return plan;
}

ReplacePlan MakeReplacePlan(const RunPlan& run) {
  return MakeReplacePlan(run.search_text.view(), run.replacement_text.view(), run.exact_case,
                         run.whole_words, run.summary_report);
}

LineReplacer::LineReplacer(const ReplacePlan& plan, std::size_t windowed_from)
    : plan_(plan),
      rule_(plan.search, plan.exact_case, plan.whole_words),
      windowed_from_(windowed_from) {}

std::size_t LineReplacer::Next(std::string_view line, std::size_t from) const {
  const std::size_t len = plan_.search.size();
  if (line.size() < len) return kNoOccurrence;
  const std::size_t last = line.size() - len;
  // Whatever was dealt with before `from` was the line's own text as read here: the search
  // never looks at what an edit put in its place.
  std::size_t pos = rule_.FindOccurrenceAt(line.data(), line.size(), from, last);
  return pos == kNoLine ? kNoOccurrence : pos;
}

bool LineReplacer::Decide(OccurrenceHost& host, std::string_view taken_out, LineOutcome& outcome) {
  char answer = host.AskOccurrence();
  if (answer == 'A') host.SetAcceptAll();
  if (answer == 'Y' || answer == 'A') {
    ++outcome.accepted;
    if (taken_out != plan_.replacement) outcome.altered = true;
    return true;
  }
  if (answer == 'Q') {
    outcome.quit = true;
    host.RequestQuit();
  }
  return false;
}

LineOutcome LineReplacer::Replace(std::string_view line, std::string& changed,
                                  OccurrenceHost& host) {
  LineOutcome outcome;
  changed.clear();
  if (plan_.search.empty() || !rule_.can_match()) {
    changed.assign(line);
    return outcome;
  }
  const std::size_t search_len = plan_.search.size();
  const std::string_view replacement = plan_.replacement;
  const bool shows = host.ShowsEachChange();
  const bool report = plan_.keep_report_lines;
  std::size_t copied = 0;  // line[0, copied) is in `changed`, as the loop left it
  // The line as it stands before the next change: as read until a change is kept, then the
  // line after the last change kept, which the two of lines_ hold in turn. A kept change copies
  // the line once, a declined one not at all.
  std::string_view before = line;
  std::size_t next = 0;  // the one of lines_ the line after the next kept change goes into
  std::size_t from = 0;
  while (!outcome.quit && !host.QuitRequested()) {
    const std::size_t pos = Next(line, from);
    if (pos == kNoOccurrence) break;
    changed.append(line, copied, pos - copied);
    const std::size_t at = changed.size();  // the occurrence's place in the line as it stands
    const std::string_view taken_out = line.substr(pos, search_len);
    const std::string_view rest = line.substr(pos + search_len);
    if (shows) {
      // The line as it stands, as far as it can be shown, put after what is built so far and
      // taken off again.
      const std::size_t shown_rest =
          line.size() < windowed_from_ ? rest.size() : std::min(rest.size(), kShownAfterStretch);
      changed.append(taken_out);
      changed.append(rest.substr(0, shown_rest));
      host.ShowFrom(changed, at, search_len);
      changed.resize(at);
      changed.append(replacement);
      changed.append(rest.substr(0, shown_rest));
      host.ShowTo(changed, at, replacement.size());
      changed.resize(at);
    }
    if (!shows || Decide(host, taken_out, outcome)) {
      if (!shows) {
        ++outcome.accepted;
        if (taken_out != replacement) outcome.altered = true;
      }
      changed.append(replacement);
      if (report) {
        std::string& after = lines_[next];
        after.assign(changed);
        after.append(rest);
        host.Accept(before, after);
        before = after;
        next ^= 1;
      } else {
        host.Accept({}, {});
      }
    } else {
      changed.append(taken_out);
    }
    copied = from = pos + search_len;
    if (shows) host.ClearMatchRows();
  }
  changed.append(line, copied);
  return outcome;
}

}  // namespace app
