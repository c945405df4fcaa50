#include "app/text/preview.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "app/text/text_rewriter.h"
#include "platform/display.h"

namespace app {
namespace {

// A large patch goes out as it is made, so that memory stays bounded by the hunk being made.
constexpr std::size_t kPrintFrom = 1 << 20;

struct Preview {
  bool on = false;
  PatchStyle style;
  std::string current;
  int print_error = 0;  // the first failure to write the patch
};
Preview preview;

void Print(std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() && preview.print_error == 0)
    preview.print_error = errno != 0 ? errno : EIO;
  text.clear();
}

}  // namespace

void StartPreview(PatchStyle style, std::string current) {
  preview = Preview{true, style, std::move(current)};
}

void StopPreview() { preview = Preview{}; }

bool PreviewOnly() { return preview.on; }

int EndPreview() {
  if (std::fflush(stdout) != 0 && preview.print_error == 0)
    preview.print_error = errno != 0 ? errno : EIO;
  return preview.print_error;
}

PatchOutcome PrintPatch(const std::string& host_path, platform::HostFile& input, char* buffer,
                        std::size_t buffer_size, const ReplacePlan& plan, const ScanRule& rule) {
  PatchOutcome outcome;
  if (int error = input.Rewind(); error != 0) {
    outcome.read_error = error;
    return outcome;
  }
  FilePatch patch(PatchPath(host_path, preview.current), preview.style);
  LineReplacer replacer(plan);
  AcceptingHost host;
  TextRewriter rewriter(rule, replacer, host, patch);
  bool printed = false;
  for (;;) {
    std::size_t got = 0;
    if (int error = input.Read(buffer, buffer_size, got); error != 0) {
      outcome.read_error = error;
      outcome.changed = printed;
      return outcome;
    }
    if (got == 0) break;
    rewriter.Feed(std::string_view(buffer, got));
    if (platform::InterruptRequested()) {
      outcome.changed = printed;
      return outcome;
    }
    // The look found no NUL in the text: the patch may go out before the file's end.
    if (patch.text().size() >= kPrintFrom && !rewriter.held_nul() && !patch.too_large()) {
      Print(patch.text());
      printed = true;
    }
  }
  rewriter.Finish();
  patch.Finish();
  outcome.held_nul = rewriter.held_nul();
  outcome.too_large = patch.too_large();
  if (!outcome.held_nul && !outcome.too_large) Print(patch.text());
  outcome.changed = printed || (patch.changed() && !outcome.too_large);
  return outcome;
}

}  // namespace app
