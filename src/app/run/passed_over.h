// What the run has to tell, kept until the screen is restored and then told on standard error.
// Two kinds, kept apart because a script trusts the exit code: failures, what the run should
// have done and could not (a file or directory it could not read, a change it could not write
// or put in place, a report or temporary file it could not make), and notices, what the run
// left alone as it was designed to (a read-only or binary file that holds the search text, a
// read-only directory, a link not followed). Only failures make the run end with code 1.
//
// Every note carries the sequence number of the place in the walk it belongs to (see
// SetNoteSequence), and each list is told in that order, so that the user reads the notes in
// the order of the walk whichever thread made them and whenever: a commit's note comes in its
// turn, after the run thread noted later files. The notes are kept under a lock of their own;
// any thread may make them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace app {

// The sequence number of what belongs to the run as a whole, before any item of the walk: what
// start-up tells, and what the journal tells of itself.
constexpr std::uint64_t kWholeRunSequence = 0;
// The sequence number of the walk item with the walk's number number (WalkItem::sequence).
constexpr std::uint64_t WalkNoteSequence(std::uint64_t number) { return number + 1; }

// The sequence number the notes made on the calling thread carry from now on: the run thread
// sets the item's at each turn it takes. A thread that never set one has kWholeRunSequence.
void SetNoteSequence(std::uint64_t sequence);
std::uint64_t NoteSequence();

// While it lives, the notes made on the calling thread carry sequence (a commit's, in its flush
// or its turn); the thread's own sequence number is back after it.
class NotesOfSequence {
 public:
  explicit NotesOfSequence(std::uint64_t sequence);
  NotesOfSequence(const NotesOfSequence&) = delete;
  NotesOfSequence& operator=(const NotesOfSequence&) = delete;
  ~NotesOfSequence();

 private:
  std::uint64_t previous_;
};

// A file the run could not change as asked, and why: a failure.
void NotePassedOver(std::string_view path, std::string_view reason);
// A file the run left as it is by design, and why: a notice.
void NoteLeftAsDesigned(std::string_view path, std::string_view reason);
// A directory or other entry the walk left by design, in a sentence of its own: a notice.
void NoteEntryLeftAsDesigned(std::string_view notice);
// A failure of the run's own (its files, a directory it could not search), told once however
// often it happens, where it was first due.
void NoteRunProblem(std::string_view problem);
// Something the user should know that is no failure and leaves no file alone: told once.
void NoteRunNotice(std::string_view notice);
// A file changed where it stands rather than by an exchange of names, and why: counted, and
// told with the notices as a list of its own, but no failure; an empty reason is counted only.
void NoteChangedInPlace(std::string_view path, std::string_view reason);
// The reason for a host errno value, in the user's words.
std::string ErrorText(int error);

// Writes the notices, then the failures, to out, each list in the order of its sequence
// numbers (those of one number in the order they were made); nothing when there is nothing to
// tell.
void TellProblems(std::FILE* out);
// How many failures the run told (files and the run's own), how many files and entries it
// left as designed, and whether anything at all is told.
std::size_t FailureCount();
std::size_t LeftAsDesignedCount();
bool AnythingTold();
std::size_t PassedOverCount();
std::size_t ChangedInPlaceCount();
// Forgets every note, and sets the calling thread's sequence number back to kWholeRunSequence.
void ResetProblems();

}  // namespace app
