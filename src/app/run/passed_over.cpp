#include "app/run/passed_over.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "support/strings.h"

namespace app {
namespace {

struct Note {
  std::uint64_t sequence = 0;
  std::uint64_t made = 0;  // the order the notes were made in, for those of one sequence number
  std::string text;
};
using NoteList = std::vector<Note>;

thread_local std::uint64_t note_sequence = kWholeRunSequence;

// Every list below is reached from the run thread and from the commits' flush threads.
std::mutex notes_mutex;
NoteList passed_over;
NoteList left_as_designed;
NoteList entries_left;
NoteList run_problems;
NoteList run_notices;
NoteList changed_in_place;
std::size_t changed_in_place_count = 0;
std::uint64_t notes_made = 0;

void Add(NoteList& list, std::string text) {
  std::lock_guard lock(notes_mutex);
  list.push_back({note_sequence, notes_made++, std::move(text)});
}

// A note told once is told at the earliest place in the walk it was made for, however late the
// note for that place came.
void AddOnce(NoteList& list, std::string_view text) {
  std::string printable = support::PrintableText(text);
  std::lock_guard lock(notes_mutex);
  auto same = std::find_if(list.begin(), list.end(),
                           [&](const Note& note) { return note.text == printable; });
  if (same == list.end()) {
    list.push_back({note_sequence, notes_made++, std::move(printable)});
  } else if (note_sequence < same->sequence) {
    same->sequence = note_sequence;
    same->made = notes_made++;
  }
}

// A reason may quote a name too (the new name given for a changed text).
std::string FileLine(std::string_view path, std::string_view reason) {
  return support::PrintableText(path) + ": " + support::PrintableText(reason);
}

// In the walk's order; the notes of one place in the order they were made. Without a buffer of
// its own (std::sort takes none): the notes are told also when memory has run out.
void SortByWalk(NoteList& list) {
  std::sort(list.begin(), list.end(), [](const Note& a, const Note& b) {
    return a.sequence != b.sequence ? a.sequence < b.sequence : a.made < b.made;
  });
}

void TellLines(std::FILE* out, NoteList& list) {
  SortByWalk(list);
  for (const Note& note : list) std::fprintf(out, "zarn: %s\n", note.text.c_str());
}

void TellItems(std::FILE* out, NoteList& list) {
  SortByWalk(list);
  for (const Note& note : list) std::fprintf(out, "  %s\n", note.text.c_str());
}

void TellList(std::FILE* out, NoteList& list, const char* what) {
  if (list.empty()) return;
  std::fprintf(out, "zarn: %zu file%s %s:\n", list.size(), list.size() == 1 ? "" : "s", what);
  TellItems(out, list);
}

}  // namespace

void SetNoteSequence(std::uint64_t sequence) { note_sequence = sequence; }
std::uint64_t NoteSequence() { return note_sequence; }

NotesOfSequence::NotesOfSequence(std::uint64_t sequence) : previous_(note_sequence) {
  note_sequence = sequence;
}
NotesOfSequence::~NotesOfSequence() { note_sequence = previous_; }

void NotePassedOver(std::string_view path, std::string_view reason) {
  Add(passed_over, FileLine(path, reason));
}

void NoteLeftAsDesigned(std::string_view path, std::string_view reason) {
  Add(left_as_designed, FileLine(path, reason));
}

void NoteEntryLeftAsDesigned(std::string_view notice) { AddOnce(entries_left, notice); }

void NoteChangedInPlace(std::string_view path, std::string_view reason) {
  std::string line = reason.empty() ? std::string() : FileLine(path, reason);
  std::lock_guard lock(notes_mutex);
  ++changed_in_place_count;
  if (!reason.empty()) changed_in_place.push_back({note_sequence, notes_made++, std::move(line)});
}

void NoteRunProblem(std::string_view problem) { AddOnce(run_problems, problem); }

void NoteRunNotice(std::string_view notice) { AddOnce(run_notices, notice); }

std::string ErrorText(int error) { return std::strerror(error); }

void TellProblems(std::FILE* out) {
  std::lock_guard lock(notes_mutex);
  TellLines(out, run_notices);
  TellLines(out, entries_left);
  if (!changed_in_place.empty()) {
    std::fprintf(out,
                 "zarn: %zu file%s changed in place, where an exchange would not have kept %s "
                 "whole:\n",
                 changed_in_place.size(), changed_in_place.size() == 1 ? "" : "s",
                 changed_in_place.size() == 1 ? "it" : "them");
    TellItems(out, changed_in_place);
  }
  TellList(out, left_as_designed, "left as designed");
  TellLines(out, run_problems);
  TellList(out, passed_over, "left unchanged");
}

std::size_t FailureCount() {
  std::lock_guard lock(notes_mutex);
  return passed_over.size() + run_problems.size();
}

std::size_t LeftAsDesignedCount() {
  std::lock_guard lock(notes_mutex);
  return left_as_designed.size() + entries_left.size();
}

bool AnythingTold() {
  std::lock_guard lock(notes_mutex);
  return passed_over.size() + run_problems.size() + left_as_designed.size() + entries_left.size() +
             run_notices.size() + changed_in_place.size() >
         0;
}

std::size_t PassedOverCount() {
  std::lock_guard lock(notes_mutex);
  return passed_over.size();
}

std::size_t ChangedInPlaceCount() {
  std::lock_guard lock(notes_mutex);
  return changed_in_place_count;
}

void ResetProblems() {
  std::lock_guard lock(notes_mutex);
  passed_over.clear();
  left_as_designed.clear();
  entries_left.clear();
  run_problems.clear();
  run_notices.clear();
  changed_in_place.clear();
  changed_in_place_count = 0;
  notes_made = 0;
  note_sequence = kWholeRunSequence;
}

}  // namespace app
