#include "app/passed_over.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/strings.h"

namespace app {
namespace {

std::vector<std::string> passed_over;
std::vector<std::string> run_problems;

}  // namespace

void NotePassedOver(std::string_view path, std::string_view reason) {
  // A reason may quote a name too (the new name given for a changed text).
  passed_over.push_back(support::PrintableText(path) + ": " + support::PrintableText(reason));
}

void NoteRunProblem(std::string_view problem) {
  std::string text = support::PrintableText(problem);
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
