// Whole-buffer work for the engine's hot path: does a text hold an occurrence by the engine's
// rules (found in some line's shadow, whole words judged as in a line), where does the first
// line with one start, and how many lines does a text have. A line ends at CR LF, a lone CR or
// a lone LF, so an occurrence never spans a line end; the text ends at its first Ctrl-Z.
// Scanning compares bytes straight in the buffer (case-folding on the fly), a block of 16 or 32
// bytes at a time, so a file without an occurrence costs about as much as reading it. A search
// text in UTF-8 with letters beyond ASCII, case not exact, probes bytes that all the cases of
// its characters share and verifies a candidate character by character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace app {

inline constexpr char kCtrlZ = '\x1A';
inline constexpr std::size_t kNoLine = std::string_view::npos;

// The search as the scan applies it; made once per run.
class ScanRule {
 public:
  // search as the line engine compares it: already upper-cased when exact case is off.
  ScanRule(std::string_view search, bool exact_case, bool whole_words);

  std::string_view search() const { return search_; }
  bool whole_words() const { return whole_words_; }
  bool exact_case() const { return exact_case_; }
  // Whole words are judged by UTF-8 characters, not bytes (the search text is UTF-8).
  bool by_character() const { return by_character_; }
  // Bytes a judgement of a whole word may read on either side of an occurrence (at least 1).
  std::size_t judge_reach() const { return judge_reach_; }
  // False when no line can hold an occurrence: an empty search text, one holding a line end or
  // a Ctrl-Z, or one that still holds a-z while the shadow has them raised.
  bool can_match() const { return can_match_; }

  // The first verified occurrence (overlaps allowed, no whole-word judgement) that starts in
  // [from, last_start] within data[0, size), or kNoLine.
  std::size_t FindCandidate(const char* data, std::size_t size, std::size_t from,
                            std::size_t last_start) const;
  // Whether the candidate at pos of data[0, size) stands as a whole word, judged by the bytes of
  // data around it as far as a judgement reads. Where it does not, the next candidate considered
  // starts after its end: one that begins inside it is never considered.
  bool StandsAsWordAt(const char* data, std::size_t size, std::size_t pos) const;
  // The first occurrence that counts (a candidate, and with whole words one standing as a word)
  // starting in [from, last_start] within data[0, size), or kNoLine. A stream that must know
  // where a rejected candidate left the scan walks the candidates itself.
  std::size_t FindOccurrenceAt(const char* data, std::size_t size, std::size_t from,
                               std::size_t last_start) const;

  // Offsets of the two bytes each block compares, the byte each must equal after or-ing with
  // its fold bit (20h for a letter when exact case is off).
  struct Probe {
    std::size_t offset1, offset2;
    unsigned char byte1, byte2, fold1, fold2;
  };
  const Probe& probe() const { return probe_; }

 private:
  void ChooseProbes();

  std::string search_;
  bool exact_case_;
  bool whole_words_;
  bool by_character_ = false;
  std::size_t judge_reach_ = 1;
  bool can_match_;
  Probe probe_{};
  // For each byte of the search text, the bits in which the bytes that may stand there differ.
  std::vector<unsigned char> fold_bits_;
};

// Whether a whole-word occurrence counts, judged by the characters just outside it: `before`
// ends just before it, `after` begins just after it (each empty at the line's start or end).
bool StandsAsWord(std::string_view before, std::string_view after, bool by_character);

// In the header, so that each loop over candidates has it compiled into itself.
inline bool ScanRule::StandsAsWordAt(const char* data, std::size_t size, std::size_t pos) const {
  const std::size_t len = search_.size();
  const std::size_t before = pos < judge_reach_ ? pos : judge_reach_;
  const std::size_t after = size - pos - len < judge_reach_ ? size - pos - len : judge_reach_;
  return StandsAsWord({data + pos - before, before}, {data + pos + len, after}, by_character_);
}

// In the header as well: a call out of line made the streamed dense line 4-6% slower.
inline std::size_t ScanRule::FindOccurrenceAt(const char* data, std::size_t size, std::size_t from,
                                              std::size_t last_start) const {
  std::size_t pos = FindCandidate(data, size, from, last_start);
  while (pos != kNoLine && whole_words_ && !StandsAsWordAt(data, size, pos))
    pos = FindCandidate(data, size, pos + search_.size(), last_start);
  return pos;
}

// The start of the first line of `text` whose shadow holds an occurrence, or kNoLine. `text`
// is whole lines (the last may lack its line end) with no Ctrl-Z in them.
std::size_t FindLineWithOccurrence(const ScanRule& rule, std::string_view text);

// Counts line ends and lines in a stream of buffers; a CR at the end of one buffer and an LF at
// the start of the next make one line end. The caller cuts the text at its Ctrl-Z.
class LineCounter {
 public:
  void Feed(std::string_view chunk);
  // Lines so far, counting a last line without a line end.
  std::uint64_t lines() const { return line_ends_ + (in_line_ ? 1 : 0); }
  std::uint64_t line_ends() const { return line_ends_; }

 private:
  friend class TextScan;  // counts while it searches
  // A buffer whose line ends within it were counted already.
  void AddCounted(std::string_view chunk, std::uint64_t line_ends);

  std::uint64_t line_ends_ = 0;
  bool last_was_cr_ = false;
  bool in_line_ = false;
};

// Lines of a whole text (no Ctrl-Z in it).
std::uint64_t CountLines(std::string_view text);

// The pre-check of one file over its buffers as they are read, boundaries handled: Feed each
// buffer in order, then Finish. It stops looking at the first occurrence and at the first
// Ctrl-Z. Memory: a few bytes more than the search text.
class TextScan {
 public:
  explicit TextScan(const ScanRule& rule) : rule_(rule) {}

  // True once an occurrence was seen; later buffers are then ignored, as they are once a
  // Ctrl-Z ended the text (the caller may stop reading then).
  bool Feed(std::string_view chunk);
  // The text is over: judges what the end of the last buffer left open. True when found.
  bool Finish();

  bool found() const { return found_; }
  // A Ctrl-Z ended the text (what follows it is not text).
  bool ended_by_ctrl_z() const { return ctrl_z_; }
  // Lines of the text (up to its Ctrl-Z); complete only when nothing was found.
  std::uint64_t lines() const { return counter_.lines(); }

 private:
  // Whether the candidate at text position pos, found at data[index], counts; a rejected whole
  // word moves resume_ past it.
  // prefix: the text just before data[0], where data does not hold it itself.
  bool Judge(std::uint64_t pos, const char* data, std::size_t index, std::size_t size,
             std::string_view prefix);

  const ScanRule& rule_;
  LineCounter counter_;
  std::uint64_t total_ = 0;   // text bytes seen
  std::uint64_t done_ = 0;    // every start below this was judged
  std::uint64_t resume_ = 0;  // whole words: no occurrence before this is considered
  std::string tail_;          // text from tail_start_ to total_, the bytes still needed
  std::string joint_;         // tail_ and the head of the next buffer
  std::uint64_t tail_start_ = 0;
  bool found_ = false;
  bool ctrl_z_ = false;
  bool finished_ = false;
};

}  // namespace app
