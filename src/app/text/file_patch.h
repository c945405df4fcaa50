// The patch of one file in the unified format of `diff -u`, made from the rewrite as it goes:
// the rewriter's sink, told each changed line apart from the bytes that stay. Lines are what
// diff and patch take them for, ended by LF alone: a CR, lone or before the LF, is a byte of
// its line, so that `patch` gives back every line end as it was. A last line without an LF is
// followed by "\ No newline at end of file". Hunks have three lines of context, and two
// changes no more than six lines apart share one, as diff makes them.
//
// Memory: the hunk being made, the last three lines passed, and the line being read, each
// bounded: a file whose patch would need more at once is not shown (too_large).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/text_rewriter.h"

namespace app {

struct PatchStyle {
  bool colour = false;  // header bold, hunk headers cyan, removed lines red, added green
  // The text goes to a terminal: control characters are shown as ^X, not sent, so that no
  // byte of a file acts on it (a CR just before the LF stays, since it moves nothing).
  bool for_terminal = false;
};

// The path as a patch names it after "a/" and "b/": in double quotes with C escapes where it
// holds a blank, a quote, a backslash or a control character, as diff and patch write and read
// such names; as it is otherwise.
std::string PatchPathText(std::string_view path);

// The path of a file for its patch header: relative to the current directory, whose absolute
// path is current (for an absolute host path; empty where it has none), with "." components
// and doubled separators left out.
std::string PatchPath(std::string_view host_path, std::string_view current);

// What a patch holds at most while it is made: a hunk, or a line of its context, beyond it is
// not shown.
inline constexpr std::size_t kMostPatchHeld = 64 << 20;

class FilePatch final : public TextSink {
 public:
  FilePatch(std::string_view path, PatchStyle style, std::size_t most_held = kMostPatchHeld);

  bool Write(std::string_view bytes) override;
  bool TakesChanges() const override { return true; }
  bool WriteChanged(std::string_view old_text, std::string_view new_text) override;
  // The text is over: the last hunk is made.
  void Finish();

  // The headers and hunks so far, and what is taken of them: a caller may pass on the finished
  // hunks as they come.
  std::string& text() { return out_; }
  bool changed() const { return hunks_ > 0; }
  // A hunk, or a line it needs, would hold more than most_held: the patch stopped there, and
  // text() holds only the hunks before.
  bool too_large() const { return too_large_; }

 private:
  struct Line {
    std::string text;  // without its LF
    bool lf = true;
    bool oversized = false;  // longer than most_held: its text was not kept
  };

  bool Idle() const { return !line_changed_ && !hunk_open_; }
  void TakeBulk(std::string_view bytes);
  void EndLine(bool lf);
  void Unchanged(const Line& line);
  void Changed(const Line& old_line, std::vector<Line>& new_lines);
  void FlushBlock();
  void CloseHunk(std::size_t trailing);
  void PutLine(std::string& to, char sign, const Line& line) const;
  void Remember(std::string_view text, bool oversized = false);
  void HoldOld(std::string_view bytes);
  void CheckHeld(std::size_t more = 0);

  std::string path_text_;
  PatchStyle style_;
  std::size_t most_held_;
  bool too_large_ = false;
  std::string out_;
  std::uint64_t hunks_ = 0;

  // The line being read: its old bytes, and once a change touched it, its new lines.
  std::string old_line_;
  bool line_oversized_ = false;  // old_line_ grew beyond most_held_ and was let go of
  bool line_changed_ = false;
  std::vector<Line> new_lines_;  // the last one still open
  // Lines passed so far, on either side.
  std::uint64_t old_lines_ = 0;
  std::uint64_t new_lines_count_ = 0;
  // The last unchanged lines, for the context of the next hunk.
  std::deque<Line> before_;

  bool hunk_open_ = false;
  std::uint64_t hunk_old_start_ = 0;
  std::uint64_t hunk_new_start_ = 0;
  std::uint64_t hunk_old_count_ = 0;
  std::uint64_t hunk_new_count_ = 0;
  std::string body_;
  // The size of body_ after each unchanged line since the last change.
  std::vector<std::size_t> after_change_;
  // Changed lines not yet in body_: all removed lines of a run of changes come before the
  // added ones.
  std::string removed_;
  std::string added_;
};

}  // namespace app
