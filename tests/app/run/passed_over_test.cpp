/*
 * Checks how notes made during a run are gathered, counted and turned into the text for the
 * terminal. Notes from different threads go into one shared store, and each carries the place in
 * the walk that its thread has set, which decides the order within a list. Notices are told before
 * failures, and control codes in names and reasons are written as visible escapes. Because the
 * store outlives a test, the tests make their notes through Told, which empties it before and
 * after.
 */
#include "app/run/passed_over.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/told_problems.h"

namespace app {
namespace {

// What TellProblems writes for the notes made by note().
template <typename Note>
std::string Told(Note note) {
  ResetProblems();
  note();
  std::string text = test::ToldProblems();
  ResetProblems();
  return text;
}

TEST(PassedOverTest, NamesReachTheTerminalWithoutAControlCode) {
  // The cases sit on the borders of what may pass. U+009B is well-formed UTF-8 but a control code,
  // so it is escaped, while U+00A0, just past that range, stays. Overlong forms, the surrogate
  // U+D800 and F4 90 80 80, which would be U+110000, are not valid UTF-8 and are escaped byte by
  // byte. Some literals are split because a hex escape swallows every hex digit that follows:
  // \x9b31 would be read as one number.
  struct Case {
    std::string name;
    std::string shown;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"\x1b]0;title\x07.txt", "\\x1b]0;title\\x07.txt"},
      {"\x1b[2J\x1b[6n", "\\x1b[2J\\x1b[6n"},
      {"a\rb\nc\td", "a\\x0db\\x0ac\\x09d"},
      {"del\x7f", "del\\x7f"},
      {"raw c1 \x9b"
       "31m",
       "raw c1 \\x9b31m"},
      {"utf-8 c1 \xc2\x9b"
       "31m",
       "utf-8 c1 \\xc2\\x9b31m"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"latin-1 caf\xe9", "latin-1 caf\\xe9"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xc0\\xaf \\xe0\\x80\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"beyond \xf4\x90\x80\x80", "beyond \\xf4\\x90\\x80\\x80"},
      {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
  };
  for (const Case& c : cases) {
    std::string told = Told([&] { NotePassedOver(c.name, "a reason with \x1b[31m in it"); });
    EXPECT_EQ(told,
              "zarn: 1 file left unchanged:\n  " + c.shown + ": a reason with \\x1b[31m in it\n")
        << c.name;
  }
}

TEST(PassedOverTest, RunProblemsAreToldOnceAndWithoutControlCodes) {
  std::string told = Told([] {
    NoteRunProblem("the report \x1b[2J could not be written");
    NoteRunProblem("the report \x1b[2J could not be written");
  });
  EXPECT_EQ(told, "zarn: the report \\x1b[2J could not be written\n");
}

TEST(PassedOverTest, NoticesAreToldBeforeFailuresAndOnlyFailuresCount) {
  std::string told = Told([] {
    NotePassedOver("./A.TXT", "could not be read: Permission denied");
    NoteLeftAsDesigned("./R.TXT", "it is read-only for this user, so it was left as it is");
    NoteEntryLeftAsDesigned(
        "the directory ./RO/ is read-only for this user, so it was not searched");
    NoteRunProblem("the directory ./SHUT/ could not be searched: Permission denied");
    NoteLeftAsDesigned("./B.TXT", "a binary file (it holds a NUL byte), so it was left as it is");
    // Two failures: the unreadable A.TXT and the directory that could not be searched. The three
    // left as designed include the directory RO, although the heading in the text says 2 files,
    // since an entry gets a line of its own.
    EXPECT_EQ(FailureCount(), 2u);
    EXPECT_EQ(LeftAsDesignedCount(), 3u);
    EXPECT_TRUE(AnythingTold());
  });
  EXPECT_EQ(told,
            "zarn: the directory ./RO/ is read-only for this user, so it was not searched\n"
            "zarn: 2 files left as designed:\n"
            "  ./R.TXT: it is read-only for this user, so it was left as it is\n"
            "  ./B.TXT: a binary file (it holds a NUL byte), so it was left as it is\n"
            "zarn: the directory ./SHUT/ could not be searched: Permission denied\n"
            "zarn: 1 file left unchanged:\n"
            "  ./A.TXT: could not be read: Permission denied\n");
}

// A commit's notes are made in its flush, on a thread of its own, or in its turn, after the run
// thread noted later files: each list is told in the order of the walk all the same.
TEST(PassedOverTest, NotesFromAFlushThreadAndTheRunThreadAreToldInTheWalksOrder) {
  // Kept in one string because it is noted twice and must match exactly to count as the same
  // problem.
  const std::string no_temporary =
      "the temporary file ZARN.$$$ could not be created: Too many open files";
  std::string told = Told([&] {
    SetNoteSequence(WalkNoteSequence(0));
    NotePassedOver("./A.TXT", "could not be read: Permission denied");
    // Place 1 is skipped, as if that file's commit were still under way while the run thread goes
    // on to the next file.
    SetNoteSequence(WalkNoteSequence(2));
    NotePassedOver("./C.TXT", "could not be read: Input/output error");
    NoteLeftAsDesigned("./C2.TXT", "a binary file (it holds a NUL byte), so it was left as it is");
    NoteRunNotice("./C.TXT was replaced without a way back: no journal could be kept");
    NoteRunProblem("the report ZARN.RPT could not be written: No space left on device");
    NoteRunProblem(no_temporary);
    std::thread flush([&] {
      // Files this thread's notes under place 1 for as long as the object lives, so B.TXT is told
      // between A.TXT and C.TXT although it is noted after both.
      NotesOfSequence commit(WalkNoteSequence(1));
      NotePassedOver("./B.TXT", "the changed text could not be written: Input/output error");
      NoteLeftAsDesigned("./B2.TXT", "it is read-only for this user, so it was left as it is");
      // Told again earlier in the walk, a run problem moves to where it was first due.
      NoteRunProblem(no_temporary);
      // The whole run's place sorts before those of the walk, so this notice is told first
      // although it is noted late. It covers the rest of the thread's scope.
      NotesOfSequence journal(kWholeRunSequence);
      NoteRunNotice("no journal could be kept (Permission denied)");
    });
    // Joining first makes the outcome certain: the flush's notes are all in the store before D.TXT
    // is noted and the failures are counted.
    flush.join();
    // Back to the run thread's own place: a later file of its turn comes after the commit's.
    NotePassedOver("./D.TXT", "could not be read: Input/output error");
    // The place belongs to each thread, so the flush has not moved this one. D.TXT shares place 2
    // with C.TXT, and notes of equal place keep the order they were made in.
    EXPECT_EQ(NoteSequence(), WalkNoteSequence(2));
    // Four files and two run problems; the temporary file's problem, noted at places 2 and 1,
    // counts once.
    EXPECT_EQ(FailureCount(), 6u);
  });
  EXPECT_EQ(told,
            "zarn: no journal could be kept (Permission denied)\n"
            "zarn: ./C.TXT was replaced without a way back: no journal could be kept\n"
            "zarn: 2 files left as designed:\n"
            "  ./B2.TXT: it is read-only for this user, so it was left as it is\n"
            "  ./C2.TXT: a binary file (it holds a NUL byte), so it was left as it is\n"
            "zarn: the temporary file ZARN.$$$ could not be created: Too many open files\n"
            "zarn: the report ZARN.RPT could not be written: No space left on device\n"
            "zarn: 4 files left unchanged:\n"
            "  ./A.TXT: could not be read: Permission denied\n"
            "  ./B.TXT: the changed text could not be written: Input/output error\n"
            "  ./C.TXT: could not be read: Input/output error\n"
            "  ./D.TXT: could not be read: Input/output error\n");
}

TEST(PassedOverTest, AChangeInPlaceWithoutAReasonIsCountedAndNotTold) {
  std::string told = Told([] {
    // With an empty reason the note raises its own count alone, so not even a heading is written.
    NoteChangedInPlace("./LINKED.TXT", "");
    EXPECT_EQ(ChangedInPlaceCount(), 1u);
    EXPECT_FALSE(AnythingTold());
    EXPECT_EQ(FailureCount(), 0u);
  });
  EXPECT_EQ(told, "");
}

}  // namespace
}  // namespace app
