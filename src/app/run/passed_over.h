// What the run has to tell, kept until the screen is restored and then told on standard error.
// Two kinds, kept apart because a script trusts the exit code: failures, what the run should
// have done and could not (a file or directory it could not read, a change it could not write
// or put in place, a report or temporary file it could not make), and notices, what the run
// left alone as it was designed to (a read-only or binary file that holds the search text, a
// read-only directory, a link not followed). Only failures make the run end with code 1.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace app {

// A file the run could not change as asked, and why: a failure.
void NotePassedOver(std::string_view path, std::string_view reason);
// A file the run left as it is by design, and why: a notice.
void NoteLeftAsDesigned(std::string_view path, std::string_view reason);
// A directory or other entry the walk left by design, in a sentence of its own: a notice.
void NoteEntryLeftAsDesigned(std::string_view notice);
// A failure of the run's own (its files, a directory it could not search), told once however
// often it happens.
void NoteRunProblem(std::string_view problem);
// Something the user should know that is no failure and leaves no file alone: told once.
void NoteRunNotice(std::string_view notice);
// A file changed where it stands rather than by an exchange of names, and why: counted, and
// told with the notices as a list of its own, but no failure; an empty reason is counted only.
void NoteChangedInPlace(std::string_view path, std::string_view reason);
// The reason for a host errno value, in the user's words.
std::string ErrorText(int error);

// Writes the notices, then the failures, to out; nothing when there is nothing to tell.
void TellProblems(std::FILE* out);
// How many failures the run told (files and the run's own), how many files and entries it
// left as designed, and whether anything at all is told.
std::size_t FailureCount();
std::size_t LeftAsDesignedCount();
bool AnythingTold();
std::size_t PassedOverCount();
std::size_t ChangedInPlaceCount();
void ResetProblems();

}  // namespace app
