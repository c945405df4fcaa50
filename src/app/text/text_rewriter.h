// The new text of one file, made from its bytes as they are read: the text before the first
// line that holds an occurrence, and between such lines, is passed on in bulk; only lines that
// hold one are taken apart and run through the occurrence loop. Every line keeps its own line
// end (CR LF, lone CR, lone LF, or none at the end). From the first Ctrl-Z on, and after Q,
// the rest of the input is passed on unchanged. Where the host shows and asks nothing and keeps
// no report lines, the text is not taken apart into lines at all: it streams through the
// occurrence loop (stream_replacer.h) buffer by buffer. Memory: streaming, a little more than
// the search text and one output block; else the longest line and its changed copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "app/text/stream_replacer.h"

namespace app {

// Where the new text goes (the temporary file). False on a write failure.
class TextSink {
 public:
  virtual bool Write(std::string_view bytes) = 0;
  // A sink that tells changed lines apart (a patch) says so here, and is then given each line
  // an accepted change put other bytes in by WriteChanged, its old and new text (the line end
  // follows by Write); every other byte, unchanged, by Write.
  virtual bool TakesChanges() const { return false; }
  virtual bool WriteChanged(std::string_view /*old_text*/, std::string_view new_text) {
    return Write(new_text);
  }

 protected:
  ~TextSink() = default;
};

// The occurrence loop's host, told also which line is being worked on.
class RewriteHost : public OccurrenceHost {
 public:
  // The number of the line about to be searched (for the status window and the report); also
  // called, at the end of each buffer, with the number of the last line passed on whole. A
  // host that shows each change not (ShowsEachChange) is told only the latter.
  virtual void ShowLineNumber(std::uint64_t line_number) = 0;
  // For a host that shows each change not: count changes accepted at once, without their lines.
  virtual void AcceptSeveral(std::int32_t count) {
    for (std::int32_t k = 0; k < count; ++k) Accept({}, {});
  }

 protected:
  ~RewriteHost() = default;
};

// A host that accepts every occurrence and shows nothing, as an automatic run does; for a host
// that only counts or collects to build on.
class AcceptingHost : public RewriteHost {
 public:
  void ShowLineNumber(std::uint64_t) override {}
  bool QuitRequested() override { return false; }
  bool ShowsEachChange() override { return false; }
  void ShowFrom(std::string_view, std::size_t, std::size_t) override {}
  void ShowTo(std::string_view, std::size_t, std::size_t) override {}
  char AskOccurrence() override { return 'Y'; }
  void SetAcceptAll() override {}
  void Accept(std::string_view, std::string_view) override {}
  void ClearMatchRows() override {}
  void RequestQuit() override {}
};

class TextRewriter {
 public:
  TextRewriter(const ScanRule& rule, LineReplacer& replacer, RewriteHost& host, TextSink& sink);

  // The text's length, where it is known: a line that runs on for long is given its room once,
  // not grown again and again.
  void ExpectSize(std::uint64_t bytes) { expected_size_ = bytes; }

  // The next buffer of the file, in order.
  void Feed(std::string_view chunk);
  // The file is over: the last line, if it has no line end, is done now and all is written.
  void Finish();

  std::int32_t changes() const { return changes_; }
  // Some accepted change put other bytes in the text than it took out. Without one the new
  // text is the old one byte for byte (every change was the same bytes again), and the file
  // need not be rewritten; changes() still counts them all.
  bool altered() const { return altered_; }
  // The text fed so far (up to the first Ctrl-Z) held a NUL byte: the file is taken for a
  // binary file. Known for the whole text once Finish was called, or the Ctrl-Z was fed.
  bool held_nul() const { return held_nul_; }
  std::uint64_t lines() const { return lines_.lines(); }
  // A write failed: the new text is incomplete and must not take the original's place.
  bool write_failed() const { return write_failed_; }
  bool quit() const { return quit_; }

 private:
  void FeedText(std::string_view text);
  void PassOn(std::string_view bytes);
  void Flush();
  void DoLine(std::string_view line, std::string_view line_end);
  void StreamText(std::string_view text);
  // Passes on what the stream made; all of it with `all`, else once it fills a block.
  void TakeStream(bool all);
  // The text ended (its end or a Ctrl-Z): the last line is done.
  void EndText();

  const ScanRule& rule_;
  LineReplacer& replacer_;
  RewriteHost& host_;
  TextSink& sink_;
  const bool sink_takes_changes_;
  LineCounter lines_;    // lines passed on so far
  std::string partial_;  // a line begun in an earlier buffer, without its line end yet
  std::string changed_;  // the line being worked on, as changed
  std::optional<StreamReplacer> stream_;
  std::uint64_t fed_ = 0;  // bytes of text fed so far
  std::uint64_t expected_size_ = 0;
  std::string out_;         // small pieces gathered into one write
  bool text_over_ = false;  // a Ctrl-Z ended the text; the rest passes unchanged
  bool quit_ = false;
  bool write_failed_ = false;
  bool finished_ = false;
  bool altered_ = false;
  bool held_nul_ = false;
  std::int32_t changes_ = 0;
};

}  // namespace app
