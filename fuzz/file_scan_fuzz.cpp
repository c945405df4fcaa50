// Fuzzes the whole-buffer pre-scan of a file against the line engine: a text holds an
// occurrence when the occurrence loop (LineReplacer) is offered one in some line, the lines cut
// at CR LF, a lone CR or a lone LF and the text ending at its first Ctrl-Z.
//
// Checked:
// - TextScan, fed the text cut into buffers at points the input chooses (with or without the
//   bytes after a Ctrl-Z, with or without stopping at the first find), says "found" exactly when
//   the line engine finds an occurrence; a file it passes over must hold none;
// - when it finds nothing, its line count is the number of lines;
// - FindLineWithOccurrence, applied again and again to the rest of the text as the copy does,
//   picks out exactly the lines in which the line engine finds an occurrence.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "support/strings.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "file_scan_fuzz: %s\n", what);
  std::abort();
}

// Declines every occurrence and counts the offers: each occurrence of the line, once.
class CountingHost final : public app::OccurrenceHost {
 public:
  bool QuitRequested() override { return false; }
  void ShowFrom(std::string_view, std::size_t, std::size_t) override { ++offers; }
  void ShowTo(std::string_view, std::size_t, std::size_t) override {}
  char AskOccurrence() override { return 'N'; }
  void SetAcceptAll() override {}
  void Accept(std::string_view, std::string_view) override {}
  void ClearMatchRows() override {}
  void RequestQuit() override {}
  int offers = 0;
};

struct Line {
  std::size_t start;
  std::string text;  // without its end
};

// The lines of the text before its first Ctrl-Z.
std::vector<Line> LinesOf(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  std::size_t k = 0;
  while (k < text.size()) {
    char ch = text[k];
    if (ch != '\r' && ch != '\n') {
      ++k;
      continue;
    }
    lines.push_back({start, std::string(text.substr(start, k - start))});
    k += ch == '\r' && k + 1 < text.size() && text[k + 1] == '\n' ? 2 : 1;
    start = k;
  }
  if (start < text.size()) lines.push_back({start, std::string(text.substr(start))});
  return lines;
}

// A few characters, so that search texts and lines meet often: ASCII, letters beyond it in both
// cases (some of them of other lengths), a combining mark, and bytes that are no part of UTF-8.
std::string Narrowed(const std::string& raw, bool with_line_ends) {
  static constexpr std::string_view kText[] = {
      "a",        "A",        "b",    " ",    "_",        "-",        "\r",           "\n",
      "\r",       "a",        "B",    "\x1A", "\xE1",     "\xC3\xA9", "\xC3\x89",     "\xD0\xBC",
      "\xD0\x9C", "\xCC\x81", "\xC3", "\xA9", "\xC2\xB5", "\xCE\x9C", "\xE6\x97\xA5", "\xC4\xB1"};
  static constexpr std::string_view kSearch[] = {
      "a", "A",        "b",        " ",        "_",        "-",   "B",
      "a", "\xC3\xA9", "\xC3\x89", "\xD0\xBC", "\xCE\xBC", "\xC3"};
  std::string text;
  for (char ch : raw) {
    auto byte = static_cast<unsigned char>(ch);
    text += with_line_ends ? kText[byte % std::size(kText)] : kSearch[byte % std::size(kSearch)];
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t flags = input.ConsumeIntegral<std::uint8_t>();
  const bool exact_case = (flags & 1) != 0;
  const bool whole_words = (flags & 2) != 0;
  const bool narrow = (flags & 4) != 0;
  const bool stop_at_find = (flags & 8) != 0;
  const bool stop_at_ctrl_z = (flags & 16) != 0;
  std::string typed = input.ConsumeRandomLengthString(10);
  std::vector<std::size_t> cuts(input.ConsumeIntegralInRange<std::size_t>(0, 8));
  for (std::size_t& cut : cuts) cut = input.ConsumeIntegral<std::uint16_t>();
  std::string text = input.ConsumeRemainingBytesAsString();
  if (narrow) {
    typed = Narrowed(typed, false);
    text = Narrowed(text, true);
  }
  const std::string search = exact_case ? typed : support::UpperCase(typed);

  // What the line engine finds.
  const std::string_view before_ctrl_z = std::string_view(text).substr(0, text.find('\x1A'));
  const std::vector<Line> lines = LinesOf(before_ctrl_z);
  const app::ReplacePlan plan = app::MakeReplacePlan(search, "", exact_case, whole_words, false);
  app::LineReplacer replacer(plan);
  std::vector<std::size_t> lines_with_occurrence;
  for (const Line& line : lines) {
    CountingHost host;
    std::string edited;
    replacer.Replace(line.text, edited, host);
    Require(edited == line.text, "declining every occurrence changed the line");
    if (host.offers > 0) lines_with_occurrence.push_back(line.start);
  }
  const bool engine_finds = !lines_with_occurrence.empty();

  // The pre-scan over buffers.
  const app::ScanRule rule(search, exact_case, whole_words);
  for (std::size_t& cut : cuts) cut = text.empty() ? 0 : cut % (text.size() + 1);
  cuts.push_back(0);
  cuts.push_back(text.size());
  std::sort(cuts.begin(), cuts.end());
  app::TextScan scan(rule);
  bool found = false;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    found = scan.Feed(std::string_view(text).substr(cuts[k], cuts[k + 1] - cuts[k]));
    if (found && stop_at_find) break;
    if (scan.ended_by_ctrl_z() && stop_at_ctrl_z) break;
  }
  found = scan.Finish() || found;
  Require(found == scan.found(), "Finish and found() disagree");
  Require(!(engine_finds && !found), "the pre-scan passed over a text the line engine changes");
  Require(!(found && !engine_finds), "the pre-scan found an occurrence the line engine does not");
  if (!found) {
    Require(scan.lines() == lines.size(), "the pre-scan counted the lines wrong");
    Require(scan.ended_by_ctrl_z() == (before_ctrl_z.size() < text.size()),
            "the pre-scan missed the Ctrl-Z");
  }

  // The copy's search for the next line with an occurrence, over the text's whole lines.
  std::vector<std::size_t> picked;
  std::string_view rest = before_ctrl_z;
  std::size_t offset = 0;
  while (!rest.empty()) {
    std::size_t start = app::FindLineWithOccurrence(rule, rest);
    if (start == app::kNoLine) break;
    Require(start < rest.size(), "a line start beyond the text");
    Require(start == 0 || rest[start - 1] == '\r' || rest[start - 1] == '\n',
            "a line start that is no line's start");
    picked.push_back(offset + start);
    std::size_t end = start;
    while (end < rest.size() && rest[end] != '\r' && rest[end] != '\n') ++end;
    if (end < rest.size())
      end += rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1;
    offset += end;
    rest.remove_prefix(end);
  }
  Require(picked == lines_with_occurrence,
          "FindLineWithOccurrence picked other lines than the line engine changes");
  return 0;
}
