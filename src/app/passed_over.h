// What the run could not do, kept until the screen is restored and then told on standard
// error: every file passed over because it could not be read, written or replaced (its name and
// the reason), and a report or temporary file that could not be created or written.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace app {

void NotePassedOver(std::string_view path, std::string_view reason);
// A failure of the run's own files, told once however often it happens.
void NoteRunProblem(std::string_view problem);
// Something the user should know that is no failure (a file of theirs kept aside under a new
// name): told with the problems, once, but the run still did all it was asked.
void NoteRunNotice(std::string_view notice);
// A file changed where it stands rather than by an exchange of names, and why: told with the
// problems, as a list of its own, but no failure.
void NoteChangedInPlace(std::string_view path, std::string_view reason);
// The reason for a host errno value, in the user's words.
std::string ErrorText(int error);

// Writes the list to out; nothing when there is nothing to tell.
void TellProblems(std::FILE* out);
// How many files the list names, and how many problems of the run's own it tells besides.
std::size_t PassedOverCount();
std::size_t RunProblemCount();
std::size_t ChangedInPlaceCount();
void ResetProblems();

}  // namespace app
