// Fuzzes the occurrence loop of one line (LineReplacer) with any search text, replacement, line,
// case and whole-word choice, and answers that are automatic or taken from the input (Y, N, A,
// Q, anything else, and a stop request before some search).
//
// Checked against two readings of the rules written out below:
// - the loop as the rules put it, searching the whole shadow again after every occurrence:
//   every call to the host, the line, the shadow and the counts must be the same;
// - in the automatic case without whole words, for a search text that cannot meet a mask (one
//   without the mask character): the line must be the original with every non-overlapping
//   occurrence, found left to right in the upper-cased (or exact) line, replaced.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/line_replacer.h"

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

std::string Upper(std::string text) {
  for (char& ch : text) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  }
  return text;
}

bool WordChar(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
         ch == '_';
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
    transcript_.events.push_back({'F', pos, len, Hash(line)});
  }
  void ShowTo(std::string_view line, std::size_t pos, std::size_t len) override {
    transcript_.events.push_back({'T', pos, len, Hash(line)});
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

// Where the line closed up after an accepted empty replacement; text reaching across one is
// no occurrence.
using Joins = std::vector<std::size_t>;

bool ReachesAcross(const Joins& joins, std::size_t pos, std::size_t len) {
  for (std::size_t join : joins) {
    if (pos < join && join < pos + len) return true;
  }
  return false;
}

std::size_t FindByTheRules(const std::string& search, const std::string& text, std::size_t from,
                           const Joins& joins) {
  std::size_t pos = text.find(search, from);
  while (pos != std::string::npos && ReachesAcross(joins, pos, search.size())) {
    pos = text.find(search, pos + 1);
  }
  return pos;
}

// The first whole-word occurrence: after one that does not count, the scan goes on after its end.
std::size_t WholeWordPosByTheRules(const std::string& search, const std::string& text,
                                   const Joins& joins) {
  std::size_t from = 0;
  while (true) {
    std::size_t pos = FindByTheRules(search, text, from, joins);
    if (pos == std::string::npos) return pos;
    std::size_t end = pos + search.size();
    bool before = pos == 0 || !WordChar(text[pos - 1]);
    bool after = end == text.size() || !WordChar(text[end]);
    if (before && after) return pos;
    from = end;
  }
}

struct Choice {
  std::string search;  // as the user typed it
  std::string replacement;
  bool exact_case, whole_words, keep_report_lines;
};

// What an occurrence dealt with reads as in the shadow: blanks, or NUL for a search text of
// blanks only, which would otherwise find itself in its own masks.
char MaskOf(const std::string& search) {
  return !search.empty() && search.find_first_not_of(' ') == std::string::npos ? '\0' : ' ';
}

// The loop as the rules describe it: every search starts again at the start of the shadow.
std::string ReplaceByTheRules(const Choice& c, std::string line, const Script& script,
                              Transcript& out, std::string& shadow) {
  const std::string search = c.exact_case ? c.search : Upper(c.search);
  const char mask = MaskOf(search);
  const std::size_t s = search.size();
  const std::size_t r = c.replacement.size();
  shadow = c.exact_case ? line : Upper(line);
  if (search.empty()) {
    shadow.clear();
    return line;
  }
  std::size_t searches = 0;
  std::size_t asked = 0;
  bool accept_all = false;
  Joins joins;
  while (!out.quit && searches++ < script.stop_after) {
    std::size_t pos = c.whole_words ? WholeWordPosByTheRules(search, shadow, joins)
                                    : FindByTheRules(search, shadow, 0, joins);
    if (pos == std::string::npos) break;
    std::string before = line;
    out.events.push_back({'F', pos, s, Hash(line)});
    std::string saved = line.substr(pos, s);
    line.replace(pos, s, c.replacement);
    shadow.replace(pos, s, std::string(r, mask));
    out.events.push_back({'T', pos, r, Hash(line)});
    char answer = accept_all || asked >= script.answers.size() ? 'Y' : script.answers[asked++];
    if (answer == 'A') {
      accept_all = true;
      out.events.push_back({'A'});
    }
    if (answer == 'Y' || answer == 'A') {
      ++out.accepted;
      if (r == 0) {
        for (std::size_t& join : joins) {
          if (join > pos) join -= s;
        }
        joins.push_back(pos);
      }
      out.events.push_back(c.keep_report_lines ? Event{'Y', 0, 0, Hash(before), Hash(line)}
                                               : Event{'Y', 0, 0, Hash({}), Hash({})});
    } else {
      line.replace(pos, r, saved);
      shadow.replace(pos, r, std::string(s, mask));
      if (answer == 'Q') {
        out.quit = true;
        out.events.push_back({'Q'});
      }
    }
    out.events.push_back({'C'});
  }
  return line;
}

// Every non-overlapping occurrence of the original line, left to right, replaced.
std::string ReplaceEveryOccurrence(const Choice& c, const std::string& line, std::int32_t& count) {
  const std::string search = c.exact_case ? c.search : Upper(c.search);
  const std::string shadow = c.exact_case ? line : Upper(line);
  std::string result;
  std::size_t from = 0;
  count = 0;
  while (true) {
    std::size_t pos = search.empty() ? std::string::npos : shadow.find(search, from);
    if (pos == std::string::npos) break;
    result += line.substr(from, pos - from) + c.replacement;
    from = pos + search.size();
    ++count;
  }
  return result + line.substr(from);
}

// Bytes mapped onto a few characters, so that search texts and lines meet often.
std::string Narrowed(const std::string& raw) {
  static constexpr char kAlphabet[] = {'a', 'A', 'b', 'B', ' ', '_', '-', '\0', '\xE1', 'a'};
  std::string text;
  for (char ch : raw) text += kAlphabet[static_cast<unsigned char>(ch) % sizeof kAlphabet];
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

  const app::ReplacePlan plan =
      app::MakeReplacePlan(c.exact_case ? c.search : Upper(c.search), c.replacement, c.exact_case,
                           c.whole_words, c.keep_report_lines);
  app::LineReplacer replacer(plan);
  Transcript got;
  ScriptedHost host(script, got);
  std::string edited = line;
  const app::LineOutcome outcome = replacer.Replace(edited, host);
  got.accepted = outcome.accepted;
  got.quit = outcome.quit;

  Transcript expected;
  std::string expected_shadow;
  const std::string expected_line = ReplaceByTheRules(c, line, script, expected, expected_shadow);
  under_test = {&c, &line, &script, automatic, may_stop, &got, &expected};
  describe_case = DescribeCase;
  Require(edited == expected_line, "the line differs from the rules' loop");
  Require(got.events == expected.events, "the host was told other things than the rules say");
  Require(got.accepted == expected.accepted && got.quit == expected.quit, "the counts differ");
  Require(c.search.empty() || replacer.shadow() == expected_shadow, "the shadow differs");

  const std::string search = c.exact_case ? c.search : Upper(c.search);
  if (automatic && !may_stop && !c.whole_words &&
      search.find(MaskOf(search)) == std::string::npos) {
    std::int32_t count = 0;
    Require(edited == ReplaceEveryOccurrence(c, line, count),
            "automatic run: not every occurrence of the line replaced once");
    Require(outcome.accepted == count, "automatic run: the count is not the occurrences'");
  }

  // The same replacer again on the same line: its kept work strings must not leak into it.
  Transcript again;
  ScriptedHost again_host(script, again);
  std::string edited_again = line;
  const app::LineOutcome second = replacer.Replace(edited_again, again_host);
  Require(
      edited_again == edited && second.accepted == outcome.accepted && again.events == got.events,
      "a second line came out differently");
  return 0;
}
