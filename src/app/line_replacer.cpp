/*
 * Turns the occurrences in a line into replacements that the host has answered for, either in the
 * line itself or, from a length limit on, in a front part that grows over the untouched original.
 * Both ways follow one cycle: find in the folded shadow, show, save the old bytes, edit text and
 * shadow together, ask, then keep the edit or write the saved bytes back. Text and shadow stay
 * equal in length, so a position found in one holds in the other. The place to go on from and the
 * character read before it pass from one occurrence to the next.
 */
#include "app/line_replacer.h"

#include <algorithm>

#include "app/occurrence_search.h"
#include "platform/utf8.h"
#include "support/utf8_text.h"

namespace app {

ReplacePlan MakeReplacePlan(std::string_view search, std::string_view replacement, bool exact_case,
                            bool whole_words, bool keep_report_lines) {
  ReplacePlan plan;
  plan.search = search;
  plan.replacement = replacement;
  plan.replace_mask.assign(replacement.size(), ' ');
  plan.search_mask.assign(search.size(), ' ');
  plan.exact_case = exact_case;
  plan.whole_words = whole_words;
  plan.keep_report_lines = keep_report_lines;
  return plan;
}

ReplacePlan MakeReplacePlan(const RunSettings& settings) {
  // Any flag value but 0 counts as on; the summary report setting decides whether each accepted
  // change costs copies of the whole line.
  return MakeReplacePlan(settings.search_text.view(), settings.replacement_text.view(),
                         settings.exact_case != 0, settings.whole_words != 0,
                         settings.summary_report != 0);
}

namespace {

// Folds ASCII letters only; every other byte, including those of multi-byte UTF-8 characters,
// passes unchanged.
inline char FoldUpper(char ch) {
  return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - ('a' - 'A')) : ch;
}

}  // namespace

LineReplacer::LineReplacer(const ReplacePlan& plan, std::size_t windowed_from)
    : plan_(plan),
      rule_(plan.search, plan.exact_case, plan.whole_words),
      windowed_from_(windowed_from) {}

LineOutcome LineReplacer::Replace(std::string& line, OccurrenceHost& host) {
  // Without this, a declined occurrence would move the search on by zero bytes and the loop could
  // stand still.
  if (plan_.search.empty()) return {};
  // The window searches the untouched rest as the file scan does, which knows that no line
  // holds a line end; a search text that could match only such a line goes the whole way.
  if (line.size() >= windowed_from_ && rule_.can_match()) return ReplaceWindowed(line, host);
  return ReplaceWhole(line, host);
}

void LineReplacer::MakeShadow(const std::string& line) {
  shadow_.assign(line);
  if (plan_.exact_case) return;
  if (rule_.folds_utf8()) {
    support::FoldUtf8InPlace(shadow_);
    return;
  }
  for (char& ch : shadow_) ch = FoldUpper(ch);
}

// With search "AB", replacement "xyz" and exact case off, "abab" has the shadow "ABAB" and a find
// at 0. The edit gives "xyzab" over a shadow of three blanks and "AB". If accepted, the search
// goes on from 3; if declined, the line is "abab" again, the shadow two blanks and "AB", and the
// search goes on from 2.
LineOutcome LineReplacer::ReplaceWhole(std::string& line, OccurrenceHost& host) {
  LineOutcome outcome;
  MakeShadow(line);
  const std::size_t search_len = plan_.search.size();
  const std::size_t replace_len = plan_.replacement.size();
  std::size_t from = 0;
  Before before_from = kLineStart;
  while (!outcome.quit && !host.QuitRequested()) {
    const std::size_t pos =
        FindOccurrence(plan_.search, shadow_, plan_.whole_words, from, before_from);
    if (pos == kNoOccurrence) break;

    // Must be copied before the edit below; changes accepted earlier in the line are already in
    // it.
    if (plan_.keep_report_lines) line_before_.assign(line);
    host.ShowFrom(line, pos, search_len);
    // Taken from the line, not the shadow, so that declining brings back the original letter case.
    saved_text_.assign(line, pos, search_len);
    line.replace(pos, search_len, plan_.replacement);
    shadow_.replace(pos, search_len, plan_.replace_mask);
    host.ShowTo(line, pos, replace_len);

    if (Decide(host, outcome)) {
      if (plan_.keep_report_lines) {
        host.Accept(line_before_, line);
      } else {
        host.Accept({}, {});
      }
      from = pos + replace_len;
    } else {
      line.replace(pos, replace_len, saved_text_);
      shadow_.replace(pos, replace_len, plan_.search_mask);
      from = pos + search_len;
    }
    // The next search goes on after this occurrence and never back into its text or mask; a
    // whole word just after it is judged by what the line held there as read.
    before_from = BeforeAfter(saved_text_, rule_.by_character());
    host.ClearMatchRows();
  }
  return outcome;
}

