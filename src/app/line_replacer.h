// The occurrence loop of one line. The search runs in a shadow copy of the line (upper-cased
// when exact case is off); each occurrence is replaced in the line, shown, offered, and then
// either kept or undone, and in the shadow it reads as a mask from then on, so that it is never
// offered again while the search may still start from the left of the line. The loop talks to
// the file's run only through OccurrenceHost: a few calls per occurrence, none per byte.
// A long line is held edited only up to a horizon that moves on ahead of the search; beyond it
// the line waits as it was read. An edit then moves only the text up to the horizon, so that a
// line costs time in proportion to its length however many occurrences it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/occurrence_search.h"
#include "app/run_settings.h"

namespace app {

// What the loop needs for the whole run; made once, before the walk.
struct ReplacePlan {
  std::string search;       // as searched for: upper-cased already when exact case is off
  std::string replacement;  // inserted exactly as typed
  // What an inserted replacement and a declined occurrence read as in the shadow: blanks, as
  // long as the replacement and the search text. A search text made only of blanks would be
  // found again inside blank masks without end, so it is masked with 00h, which it cannot hold.
  std::string replace_mask;
  std::string search_mask;
  bool exact_case = false;
  bool whole_words = false;
  bool keep_report_lines = false;  // pass LineBefore and LineAfter on accepted changes
};

// The plan from the prepared settings (search text already upper-cased when exact case is off).
ReplacePlan MakeReplacePlan(const RunSettings& settings);
ReplacePlan MakeReplacePlan(std::string_view search, std::string_view replacement, bool exact_case,
                            bool whole_words, bool keep_report_lines);

// The file's side of the loop. Positions are 0-based in the line shown.
class OccurrenceHost {
 public:
  // Tested before every search in the line.
  virtual bool QuitRequested() = 0;
  // The line with the occurrence at pos, len long, before it is replaced ("From:" row). Of a
  // line longer than the horizon, only its start up to at least kShownPast characters past
  // the occurrence may be given.
  virtual void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) = 0;
  // The line with the replacement at pos, len long ("  To:" row); len may be 0. The same holds
  // for a long line.
  virtual void ShowTo(std::string_view line, std::size_t pos, std::size_t len) = 0;
  // 'Y', 'N', 'A' or 'Q'; Y at once in an automatic run or after A. Anything else declines.
  virtual char AskOccurrence() = 0;
  // Answer A: from now on the file's questions answer Y by themselves. Accept follows.
  virtual void SetAcceptAll() = 0;
  // An accepted change: count it and, with the report on, write its entry. The views hold the
  // whole line just before and just after the change when keep_report_lines is on, else are
  // empty; they are valid only during the call.
  virtual void Accept(std::string_view line_before, std::string_view line_after) = 0;
  // Both rows of the occurrence blanked again.
  virtual void ClearMatchRows() = 0;
  // Answer Q: the run stops after this line.
  virtual void RequestQuit() = 0;

 protected:
  ~OccurrenceHost() = default;
};

struct LineOutcome {
  std::int32_t accepted = 0;  // changes kept in this line
  bool quit = false;          // Q was answered
};

// How far past an occurrence's start a long line is shown to the host at least (the status
// window shows 70 characters from 9 before it).
inline constexpr std::size_t kShownPast = 80;
// Lines up to this length are edited whole; of a longer one, a few kilobytes at a time are
// taken in ahead of the search.
inline constexpr std::size_t kHorizon = 64 * 1024;
inline constexpr std::size_t kHorizonStep = 4 * 1024;

// Runs the loop over lines one after another; keeps its work strings between lines so that a
// line costs no allocation once the longest line has been seen.
class LineReplacer {
 public:
  // horizon: lines up to it are edited whole (tests give small ones).
  explicit LineReplacer(const ReplacePlan& plan, std::size_t horizon = kHorizon)
      : plan_(plan),
        horizon_(horizon > 0 ? horizon : 1),
        step_(horizon_ < kHorizonStep ? horizon_ : kHorizonStep) {}

  // Edits `line` (its text without the line end) in place.
  LineOutcome Replace(std::string& line, OccurrenceHost& host);

  // The shadow as the last call left it, up to its horizon (tests).
  const std::string& shadow() const { return shadow_; }

 private:
  bool Complete() const { return rest_from_ >= rest_.size(); }
  void AppendShadow(std::string_view text);
  // Moves up to count bytes of the rest of the line into line and its shadow.
  void TakeIn(std::string& line, std::size_t count);
  // The first occurrence from `from`, as a search of the whole line would find it.
  OccurrenceHit FindFrom(std::string& line, std::size_t from);
  // The whole line: what is held edited and the rest as read.
  std::string_view WholeLine(const std::string& line, std::string& whole) const;

  const ReplacePlan& plan_;
  std::size_t horizon_;
  std::size_t step_;  // how far the horizon moves on at least
  std::string shadow_;
  std::string saved_text_;
  std::string line_before_;
  std::string line_after_;
  std::string rest_;  // the line as read; from rest_from_ on, not yet taken in
  std::size_t rest_from_ = 0;
};

}  // namespace app
