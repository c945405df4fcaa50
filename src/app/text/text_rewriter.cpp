#include "app/text/text_rewriter.h"

#include <algorithm>
#include <cstring>

namespace app {
namespace {

constexpr std::size_t kDirectWrite = 16384;  // larger pieces go to the sink as they are
constexpr std::size_t kOutputBlock = 65536;

// The first CR or LF at or after `from`, or the text's size.
std::size_t NextLineEnd(std::string_view text, std::size_t from) {
  std::size_t end = text.find_first_of("\r\n", from);
  return end == std::string_view::npos ? text.size() : end;
}

// The length of the line end at `at` (a CR or LF): 2 for CR LF, else 1.
std::size_t LineEndLength(std::string_view text, std::size_t at) {
  return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// One past the last CR or LF of text, or 0 when it has none.
std::size_t AfterLastLineEnd(std::string_view text) {
  if (text.empty()) return 0;
  auto after = [&](int byte) -> std::size_t {
    const void* found = memrchr(text.data(), byte, text.size());
    return found == nullptr
               ? 0
               : static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
  };
  return std::max(after('\r'), after('\n'));
}

// From this length on, a line that goes on in the next buffer is given room for all the rest of
// the text at once.
constexpr std::size_t kLongLine = 1 << 20;

}  // namespace

TextRewriter::TextRewriter(const ScanRule& rule, LineReplacer& replacer, RewriteHost& host,
                           TextSink& sink)
    : rule_(rule),
      replacer_(replacer),
      host_(host),
      sink_(sink),
      sink_takes_changes_(sink.TakesChanges()) {
  // A patch is made of whole lines, old and new.
  if (!host.ShowsEachChange() && !replacer.plan().keep_report_lines && !sink_takes_changes_) {
    stream_.emplace(replacer.plan(), rule);
  }
}

void TextRewriter::Flush() {
  if (out_.empty()) return;
  if (!write_failed_ && !sink_.Write(out_)) write_failed_ = true;
  out_.clear();
}

void TextRewriter::PassOn(std::string_view bytes) {
  if (bytes.empty()) return;
  if (bytes.size() >= kDirectWrite) {
    Flush();
    if (!write_failed_ && !sink_.Write(bytes)) write_failed_ = true;
    return;
  }
  out_.append(bytes);
  if (out_.size() >= kOutputBlock) Flush();
}

void TextRewriter::DoLine(std::string_view line, std::string_view line_end) {
  lines_.Feed(line);
  lines_.Feed(line_end);
  if (!quit_ && host_.QuitRequested()) quit_ = true;
  if (quit_ || FindLineWithOccurrence(rule_, line) == kNoLine) {
    PassOn(line);
    PassOn(line_end);
    return;
  }
  host_.ShowLineNumber(lines_.lines());
  // The changed copy of a long line is given its room once: as long as the line, and an eighth
  // more where a replacement is longer than what it replaces.
  if (line.size() >= kLongLine && changed_.capacity() < line.size()) {
    const ReplacePlan& plan = replacer_.plan();
    changed_.reserve(line.size() +
                     (plan.replacement.size() > plan.search.size() ? line.size() / 8 : 0));
  }
  LineOutcome outcome = replacer_.Replace(line, changed_, host_);
  changes_ += outcome.accepted;
  if (outcome.altered) altered_ = true;
  if (outcome.quit) quit_ = true;
  if (sink_takes_changes_ && outcome.altered) {
    Flush();
    if (!write_failed_ && !sink_.WriteChanged(line, changed_)) write_failed_ = true;
  } else {
    PassOn(changed_);
  }
  PassOn(line_end);
  if (changed_.capacity() >= kLongLine) std::string().swap(changed_);
}

void TextRewriter::TakeStream(bool all) {
  std::string_view made = stream_->output();
  if (made.empty() || (!all && made.size() < kOutputBlock)) return;
  PassOn(made);
  stream_->TakeOutput();
}

void TextRewriter::StreamText(std::string_view text) {
  lines_.Feed(text);
  if (!quit_ && host_.QuitRequested()) {
    quit_ = true;
    stream_->LetGo();
    TakeStream(true);
  }
  if (quit_) {
    PassOn(text);
    return;
  }
  std::int32_t before = stream_->accepted();
  stream_->Feed(text);
  if (std::int32_t accepted = stream_->accepted() - before; accepted > 0) {
    changes_ += accepted;
    host_.AcceptSeveral(accepted);
  }
  if (stream_->altered()) altered_ = true;
  TakeStream(false);
}

void TextRewriter::EndText() {
  if (stream_) {
    if (!quit_) {
      std::int32_t before = stream_->accepted();
      stream_->Finish();
      if (std::int32_t accepted = stream_->accepted() - before; accepted > 0) {
        changes_ += accepted;
        host_.AcceptSeveral(accepted);
      }
      if (stream_->altered()) altered_ = true;
    }
    TakeStream(true);
    return;
  }
  if (!partial_.empty()) {
    DoLine(partial_, {});
    std::string().swap(partial_);
  }
}

void TextRewriter::FeedText(std::string_view text) {
  if (text.empty()) return;
  fed_ += text.size();
  if (stream_) {
    StreamText(text);
    return;
  }
  // An LF just after a CR that ended the last buffer belongs to that line end; passed on with
  // the lines below, it counts as such, since the line counter sees the bytes in order.
  std::size_t pos = 0;
  if (!partial_.empty()) {
    std::size_t end = NextLineEnd(text, pos);
    // A line that runs on for long gets its room for all the rest of the text once, so that
    // it is not held twice while it grows.
    if (partial_.size() + end >= kLongLine && partial_.capacity() < kLongLine * 2 &&
        expected_size_ > fed_) {
      partial_.reserve(partial_.size() + text.size() +
                       static_cast<std::size_t>(expected_size_ - fed_));
    }
    partial_.append(text.substr(pos, end - pos));
    if (end == text.size()) return;
    std::size_t end_length = LineEndLength(text, end);
    DoLine(partial_, text.substr(end, end_length));
    if (partial_.capacity() >= kLongLine) {
      std::string().swap(partial_);
    } else {
      partial_.clear();
    }
    pos = end + end_length;
  }
  std::string_view rest = text.substr(pos);
  if (quit_) {
    PassOn(rest);
    return;
  }
  std::size_t whole = AfterLastLineEnd(rest);
  std::string_view lines = rest.substr(0, whole);
  while (!lines.empty()) {
    std::size_t start = FindLineWithOccurrence(rule_, lines);
    if (start == kNoLine) {
      lines_.Feed(lines);
      PassOn(lines);
      break;
    }
    lines_.Feed(lines.substr(0, start));
    PassOn(lines.substr(0, start));
    std::size_t end = NextLineEnd(lines, start);
    std::size_t end_length = LineEndLength(lines, end);
    DoLine(lines.substr(start, end - start), lines.substr(end, end_length));
    lines.remove_prefix(end + end_length);
    if (quit_) {
      PassOn(rest.substr(static_cast<std::size_t>(lines.data() - rest.data())));
      return;
    }
  }
  partial_.assign(rest.substr(whole));
}

void TextRewriter::Feed(std::string_view chunk) {
  if (finished_ || chunk.empty()) return;
  if (text_over_) {
    PassOn(chunk);
    return;
  }
  const void* ctrl_z = std::memchr(chunk.data(), kCtrlZ, chunk.size());
  std::size_t text_size =
      ctrl_z == nullptr ? chunk.size()
                        : static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - chunk.data());
  if (!held_nul_ && std::memchr(chunk.data(), '\0', text_size) != nullptr) held_nul_ = true;
  if (quit_) {
    if (ctrl_z != nullptr) text_over_ = true;
    PassOn(chunk);
    return;
  }
  FeedText(chunk.substr(0, text_size));
  if (ctrl_z != nullptr) {
    // The text ends here: a line begun before the Ctrl-Z is the last line, without a line
    // end; the Ctrl-Z and all after it are carried over as they are.
    EndText();
    text_over_ = true;
    PassOn(chunk.substr(text_size));
  }
  host_.ShowLineNumber(lines_.line_ends());
}

void TextRewriter::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!text_over_) EndText();
  Flush();
  host_.ShowLineNumber(lines_.lines());
}

}  // namespace app
