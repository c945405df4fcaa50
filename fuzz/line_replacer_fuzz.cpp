// Fuzzes the occurrence loop of one line (LineReplacer) with any search text, replacement, line,
// case and whole-word choice, and answers that are automatic or taken from the input (Y, N, A,
// Q, anything else, and a stop request before some search).
//
// Checked against two plain replacers built on the tests' reference search
// (app/utf8_reference.h, read straight from utf8proc one character at a time):
// - the occurrences of the line as read, found from left to right, each search going on after
//   the last occurrence's end, a whole word judged by the line as read; for a search text in
//   UTF-8 matched character by character, a letter beyond ASCII matching its other case where
//   both take as many bytes, a letter, mark or digit of any script a word character; each
//   offered, then kept or left: every call to the host, the line, the counts and whether a kept
//   change altered the line must be the same, in place and through the window that long lines
//   take. So no occurrence takes in inserted text or the join a deletion left;
// - in the automatic case without whole words: the line must be the original with every
//   non-overlapping occurrence, found left to right in the folded (or exact) line, replaced;
// - in the automatic case: the line streamed through StreamReplacer in pieces cut anywhere must
//   come out as the line loop leaves it.
#include <fuzzer/FuzzedDataProvider.h>
#include <utf8proc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "app/text/stream_replacer.h"
#include "app/utf8_reference.h"

namespace {

// Tells the case at hand when a check fails.
std::string (*describe_case)() = nullptr;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "line_replacer_fuzz: %s\n%s\n", what,
               describe_case != nullptr ? describe_case().c_str() : "");
  std::abort();
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (char ch : text) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && byte < 0x7F && ch != '"' && ch != '\\') {
      quoted += ch;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    }
  }
  return quoted + "\"";
}

// The answers and stop requests the input scripts; the same script drives both loops.
struct Script {
  std::string answers;     // one a question; past its end every answer is Y
  std::size_t stop_after;  // searches allowed before the run's stop is requested
};

// One call to the host: which, where, and the line or lines it was shown (hashed, so that a
// transcript costs little).
struct Event {
  char kind;  // F (from), T (to), A (accept all), Y (accepted), C (cleared), Q (quit)
  std::size_t pos = 0, len = 0;
  std::size_t line = 0, other_line = 0;
  bool operator==(const Event&) const = default;
};

std::size_t Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// What the status window can show of a line with a stretch at pos: the window of a long line
// holds no more than that.
std::size_t ShownHash(std::string_view line, std::size_t pos, std::size_t len) {
  return Hash(line.substr(0, pos + len + app::kShownAfterStretch));
}

// What the loop told its host, in order.
struct Transcript {
  std::vector<Event> events;
  std::int32_t accepted = 0;
  bool quit = false;
};

class ScriptedHost final : public app::OccurrenceHost {
 public:
  ScriptedHost(const Script& script, Transcript& transcript)
      : script_(script), transcript_(transcript) {}

  bool QuitRequested() override { return searches_++ >= script_.stop_after || quit_; }
  void ShowFrom(std::string_view line, std::size_t pos, std::size_t len) override {
    transcript_.events.push_back({'F', pos, len, ShownHash(line, pos, len)});
  }
  void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
    transcript_.events.push_back({'T', pos, len, ShownHash(line, pos, len)});
  }
  char AskOccurrence() override {
    if (accept_all_ || asked_ >= script_.answers.size()) return 'Y';
    return script_.answers[asked_++];
  }
  void SetAcceptAll() override {
    accept_all_ = true;
    transcript_.events.push_back({'A'});
  }
  void Accept(std::string_view before, std::string_view after) override {
    transcript_.events.push_back({'Y', 0, 0, Hash(before), Hash(after)});
  }
  void ClearMatchRows() override { transcript_.events.push_back({'C'}); }
  void RequestQuit() override {
    quit_ = true;
    transcript_.events.push_back({'Q'});
  }

 private:
  const Script& script_;
  Transcript& transcript_;
  std::size_t searches_ = 0;
  std::size_t asked_ = 0;
  bool accept_all_ = false;
  bool quit_ = false;
};

struct Choice {
  std::string search;  // as the user typed it
  std::string replacement;
  bool exact_case, whole_words, keep_report_lines;
};

