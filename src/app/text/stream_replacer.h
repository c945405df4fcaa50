// The occurrence loop of an automatic run, over the text as it streams by: every occurrence is
// accepted and nothing is shown, so no line need be held whole. The text is searched where it
// lies in each buffer, and what passes is copied out with each occurrence's replacement; from one
// buffer to the next only the few bytes are kept that an occurrence or the judgement of a whole
// word could still span (the search text and a character on either side). It offers the very
// occurrences the line loop (line_replacer.h) would offer, line by line: an occurrence never
// spans a line end, and a line end is no word character. Memory: a little more than the search
// text, and the output of one buffer, whatever the length of a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"

namespace app {

class StreamReplacer {
 public:
  // The plan and the rule must outlive it; the rule is the plan's search as the scan takes it.
  StreamReplacer(const ReplacePlan& plan, const ScanRule& rule);

  // The next bytes of the text (no Ctrl-Z in them), in order.
  void Feed(std::string_view text);
  // The text is over: what was kept back is done now.
  void Finish();
  // The run stops here: what was kept back goes on as it is, and nothing more is replaced.
  void LetGo();

  // The changed text made so far and not yet taken.
  std::string_view output() const { return {out_.data(), out_size_}; }
  void TakeOutput() { out_size_ = 0; }

  std::int32_t accepted() const { return accepted_; }
  // Some occurrence was of other bytes than its replacement.
  bool altered() const { return altered_; }

 private:
  // Replaces in data[start, size) what can be decided there (data[0, start) is text before it,
  // already done, for the judgement of a whole word) and returns where it stopped: data[stop,
  // size) is still open. With at_end the text ends at size, and all of it is done.
  std::size_t Replace(const char* data, std::size_t size, std::size_t start, bool at_end);
  // Room in out_ for the changed text of `bytes` more bytes of input.
  char* Room(std::size_t bytes);
  // Keeps data[stop, size) open, with the bytes a judgement may read before it.
  void KeepOpen(const char* data, std::size_t size, std::size_t stop);

  const ReplacePlan& plan_;
  const ScanRule& rule_;
  std::string out_;
  std::size_t out_size_ = 0;
  std::string open_;  // the bytes still open, after open_start_ bytes read before them
  std::size_t open_start_ = 0;
  std::string joint_;  // the open bytes with the start of the next buffer
  std::int32_t accepted_ = 0;
  bool altered_ = false;
};

}  // namespace app