// Grows the front until it holds `end` bytes of the line as it now stands, or until the original
// runs out. It leaves clean_from_ alone, since what it appends is unedited.
void LineReplacer::CoverTo(std::size_t end) {
  if (end <= front_.size()) return;
  std::size_t count = std::min(end - front_.size(), original_.size() - next_);
  if (rule_.folds_utf8()) {
    // A character is folded whole: the front never ends inside one.
    const std::size_t most = count + 3;
    // At most three continuation bytes are added, so a long run of stray ones in malformed text
    // cannot pull in the whole rest.
    while (count < most && next_ + count < original_.size() &&
           platform::IsUtf8Continuation(static_cast<unsigned char>(original_[next_ + count]))) {
      ++count;
    }
  }
  std::size_t start = front_shadow_.size();
  front_.append(original_, next_, count);
  front_shadow_.append(original_, next_, count);
  if (rule_.folds_utf8()) {
    // Only the new bytes are folded; those before `start` are folded already or belong to a mask.
    support::FoldUtf8InPlace(std::span<char>(front_shadow_.data() + start, count));
  } else if (!plan_.exact_case) {
    for (std::size_t k = start; k < front_shadow_.size(); ++k) {
      front_shadow_[k] = FoldUpper(front_shadow_[k]);
    }
  }
  next_ += count;
}

char LineReplacer::LineAt(std::size_t pos) const {
  return pos < front_.size() ? front_[pos] : original_[next_ + pos - front_.size()];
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
  // The length test also keeps the subtraction below, which gives the last place where the search
  // text still fits, from wrapping round.
  if (rest == 0 || original_.size() < len) return kNoOccurrence;
  // From first_in_rest on the front is an unedited copy of original_ (FindInWindowed made
  // sure of that), so the search goes on in original_ itself.
  std::size_t start = std::max(from, first_in_rest);
  std::size_t found = rule_.FindCandidate(original_.data(), original_.size(), next_ + start - front,
                                          original_.size() - len);
  return found == kNoLine ? kNoOccurrence : front + found - next_;
}

std::size_t LineReplacer::FindInWindowed(std::size_t from, Before before_from) {
  const std::size_t len = plan_.search.size();
  // The front must reach this far past the last edit, or to the line's end, before NextCandidate
  // may map a front position back into original_.
  CoverTo(clean_from_ + len + 1);
  // Moves past rejected candidates while `from` stays put as the left limit for reading the
  // characters before one.
  std::size_t resume = from;
  const std::size_t reach = rule_.judge_reach();
  while (true) {
    std::size_t pos = NextCandidate(resume);
    if (pos == kNoOccurrence || !plan_.whole_words) return pos;
    // Nothing before `from` is read: an edit may lie there. Just after an edit the character
    // before reads as the line held it, not as the edit left it.
    char before[support::kWordCharReach];
    char after[support::kWordCharReach];
    std::size_t first = pos - std::min(pos - from, reach);
    for (std::size_t k = first; k < pos; ++k) before[k - first] = LineAt(k);
    std::size_t after_size = std::min(reach, LineSize() - pos - len);
    for (std::size_t k = 0; k < after_size; ++k) after[k] = LineAt(pos + len + k);
    // Right at `from` there is no character to read before the candidate, so before_from stands in
    // for it.
    bool stands = pos == from
                      ? before_from != Before::kWordChar &&
                            !support::WordCharStartingAt(std::string_view(after, after_size),
                                                         rule_.by_character())
                      : StandsAsWord(std::string_view(before, pos - first),
                                     std::string_view(after, after_size), rule_.by_character());
    if (stands) return pos;
    resume = pos + len;
  }
}

