/*
 * Turns each note into printable text at once and holds it in one of four in-memory lists until
 * TellProblems prints them. Notices and run problems are kept once per text, while the two file
 * lists keep every entry, repeats included. The lists are shared without a lock, so calls from
 * different threads must not overlap.
 */
#include "app/passed_over.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/strings.h"

namespace app {
namespace {

std::vector<std::string> passed_over;
std::vector<std::string> run_problems;
std::vector<std::string> run_notices;
std::vector<std::string> changed_in_place;

// Compares the printable form, which is also what is stored, so two texts that print alike count
// as one and the first keeps its place.
void NoteOnce(std::vector<std::string>& list, std::string_view text) {
  std::string printable = support::PrintableText(text);
  if (std::find(list.begin(), list.end(), printable) == list.end())
    list.push_back(std::move(printable));
}

}  // namespace

void NotePassedOver(std::string_view path, std::string_view reason) {
  // A reason may quote a name too (the new name given for a changed text).
  passed_over.push_back(support::PrintableText(path) + ": " + support::PrintableText(reason));
}

void NoteChangedInPlace(std::string_view path, std::string_view reason) {
  changed_in_place.push_back(support::PrintableText(path) + ": " + support::PrintableText(reason));
}

void NoteRunProblem(std::string_view problem) { NoteOnce(run_problems, problem); }

void NoteRunNotice(std::string_view notice) { NoteOnce(run_notices, notice); }

// Copied into a string at once, since a later strerror call may overwrite its buffer.
std::string ErrorText(int error) { return std::strerror(error); }

// Printing clears nothing: a second call tells it all again unless ResetProblems ran between.
void TellProblems(std::FILE* out) {
  for (const auto& notice : run_notices) std::fprintf(out, "zarn: %s\n", notice.c_str());
  for (const auto& problem : run_problems) std::fprintf(out, "zarn: %s\n", problem.c_str());
  if (!changed_in_place.empty()) {
    std::fprintf(out,
                 "zarn: %zu file%s changed in place, where an exchange would not have kept %s "
                 "whole:\n",
                 changed_in_place.size(), changed_in_place.size() == 1 ? "" : "s",
                 changed_in_place.size() == 1 ? "it" : "them");
    for (const auto& line : changed_in_place) std::fprintf(out, "  %s\n", line.c_str());
  }
  // Leaves early, so a further list printed below this line would be lost whenever no file was
  // passed over.
  if (passed_over.empty()) return;
  std::fprintf(out, "zarn: %zu file%s left unchanged:\n", passed_over.size(),
               passed_over.size() == 1 ? "" : "s");
  for (const auto& line : passed_over) std::fprintf(out, "  %s\n", line.c_str());
}

std::size_t PassedOverCount() { return passed_over.size(); }
std::size_t RunProblemCount() { return run_problems.size(); }
std::size_t ChangedInPlaceCount() { return changed_in_place.size(); }

void ResetProblems() {
  passed_over.clear();
  run_problems.clear();
  run_notices.clear();
  changed_in_place.clear();
}

}  // namespace app
