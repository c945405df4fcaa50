#include "app/passed_over.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace app {
namespace {

std::vector<std::string> passed_over;
std::vector<std::string> run_problems;

// File names may hold any byte; the user's terminal must see none of them as a control code.
std::string Printable(std::string_view text) {
  std::string shown;
  for (unsigned char ch : text) {
    if (ch < 0x20 || ch == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[ch >> 4];
      shown += kHex[ch & 15];
    } else {
      shown += static_cast<char>(ch);
    }
  }
  return shown;
}

}  // namespace

void NotePassedOver(std::string_view path, std::string_view reason) {
  passed_over.push_back(Printable(path) + ": " + std::string(reason));
}

void NoteRunProblem(std::string_view problem) {
  std::string text(problem);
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

void ResetProblems() {
  passed_over.clear();
  run_problems.clear();
}

}  // namespace app