void LineReplacer::EditFront(std::size_t pos, std::size_t old_len, std::string_view text,
                             std::string_view mask) {
  front_.replace(pos, old_len, text);
  front_shadow_.replace(pos, old_len, mask);
  // For an edit at 5 of 3 bytes into 4, with clean_from_ at 0, the clean part begins at 9. Undoing
  // it replaces 4 bytes by 3 and takes this first branch: 9 - 4 + 3 = 8, just after the restored
  // text.
  if (clean_from_ >= pos + old_len) {
    clean_from_ = clean_from_ - old_len + text.size();
  } else {
    clean_from_ = pos + text.size();
  }
}

bool LineReplacer::Decide(OccurrenceHost& host, LineOutcome& outcome) {
  char answer = host.AskOccurrence();
  if (answer == 'A') host.SetAcceptAll();
  if (answer == 'Y' || answer == 'A') {
    ++outcome.accepted;
    // Accepting a replacement equal to the bytes it took out is counted but does not mark the line
    // as altered.
    if (saved_text_ != plan_.replacement) outcome.altered = true;
    return true;
  }
  if (answer == 'Q') {
    outcome.quit = true;
    host.RequestQuit();
  }
  // Q lands here too, so the occurrence on offer is undone before the loop ends, while changes
  // accepted earlier stay.
  return false;
}

void LineReplacer::WholeWindowedLine(std::string& out) const {
  out.assign(front_);
  out.append(original_, next_, std::string::npos);
}

LineOutcome LineReplacer::ReplaceWindowed(std::string& line, OccurrenceHost& host) {
  LineOutcome outcome;
  // From here until the final swap `line` holds no usable text; the current line is front_ plus
  // the rest of original_.
  original_.swap(line);
  front_.clear();
  front_shadow_.clear();
  next_ = 0;
  clean_from_ = 0;
  const std::size_t search_len = plan_.search.size();
  const std::size_t replace_len = plan_.replacement.size();
  std::size_t from = 0;
  Before before_from = kLineStart;
  while (!outcome.quit && !host.QuitRequested()) {
    const std::size_t pos = FindInWindowed(from, before_from);
    if (pos == kNoOccurrence) break;

    // The find may lie beyond the front, in original_; it has to be brought in before it can be
    // shown, saved and edited.
    CoverTo(pos + search_len + kShownAfterStretch);
    host.ShowFrom(front_, pos, search_len);
    saved_text_.assign(front_, pos, search_len);
    EditFront(pos, search_len, plan_.replacement, plan_.replace_mask);
    host.ShowTo(front_, pos, replace_len);

    if (Decide(host, outcome)) {
      if (plan_.keep_report_lines) {
        WholeWindowedLine(line_after_);
        line_before_.assign(line_after_);
        // Takes back this one change in the copy, so both report lines carry the earlier accepted
        // changes and differ only here.
        line_before_.replace(pos, replace_len, saved_text_);
        host.Accept(line_before_, line_after_);
      } else {
        host.Accept({}, {});
      }
      from = pos + replace_len;
    } else {
      EditFront(pos, replace_len, saved_text_, plan_.search_mask);
      from = pos + search_len;
    }
    before_from = BeforeAfter(saved_text_, rule_.by_character());
    host.ClearMatchRows();
  }
  // Every way out of the loop passes here, a quit before the first search included, so the
  // untouched rest is never lost.
  front_.append(original_, next_, std::string::npos);
  line.swap(front_);
  return outcome;
}

}  // namespace app