// The loop by the plain rule: each occurrence of the line as read, once, left to right.
std::string ReplaceByTheRules(const Choice& c, const std::string& line, const Script& script,
                              Transcript& out, bool& altered) {
  const std::string search = reference::Prepared(c.search, c.exact_case);
  const std::size_t s = search.size();
  const std::size_t r = c.replacement.size();
  altered = false;
  if (search.empty()) return line;
  std::string done;  // the new line up to `from`
  std::size_t from = 0;
  std::size_t searches = 0;
  std::size_t asked = 0;
  bool accept_all = false;
  while (!out.quit && searches++ < script.stop_after) {
    std::size_t pos = reference::Find(search, line, from, c.exact_case, c.whole_words);
    if (pos == std::string::npos) break;
    done += line.substr(from, pos - from);
    const std::string saved = line.substr(pos, s);
    const std::string before = done + line.substr(pos);
    const std::string after = done + c.replacement + line.substr(pos + s);
    out.events.push_back({'F', done.size(), s, ShownHash(before, done.size(), s)});
    out.events.push_back({'T', done.size(), r, ShownHash(after, done.size(), r)});
    char answer = accept_all || asked >= script.answers.size() ? 'Y' : script.answers[asked++];
    if (answer == 'A') {
      accept_all = true;
      out.events.push_back({'A'});
    }
    if (answer == 'Y' || answer == 'A') {
      ++out.accepted;
      if (saved != c.replacement) altered = true;
      done += c.replacement;
      out.events.push_back(c.keep_report_lines ? Event{'Y', 0, 0, Hash(before), Hash(after)}
                                               : Event{'Y', 0, 0, Hash({}), Hash({})});
    } else {
      done += saved;
      if (answer == 'Q') {
        out.quit = true;
        out.events.push_back({'Q'});
      }
    }
    out.events.push_back({'C'});
    from = pos + s;
  }
  return done + line.substr(from);
}

// Bytes mapped onto a few characters, so that search texts and lines meet often: ASCII, letters
// beyond it in both cases, a wide one, a combining mark, and bytes that are no part of UTF-8.
std::string Narrowed(const std::string& raw) {
  static constexpr std::string_view kAlphabet[] = {"a",        "A",
                                                   "b",        "B",
                                                   " ",        "_",
                                                   "-",        {"\0", 1},
                                                   "\xE1",     "a",
                                                   "\xC3\xA9", "\xC3\x89",
                                                   "\xC3\xBC", "\xC3\x9C",
                                                   "\xD0\xBC", "\xD0\x9C",
                                                   "\xCF\x82", "\xCF\x83",
                                                   "\xCE\xA3", "\xC2\xB5",
                                                   "\xCE\x9C", "\xE6\x97\xA5",
                                                   "\xCC\x81", "\xC3",
                                                   "\xA9",     "1",
                                                   "\xC3\x9F"};
  std::string text;
  for (char ch : raw) {
    text += kAlphabet[static_cast<unsigned char>(ch) % (sizeof kAlphabet / sizeof *kAlphabet)];
  }
  return text;
}

std::string NarrowedAnswers(const std::string& raw) {
  static constexpr char kAnswers[] = {'Y', 'N', 'A', 'Q', 'Y', 'N', 'x', 'y'};
  std::string text;
  for (char ch : raw) text += kAnswers[static_cast<unsigned char>(ch) % sizeof kAnswers];
  return text;
}

// The case under test, for describe_case.
struct CaseUnderTest {
  const Choice* choice;
  const std::string* line;
  const Script* script;
  bool automatic;
  bool may_stop;
  const Transcript* got;
  const Transcript* expected;
};
CaseUnderTest under_test;

std::string DescribeCase() {
  const CaseUnderTest& t = under_test;
  std::string text = "search " + Quoted(t.choice->search) + " replacement " +
                     Quoted(t.choice->replacement) + " line " + Quoted(*t.line) + " answers " +
                     Quoted(t.script->answers) + (t.choice->exact_case ? " exact" : "") +
                     (t.choice->whole_words ? " whole" : "") + (t.automatic ? " automatic" : "") +
                     (t.may_stop ? " stop after " + std::to_string(t.script->stop_after) : "");
  for (const auto& [name, transcript] : {std::pair{"\ngot:", t.got}, {"\nrules:", t.expected}}) {
    text += name;
    for (const Event& event : transcript->events) {
      text += " " + std::string(1, event.kind);
      if (event.kind == 'F' || event.kind == 'T') {
        text += std::to_string(event.pos) + "," + std::to_string(event.len);
      }
    }
  }
  return text;
}

