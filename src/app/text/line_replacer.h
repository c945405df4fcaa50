// The occurrence loop of one line. The occurrences of a line are those the line held as read,
// found from left to right in the line itself (case-folded on the fly when exact case is off),
// each search going on where the last occurrence dealt with ends; each is replaced, shown,
// offered, and then either kept or undone. The changed line is built by copying, from the left:
// what lies between occurrences, then the replacement or the occurrence's own text, so that an
// occurrence costs a copy of its part of the line, however long the line. No occurrence is
// formed from inserted text or across the join a deletion leaves, since the search never looks
// at the changed line, and a whole word is judged by the characters the line held as read,
// also next to an edit. The loop talks to the file's run only through OccurrenceHost: a few
// calls per occurrence, none per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/run/run_plan.h"
#include "app/text/file_scan.h"
#include "app/text/occurrence_search.h"

namespace app {

// What the loop needs for the whole run; made once, before the walk.
struct ReplacePlan {
  std::string search;       // as searched for: upper-cased already when exact case is off
  std::string replacement;  // inserted exactly as typed
  bool exact_case = false;
  bool whole_words = false;
  bool keep_report_lines = false;  // pass LineBefore and LineAfter on accepted changes
};

// The plan for the run (its search text already upper-cased when exact case is off).
ReplacePlan MakeReplacePlan(const RunPlan& run);
ReplacePlan MakeReplacePlan(std::string_view search, std::string_view replacement, bool exact_case,
                            bool whole_words, bool keep_report_lines);

// The file's side of the loop. Positions are 0-based in the line shown. The line shown is the
// whole line or, for a very long line, a leading part of it that holds at least
// kShownAfterStretch bytes after the stretch (or runs to the line's end): all that the status
// window can show of it.
class OccurrenceHost {
 public:
  // Tested before every search in the line.
  virtual bool QuitRequested() = 0;
  // False for a host that shows and asks nothing (every occurrence accepted at once): the loop
  // then calls neither ShowFrom, ShowTo nor ClearMatchRows, and makes no line to show.
  virtual bool ShowsEachChange() { return true; }
  // The line with the occurrence at pos, len long, before it is replaced ("From:" row).
  virtual void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) = 0;
  // The line with the replacement at pos, len long ("  To:" row); len may be 0.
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
  bool altered = false;       // some change kept put other bytes in the line than it took out
  bool quit = false;          // Q was answered
};

// Bytes enough for the 70 cells of a row of the change in characters of up to four bytes, with
// room for a few marks that take no cell.
inline constexpr std::size_t kShownAfterStretch = 320;
// Lines from this length on are shown only up to kShownAfterStretch bytes after the
// stretch: all that the status window can show of them.
inline constexpr std::size_t kWindowedLine = 16384;

// Runs the loop over lines one after another (the plan must outlive it); keeps its work
// strings between lines so that a line costs no allocation once the longest line was seen.
class LineReplacer {
 public:
  explicit LineReplacer(const ReplacePlan& plan, std::size_t windowed_from = kWindowedLine);

  // The changed line into `changed` (emptied first); `line` is its text without the line end,
  // and stays as it is.
  LineOutcome Replace(std::string_view line, std::string& changed, OccurrenceHost& host);

  const ReplacePlan& plan() const { return plan_; }

 private:
  // The next occurrence in line from `from` on, whole words judged by the line as read.
  std::size_t Next(std::string_view line, std::size_t from) const;
  // Asks about the occurrence, now shown replaced; true when it is accepted (the caller then
  // reports it), false when it is to be undone. Q also ends the loop.
  bool Decide(OccurrenceHost& host, std::string_view taken_out, LineOutcome& outcome);

  const ReplacePlan& plan_;
  ScanRule rule_;
  std::size_t windowed_from_;
  std::string lines_[2];  // the line after a kept change, in turn, for the report
};

}  // namespace app
