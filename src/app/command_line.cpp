#include "app/command_line.h"

#include <vector>

#include "app/run/run_settings.h"
#include "support/counted_string.h"
#include "support/strings.h"

namespace app {
namespace {

std::string command_tail;
bool tail_is_whole = true;  // false when the arguments could not be rebuilt as typed
LongOption long_option = LongOption::kNone;
bool preview_asked = false;
std::string run_name;  // empty: none

bool IsSign(char ch) { return ch == '-' || ch == '/'; }
bool IsQuote(char ch) { return ch == '"' || ch == '\''; }

bool HoldsBlankOrEquals(std::string_view argument) {
  for (char ch : argument) {
    if (support::IsBlank(ch) || ch == '=') return true;
  }
  return false;
}

// False when the argument needs quotes and holds both kinds.
bool AppendArgument(std::string& tail, std::string_view argument) {
  // An argument with a sign goes in bare even with blanks inside, because the parser knows an
  // option only by a sign outside quotes.
  if (argument.empty() || IsSign(argument.front()) || !HoldsBlankOrEquals(argument)) {
    tail.append(argument);
    return true;
  }
  bool holds_double = argument.find('"') != std::string_view::npos;
  bool holds_single = argument.find('\'') != std::string_view::npos;
  if (holds_double && holds_single) return false;
  // The wrapping quote must not occur inside, or ExtractQuoted would stop early: say "hi"=x is
  // wrapped in single quotes.
  char quote = holds_double ? '\'' : '"';
  tail.push_back(quote);
  tail.append(argument);
  tail.push_back(quote);
  return true;
}

// What ends the parse before the tail's end: the usage screen asked for, or a mistake.
using Ending = std::optional<CommandLineFound>;

// A value is taken whole or not at all: cut, it would stand for something the user did not ask.
Ending SetWhole(support::CountedString& field, std::string_view value) {
  if (value.size() > field.capacity()) return CommandLineFound::kMistake;
  field = value;
  return std::nullopt;
}

enum class Letter : std::uint8_t { kTaken, kNone, kUsage };

// Applies one option letter: A, C, D, R and W are taken, ? asks for the usage screen.
Letter ApplyOptionLetter(char letter, RunSettings& settings) {
  switch (letter) {
    case 'A':
      settings.automatic = 1;
      return Letter::kTaken;
    case 'C':
      settings.exact_case = 1;
      return Letter::kTaken;
    case 'D':
      settings.subdirectories = 1;
      return Letter::kTaken;
    case 'R':
      settings.summary_report = 1;
      return Letter::kTaken;
    case 'W':
      settings.whole_words = 1;
      return Letter::kTaken;
    case '?':
      return Letter::kUsage;
    default:
      return Letter::kNone;
  }
}

char Raised(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 0x20) : ch; }

// One sign, its letters, and the F or P word that may follow them.
Ending TakeOptions(std::string_view& remainder, RunSettings& settings) {
  remainder.remove_prefix(1);
  while (!remainder.empty()) {
    Letter letter = ApplyOptionLetter(Raised(remainder.front()), settings);
    if (letter == Letter::kUsage) return CommandLineFound::kUsage;
    if (letter == Letter::kNone) break;
    remainder.remove_prefix(1);
  }
  remainder = support::TrimLeading(remainder);
  if (remainder.empty()) return std::nullopt;
  char list_letter = Raised(remainder.front());
  if (list_letter == 'F') {
    remainder.remove_prefix(1);
    return SetWhole(settings.file_spec_list, support::NextToken(remainder));
  }
  if (list_letter == 'P') {
    remainder.remove_prefix(1);
    return SetWhole(settings.directory_list, support::NextToken(remainder));
  }
  return std::nullopt;
}

Ending TakePair(std::string_view& remainder, RunSettings& settings) {
  std::string_view pair = ExtractQuoted(remainder);
  std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  if (Ending ending = SetWhole(settings.search_text, pair.substr(0, equals))) return ending;
  return SetWhole(settings.replacement_text, pair.substr(equals + 1));
}

// The tail's words, one rule at a time, up to the first that decides the parse.
Ending TakeWords(std::string_view remainder, RunSettings& settings) {
  while (!remainder.empty()) {
    remainder = support::TrimLeading(remainder);
    if (remainder.empty()) break;
    // Every pass takes at least the sign or the opening quote; what neither rule takes ends the
    // parse, so the loop cannot stand still.
    bool took_something = false;
    if (IsSign(remainder.front())) {
      if (Ending ending = TakeOptions(remainder, settings)) return ending;
      took_something = true;
    }
    if (!remainder.empty() && IsQuote(remainder.front())) {
      if (Ending ending = TakePair(remainder, settings)) return ending;
      took_something = true;
    }
    if (!took_something) return CommandLineFound::kMistake;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> BuildCommandTail(std::span<const std::string_view> arguments) {
  std::string tail;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail.push_back(' ');
    if (!AppendArgument(tail, arguments[i])) return std::nullopt;
  }
  return tail;
}

LongOption SoleLongOption(std::span<const std::string_view> arguments) {
  if (arguments.size() == 2 && !arguments[1].empty() && !arguments[1].starts_with('-')) {
    if (arguments.front() == "--undo") return LongOption::kUndo;
    if (arguments.front() == "--forget") return LongOption::kForget;
  }
  if (arguments.size() != 1) return LongOption::kNone;
  if (arguments.front() == "--forget") return LongOption::kForget;
  if (arguments.front() == "--help") return LongOption::kHelp;
  if (arguments.front() == "--version") return LongOption::kVersion;
  if (arguments.front() == "--undo") return LongOption::kUndo;
  if (arguments.front() == "--runs") return LongOption::kRuns;
  return LongOption::kNone;
}

LongOption GivenLongOption() { return long_option; }
std::optional<std::string> GivenRunName() {
  if (run_name.empty()) return std::nullopt;
  return run_name;
}

bool PreviewAsked() { return preview_asked; }

void InitCommandLine(int argc, const char* const* argv) {
  preview_asked = argc > 1 && std::string_view(argv[1]) == "--diff";
  std::vector<std::string_view> arguments;
  for (int i = preview_asked ? 2 : 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  long_option = SoleLongOption(arguments);
  // A preview shows a run; the journal's commands are none.
  if (preview_asked && (long_option == LongOption::kUndo || long_option == LongOption::kForget ||
                        long_option == LongOption::kRuns))
    long_option = LongOption::kNone;
  run_name.clear();
  if (long_option != LongOption::kNone && arguments.size() == 2) run_name = arguments[1];
  std::optional<std::string> tail = BuildCommandTail(arguments);
  tail_is_whole = tail.has_value();
  command_tail = tail.value_or(std::string());
}

void SetCommandTail(std::string_view tail) {
  command_tail = tail;
  tail_is_whole = true;
  long_option = LongOption::kNone;
  preview_asked = false;
}

const std::string& CommandTail() { return command_tail; }

std::string_view ExtractQuoted(std::string_view& remainder) {
  if (remainder.empty()) return {};
  char quote = remainder.front();
  // The opening quote goes before the search, so remainder gets shorter even when no closing quote
  // is found.
  remainder.remove_prefix(1);
  std::size_t closing = remainder.find(quote);
  if (closing == std::string_view::npos) return {};
  std::string_view quoted = remainder.substr(0, closing);
  remainder.remove_prefix(closing + 1);
  return quoted;
}

CommandLineFound ParseCommandLine(RunSettings& settings) {
  if (long_option == LongOption::kHelp) return CommandLineFound::kUsage;
  if (long_option == LongOption::kVersion) return CommandLineFound::kVersion;
  if (!tail_is_whole) return CommandLineFound::kMistake;
  if (Ending ending = TakeWords(CommandTail(), settings)) return *ending;
  if (preview_asked) {
    settings.automatic = 1;
    settings.summary_report = 0;
  }
  bool complete =
      settings.automatic == 1 && !settings.file_spec_list.empty() && !settings.search_text.empty();
  if (complete) return CommandLineFound::kReady;
  return preview_asked ? CommandLineFound::kMistake : CommandLineFound::kIncomplete;
}

}  // namespace app