constexpr std::size_t kLongestLine = 200;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::uint8_t flags = input.ConsumeIntegral<std::uint8_t>();
  Choice c;
  c.exact_case = (flags & 1) != 0;
  c.whole_words = (flags & 2) != 0;
  c.keep_report_lines = (flags & 4) != 0;
  const bool automatic = (flags & 8) != 0;
  const bool narrow = (flags & 16) != 0;
  const bool may_stop = (flags & 32) != 0;
  Script script;
  script.stop_after = may_stop ? input.ConsumeIntegralInRange<std::size_t>(0, 16) : SIZE_MAX;
  c.search = input.ConsumeRandomLengthString(12);
  c.replacement = input.ConsumeRandomLengthString(12);
  script.answers = automatic ? std::string() : NarrowedAnswers(input.ConsumeRandomLengthString(32));
  // Short lines find the faults; long ones only slow the plain loops below down.
  std::string line = input.ConsumeBytesAsString(kLongestLine);
  if (narrow) {
    c.search = Narrowed(c.search);
    c.replacement = Narrowed(c.replacement);
    line = Narrowed(line);
  }
  // The loop is handed lines: no line holds a line end, and the text ends at its first Ctrl-Z.
  std::erase_if(line, [](char ch) { return ch == '\r' || ch == '\n' || ch == '\x1A'; });
  const std::size_t cut_step = flags >> 6;

  const app::ReplacePlan plan =
      app::MakeReplacePlan(reference::Prepared(c.search, c.exact_case), c.replacement, c.exact_case,
                           c.whole_words, c.keep_report_lines);
  app::LineReplacer replacer(plan);
  Transcript got;
  ScriptedHost host(script, got);
  std::string edited;
  const app::LineOutcome outcome = replacer.Replace(line, edited, host);
  got.accepted = outcome.accepted;
  got.quit = outcome.quit;

  Transcript expected;
  bool expected_altered = false;
  const std::string expected_line = ReplaceByTheRules(c, line, script, expected, expected_altered);
  under_test = {&c, &line, &script, automatic, may_stop, &got, &expected};
  describe_case = DescribeCase;
  Require(edited == expected_line, "the line differs from the rules' loop");
  Require(got.events == expected.events, "the host was told other things than the rules say");
  Require(got.accepted == expected.accepted && got.quit == expected.quit, "the counts differ");
  Require(outcome.altered == expected_altered, "whether a change altered the line differs");

  // Through the window that long lines take, from the line's first byte.
  app::LineReplacer windowed(plan, /*windowed_from=*/0);
  Transcript through_window;
  ScriptedHost window_host(script, through_window);
  std::string edited_in_window;
  const app::LineOutcome window_outcome = windowed.Replace(line, edited_in_window, window_host);
  Require(edited_in_window == expected_line, "through the window: the line differs");
  Require(through_window.events == expected.events,
          "through the window: the host was told other things");
  Require(window_outcome.accepted == expected.accepted && window_outcome.quit == expected.quit &&
              window_outcome.altered == expected_altered,
          "through the window: the counts differ");

  if (automatic && !may_stop && !c.whole_words) {
    std::size_t count = 0;
    Require(edited == reference::ReplaceAll(reference::Prepared(c.search, c.exact_case),
                                            c.replacement, line, c.exact_case, false, &count),
            "automatic run: not every occurrence of the line replaced once");
    Require(static_cast<std::size_t>(outcome.accepted) == count,
            "automatic run: the count is not the occurrences'");
  }

  if (automatic && !may_stop) {
    const app::ScanRule rule(plan.search, plan.exact_case, plan.whole_words);
    app::StreamReplacer stream(plan, rule);
    std::string streamed;
    std::size_t at = 0;
    for (std::size_t step = 1 + cut_step % 7; at < line.size(); step = step * 3 % 23 + 1) {
      std::size_t piece = std::min(step, line.size() - at);
      // A copy of exactly the piece, so that a read past its end is caught.
      const std::vector<char> bytes(line.begin() + static_cast<std::ptrdiff_t>(at),
                                    line.begin() + static_cast<std::ptrdiff_t>(at + piece));
      stream.Feed({bytes.data(), bytes.size()});
      streamed += stream.output();
      stream.TakeOutput();
      at += piece;
    }
    stream.Finish();
    streamed += stream.output();
    Require(
        c.search.empty() || (streamed == expected_line && stream.accepted() == expected.accepted &&
                             stream.altered() == expected_altered),
        "streamed in pieces: the text differs from the line loop's");
  }

  // The same replacer again on the same line: its kept work strings must not leak into it.
  Transcript again;
  ScriptedHost again_host(script, again);
  std::string edited_again;
  const app::LineOutcome second = replacer.Replace(line, edited_again, again_host);
  Require(
      edited_again == edited && second.accepted == outcome.accepted && again.events == got.events,
      "a second line came out differently");
  return 0;
}
