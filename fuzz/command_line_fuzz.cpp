// Fuzzes the command line: any command tail (or any argument list rebuilt into one) through
// ParseCommandLine, checked against a plain reading of the parsing rules written out below.
//
// Checked: the parse ends (a hang is a libFuzzer timeout); it finds the usage screen asked for
// ("?") or a mistake exactly when the rules call for them; otherwise every setting is exactly
// what the rules give, none longer than 255 characters, the flags 0 or 1, and it finds a whole
// run exactly for "automatic, a search text and a file-spec list".
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/run/run_settings.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "command_line_fuzz: %s\n", what);
  std::abort();
}

// The rules, read plainly.
struct Expected {
  bool usage = false;
  bool usage_asked = false;  // with "?"; else a mistake
  std::string search, replacement, directories, file_specs = "*.*";
  int exact_case = 0, whole_words = 0, subdirectories = 0, automatic = 0, report = 0;
};

bool Blank(char ch) {
  auto byte = static_cast<unsigned char>(ch);
  return byte == 0x00 || byte == 0x09 || byte == 0x20 || byte == 0xFF;
}

Expected ParseByTheRules(const std::string& tail) {
  Expected e;
  std::size_t i = 0;
  const std::size_t n = tail.size();
  auto skip_blanks = [&] {
    while (i < n && Blank(tail[i])) ++i;
  };
  auto set_whole = [&](std::string& field, const std::string& value) {
    if (value.size() > 255) e.usage = true;
    field = value;
  };
  while (i < n && !e.usage) {
    skip_blanks();
    if (i == n) break;
    bool took = false;
    if (tail[i] == '-' || tail[i] == '/') {
      took = true;
      ++i;
      while (i < n) {
        char letter = tail[i];
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
        if (letter == '?') {
          e.usage = true;
          e.usage_asked = true;
          return e;
        }
        if (letter == 'A') {
          e.automatic = 1;
        } else if (letter == 'C') {
          e.exact_case = 1;
        } else if (letter == 'D') {
          e.subdirectories = 1;
        } else if (letter == 'R') {
          e.report = 1;
        } else if (letter == 'W') {
          e.whole_words = 1;
        } else {
          break;
        }
        ++i;
      }
      skip_blanks();
      if (i < n && (tail[i] == 'F' || tail[i] == 'f' || tail[i] == 'P' || tail[i] == 'p')) {
        bool files = tail[i] == 'F' || tail[i] == 'f';
        ++i;
        skip_blanks();
        std::string word;
        while (i < n && !Blank(tail[i])) word += tail[i++];
        set_whole(files ? e.file_specs : e.directories, word);
        if (e.usage) return e;
      }
    }
    if (i < n && (tail[i] == '"' || tail[i] == '\'')) {
      took = true;
      char quote = tail[i++];
      std::size_t closing = tail.find(quote, i);
      if (closing != std::string::npos) {
        std::string pair = tail.substr(i, closing - i);
        i = closing + 1;
        std::size_t equals = pair.find('=');
        if (equals != std::string::npos) {
          set_whole(e.search, pair.substr(0, equals));
          if (e.usage) return e;
          set_whole(e.replacement, pair.substr(equals + 1));
          if (e.usage) return e;
        }
      }
    }
    if (!took) e.usage = true;
  }
  return e;
}

// The tail the arguments must come back as, or nothing when one cannot be quoted.
std::optional<std::string> JoinByTheRules(const std::vector<std::string>& arguments) {
  std::string tail;
  for (std::size_t k = 0; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    if (k > 0) tail += ' ';
    bool needs_quotes = false;
    for (char ch : argument) needs_quotes = needs_quotes || Blank(ch) || ch == '=';
    if (argument.empty() || argument[0] == '-' || argument[0] == '/') needs_quotes = false;
    if (!needs_quotes) {
      tail += argument;
      continue;
    }
    bool has_double = argument.find('"') != std::string::npos;
    bool has_single = argument.find('\'') != std::string::npos;
    if (has_double && has_single) return std::nullopt;
    char quote = has_double ? '\'' : '"';
    tail += quote + argument + quote;
  }
  return tail;
}

void CheckParse(const std::string& tail) {
  app::SetCommandTail(tail);
  const Expected expected = ParseByTheRules(tail);
  app::RunSettings s;
  const app::CommandLineFound found = app::ParseCommandLine(s);
  const bool usage =
      found == app::CommandLineFound::kUsage || found == app::CommandLineFound::kMistake;
  Require(usage == expected.usage, "the usage screen is due where the rules call for none, or not");
  if (usage) {
    Require((found == app::CommandLineFound::kUsage) == expected.usage_asked,
            "the usage screen is asked for where the rules find a mistake, or the other way");
    return;
  }
  for (const support::CountedString* text :
       {&s.search_text, &s.replacement_text, &s.directory_list, &s.file_spec_list}) {
    Require(text->size() <= 255, "a setting holds more than 255 characters");
  }
  for (std::uint8_t flag :
       {s.exact_case, s.whole_words, s.subdirectories, s.automatic, s.summary_report}) {
    Require(flag == 0 || flag == 1, "a flag is neither 0 nor 1");
  }
  Require(s.search_text == expected.search, "search text");
  Require(s.replacement_text == expected.replacement, "replacement text");
  Require(s.directory_list == expected.directories, "directory list");
  Require(s.file_spec_list == expected.file_specs, "file-spec list");
  Require(s.exact_case == expected.exact_case && s.whole_words == expected.whole_words &&
              s.subdirectories == expected.subdirectories && s.automatic == expected.automatic &&
              s.summary_report == expected.report,
          "flags");
  const bool complete = found == app::CommandLineFound::kReady;
  Require(complete == (s.automatic == 1 && !s.file_spec_list.empty() && !s.search_text.empty()),
          "the answer does not follow from the settings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    CheckParse("");
    return 0;
  }
  if (data[0] % 2 == 0) {
    // The bytes after the first are the command tail as it stands.
    CheckParse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
  }
  // An argument list, as the shell hands it over: NUL cannot stand in an argument, so it
  // separates them.
  std::vector<std::string> arguments(1);
  for (std::size_t k = 1; k < size; ++k) {
    if (data[k] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[k]);
    }
  }
  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const std::optional<std::string> tail = app::BuildCommandTail(views);
  Require(tail == JoinByTheRules(arguments), "the tail rebuilt from the arguments");
  if (tail) CheckParse(*tail);
  return 0;
}
