// The occurrence loop of one line. The search runs in a shadow copy of the line (upper-cased
// when exact case is off); each occurrence is replaced in the line, shown, offered, and then
// either kept or undone, and in the shadow it reads as a mask from then on. The next search
// starts where that occurrence (or its replacement) ends: the occurrences of a line are those
// the line held as read, offered from left to right, each once. No occurrence is formed from
// inserted text, from a mask, or across the join a deletion leaves, and a whole word is judged
// by the characters the line held as read, also next to an edit. The loop talks to the file's
// run only through OccurrenceHost: a few calls per occurrence, none per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/file_scan.h"
#include "app/occurrence_search.h"
#include "app/run_settings.h"

namespace app {

// What the loop needs for the whole run; made once, before the walk.
struct ReplacePlan {
  std::string search;       // as searched for: upper-cased already when exact case is off
  std::string replacement;  // inserted exactly as typed
  // What an inserted replacement and a declined occurrence read as in the shadow: blanks, as
  // long as the replacement and the search text. The search never goes back over them.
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

// The file's side of the loop. Positions are 0-based in the line shown. The line shown is the
// whole line or, for a very long line, a leading part of it that holds at least
// kShownAfterStretch characters after the stretch (or runs to the line's end): all that the
// status window can show of it.
class OccurrenceHost {
 public:
  // Tested before every search in the line.
  virtual bool QuitRequested() = 0;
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

inline constexpr std::size_t kShownAfterStretch = 72;
// Lines from this length on are worked on through a window (below).
inline constexpr std::size_t kWindowedLine = 16384;

// Runs the loop over lines one after another (the plan must outlive it); keeps its work
// strings between lines so that a line costs no allocation once the longest line was seen.
//
// A short line is edited in place, as a whole, with its whole shadow. A long line would then
// cost a move of its whole tail for every edit, so it is rebuilt from the left instead: the
// part already worked on (with its shadow) grows by what the next search needs, and the rest
// is searched where it lies in the original, case-folded on the fly, since no edit has touched
// it. Both ways offer the same occurrences in the same order and give the same line.
class LineReplacer {
 public:
  explicit LineReplacer(const ReplacePlan& plan, std::size_t windowed_from = kWindowedLine);

  // Edits `line` (its text without the line end) in place.
  LineOutcome Replace(std::string& line, OccurrenceHost& host);

  // The shadow of a short line as the last call left it (tests).
  const std::string& shadow() const { return shadow_; }

 private:
  void MakeShadow(const std::string& line);
  LineOutcome ReplaceWhole(std::string& line, OccurrenceHost& host);
  LineOutcome ReplaceWindowed(std::string& line, OccurrenceHost& host);

  // The windowed line: front_ (worked on) followed by original_[next_, end) (untouched).
  std::size_t LineSize() const { return front_.size() + original_.size() - next_; }
  void CoverTo(std::size_t end);
  // The line's byte at pos as it stands now.
  char LineAt(std::size_t pos) const;
  std::size_t NextCandidate(std::size_t from) const;
  // The next occurrence from `from` on; before_from is the character the line held just before
  // `from` as read (kLineStart at its start).
  std::size_t FindInWindowed(std::size_t from, Before before_from);
  void EditFront(std::size_t pos, std::size_t old_len, std::string_view text,
                 std::string_view mask);
  void WholeWindowedLine(std::string& out) const;
  // Asks about the occurrence in saved_text_, now shown replaced; true when it is accepted (the
  // caller then reports it), false when it is to be undone. Q also ends the loop.
  bool Decide(OccurrenceHost& host, LineOutcome& outcome);

  const ReplacePlan& plan_;
  ScanRule rule_;
  std::size_t windowed_from_;
  std::string shadow_;
  std::string saved_text_;
  std::string line_before_;
  std::string line_after_;
  std::string original_;
  std::string front_;
  std::string front_shadow_;
  std::size_t next_ = 0;        // first byte of original_ not yet in front_
  std::size_t clean_from_ = 0;  // front_ from here on is an unedited copy of original_
};

}  // namespace app
