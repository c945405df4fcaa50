#include "app/run/passed_over.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "support/strings.h"

namespace app {
namespace {

std::vector<std::string> passed_over;
std::vector<std::string> left_as_designed;
std::vector<std::string> entries_left;
std::vector<std::string> run_problems;
std::vector<std::string> run_notices;
std::vector<std::string> changed_in_place;
std::size_t changed_in_place_count = 0;

void NoteOnce(std::vector<std::string>& list, std::string_view text) {
  std::string printable = support::PrintableText(text);
  if (std::find(list.begin(), list.end(), printable) == list.end())
    list.push_back(std::move(printable));
}

// A reason may quote a name too (the new name given for a changed text).
std::string FileLine(std::string_view path, std::string_view reason) {
  return support::PrintableText(path) + ": " + support::PrintableText(reason);
}

void TellList(std::FILE* out, const std::vector<std::string>& list, const char* what) {
  if (list.empty()) return;
  std::fprintf(out, "zarn: %zu file%s %s:\n", list.size(), list.size() == 1 ? "" : "s", what);
  for (const auto& line : list) std::fprintf(out, "  %s\n", line.c_str());
}

}  // namespace

void NotePassedOver(std::string_view path, std::string_view reason) {
  passed_over.push_back(FileLine(path, reason));
}

void NoteLeftAsDesigned(std::string_view path, std::string_view reason) {
  left_as_designed.push_back(FileLine(path, reason));
}

void NoteEntryLeftAsDesigned(std::string_view notice) { NoteOnce(entries_left, notice); }

void NoteChangedInPlace(std::string_view path, std::string_view reason) {
  ++changed_in_place_count;
  if (!reason.empty()) changed_in_place.push_back(FileLine(path, reason));
}

void NoteRunProblem(std::string_view problem) { NoteOnce(run_problems, problem); }

void NoteRunNotice(std::string_view notice) { NoteOnce(run_notices, notice); }

std::string ErrorText(int error) { return std::strerror(error); }

void TellProblems(std::FILE* out) {
  for (const auto& notice : run_notices) std::fprintf(out, "zarn: %s\n", notice.c_str());
  for (const auto& notice : entries_left) std::fprintf(out, "zarn: %s\n", notice.c_str());
  if (!changed_in_place.empty()) {
    std::fprintf(out,
                 "zarn: %zu file%s changed in place, where an exchange would not have kept %s "
                 "whole:\n",
                 changed_in_place.size(), changed_in_place.size() == 1 ? "" : "s",
                 changed_in_place.size() == 1 ? "it" : "them");
    for (const auto& line : changed_in_place) std::fprintf(out, "  %s\n", line.c_str());
  }
  TellList(out, left_as_designed, "left as designed");
  for (const auto& problem : run_problems) std::fprintf(out, "zarn: %s\n", problem.c_str());
  TellList(out, passed_over, "left unchanged");
}

std::size_t FailureCount() { return passed_over.size() + run_problems.size(); }
std::size_t LeftAsDesignedCount() { return left_as_designed.size() + entries_left.size(); }
bool AnythingTold() {
  return FailureCount() + LeftAsDesignedCount() + run_notices.size() + changed_in_place.size() > 0;
}
std::size_t PassedOverCount() { return passed_over.size(); }
std::size_t ChangedInPlaceCount() { return changed_in_place_count; }

void ResetProblems() {
  passed_over.clear();
  left_as_designed.clear();
  entries_left.clear();
  run_problems.clear();
  run_notices.clear();
  changed_in_place.clear();
  changed_in_place_count = 0;
}

}  // namespace app
