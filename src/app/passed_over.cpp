#include "app/passed_over.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace app {
namespace {

std::vector<std::string> passed_over;
std::vector<std::string> run_problems;

// How many bytes of well-formed UTF-8 start at text[i] (2 to 4), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || i + length > text.size()) return 0;
  // The second byte's range excludes overlong forms, surrogates and code points past 10FFFFh.
  unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Names and texts of the host may hold any byte; the user's terminal must see none of them as
// a control code. C0 controls, DEL and C1 controls (U+0080 to U+009F) become \xNN, and so does
// every byte that is not part of well-formed UTF-8, which a terminal in another encoding could
// take for a C1 control.
std::string Printable(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    auto ch = static_cast<unsigned char>(text[i]);
    if (ch >= 0x20 && ch < 0x7F) {
      shown += static_cast<char>(ch);
      ++i;
      continue;
    }
    std::size_t length = ch >= 0x80 ? Utf8Length(text, i) : 0;
    bool c1 = ch == 0xC2 && length == 2 && static_cast<unsigned char>(text[i + 1]) < 0xA0;
    if (length > 0 && !c1) {
      shown.append(text.substr(i, length));
      i += length;
      continue;
    }
    for (std::size_t end = i + (c1 ? 2 : 1); i < end; ++i) {
      auto escaped = static_cast<unsigned char>(text[i]);
      shown += "\\x";
      shown += kHex[escaped >> 4];
      shown += kHex[escaped & 15];
    }
  }
  return shown;
}

}  // namespace

void NotePassedOver(std::string_view path, std::string_view reason) {
  // A reason may quote a name too (the new name given for a changed text).
  passed_over.push_back(Printable(path) + ": " + Printable(reason));
}

void NoteRunProblem(std::string_view problem) {
  std::string text = Printable(problem);
  if (std::find(run_problems.begin(), run_problems.end(), text) == run_problems.end())
    run_problems.push_back(std::move(text));
}

std::string ErrorText(int error) { return std::strerror(error); }

void TellProblems(std::FILE* out) {
  for (const auto& problem : run_problems) std::fprintf(out, "zarn: %s\n", problem.c_str());
  if (passed_over.empty()) return;
  std::fprintf(out, "zarn: %zu file%s left unchanged:\n", passed_over.size(),
               passed_over.size() == 1 ? "" : "s");
  for (const auto& line : passed_over) std::fprintf(out, "  %s\n", line.c_str());
}

std::size_t PassedOverCount() { return passed_over.size(); }
std::size_t RunProblemCount() { return run_problems.size(); }

void ResetProblems() {
  passed_over.clear();
  run_problems.clear();
}

}  // namespace app
