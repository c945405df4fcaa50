#include "app/pipeline/changed_text.h"

#include <algorithm>

#include "platform/display.h"

namespace app {
namespace {

// From this size on, a changed file is written on a thread of its own; below it, starting the
// thread would cost more than it saves.
constexpr std::uint64_t kWriteBehindFrom = 16 << 20;
// A large changed file goes to the disk while it is being written, not all at the end.
constexpr std::uint64_t kWriteBackEvery = 8 << 20;

// The rewrite's host in an automatic run: every occurrence accepted, nothing shown.
class AcceptEverything final : public AcceptingHost {
 public:
  AcceptEverything(bool keep_report, ChangedText& out) : keep_report_(keep_report), out_(out) {}
  void ShowLineNumber(std::uint64_t number) override { out_.last_line = number; }
  bool QuitRequested() override { return platform::InterruptRequested(); }
  void Accept(std::string_view line_before, std::string_view line_after) override {
    ++out_.changes;
    if (keep_report_) out_.report.Add(out_.last_line, line_before, line_after);
  }
  void AcceptSeveral(std::int32_t count) override { out_.changes += count; }

 private:
  const bool keep_report_;
  ChangedText& out_;
};

// The changed text into memory, up to a bound.
class MemorySink final : public TextSink {
 public:
  MemorySink(ChangedText& out, std::size_t most_bytes) : out_(out), most_bytes_(most_bytes) {}
  bool Write(std::string_view bytes) override {
    if (out_.text.size() + bytes.size() > most_bytes_) return false;
    out_.written.Add(bytes);
    out_.text.append(bytes);
    return true;
  }

 private:
  ChangedText& out_;
  const std::size_t most_bytes_;
};

}  // namespace

TemporarySink::TemporarySink(platform::HostFile& temp, std::uint64_t size,
                             support::TextChecksum& checksum)
    : temp_(temp), checksum_(checksum) {
  if (size >= kWriteBehindFrom) behind_.emplace(temp, kWriteBackEvery);
}

bool TemporarySink::Write(std::string_view bytes) {
  checksum_.Add(bytes);
  if (behind_) return behind_->Write(bytes);
  temp_.Write(bytes);
  return temp_.error() == 0;
}

void TemporarySink::AfterRead(std::uint64_t read_so_far, std::size_t got) {
  if (!behind_ && read_so_far % kWriteBackEvery < got) temp_.StartWriteBack();
}

bool MakeChangedText(platform::HostFile& input, std::uint64_t size, std::string_view whole,
                     const ReplacePlan& plan, const ScanRule& rule, bool keep_report, char* buffer,
                     std::size_t buffer_size, std::size_t most_bytes, ChangedText& out) {
  LineReplacer replacer(plan);
  AcceptEverything host(keep_report, out);
  out.text.reserve(std::min<std::uint64_t>(size + size / 8, most_bytes));
  MemorySink sink(out, most_bytes);
  TextRewriter rewriter(rule, replacer, host, sink);
  rewriter.ExpectSize(whole.empty() ? size : whole.size());
  // A file whose size reads 0 may still hold text (those of /proc): it is read to its end.
  if (!whole.empty()) {
    rewriter.Feed(whole);
  } else {
    for (;;) {
      std::size_t got = 0;
      if (input.Read(buffer, buffer_size, got) != 0) return false;
      if (got == 0) break;
      rewriter.Feed(std::string_view(buffer, got));
      if (rewriter.write_failed() || platform::InterruptRequested()) return false;
    }
  }
  rewriter.Finish();
  if (rewriter.write_failed() || platform::InterruptRequested()) return false;
  out.held_nul = rewriter.held_nul();
  out.altered = rewriter.altered();
  return true;
}

}  // namespace app
