// The journal of the run: every original a run replaces is kept, so that `zarn --undo` can put
// it back. Nothing is written until the run replaces its first file; then the run gets a folder
// in the journal (older runs beyond the limits go first), and for each file a record that is on
// the disk before the file's exchange: where the file is, what the original was and what the
// run leaves there (its identity, size, time and the checksum of the text the run wrote). Where
// the journal lies on the file system of the original and of the current directory, the changed
// text waits for the exchange in the run's folder under the name the original is kept by, and
// the exchange itself keeps the original; otherwise the original's former text, which the
// exchange left under the temporary file's name, is moved into the journal instead of being
// deleted (a copy where the journal lies on another file system). An original on another file
// system than the current directory, which no exchange reaches, is copied into the journal
// first. Where the journal has no room, or cannot be kept at all, the original is let go as
// before and the file is named at the end as replaced without a way back. With ZARN_JOURNAL=off
// nothing is kept.
//
// The functions may be called from the run thread and the commit threads; the journal takes
// one call at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/journal/journal_record.h"
#include "platform/dir_handle.h"
#include "platform/file_identity.h"
#include "platform/host_file.h"
#include "platform/in_place.h"
#include "support/file_operations.h"

namespace app {

struct RunSettings;

// At the start of a run: notes its settings, as the user gave them, for the run's record.
// Touches no file.
void StartJournal(const RunSettings& settings);
// At the end of a run (also an interrupted one): the run's record completed.
void EndJournal();
// After EndJournal: whether the run kept the original of a file it replaced, which
// `zarn --undo` can put back.
bool JournalKeptOriginals();

// A file's record in the journal, written before its exchange, and what is still to be done
// with it once the exchange is made.
struct JournalNote {
  bool active = false;       // written and on the disk
  bool no_way_back = false;  // the journal cannot take the file: told once it is replaced
  std::string why;
  // Short of descriptors or memory for now (the errno), the journal could not take the file:
  // it is not replaced, and the next file tries again.
  int shortage = 0;
  // The changed text waits for its exchange in the run's folder, under the name its original
  // is kept by: the exchange itself then keeps the original.
  bool held_in_run = false;
  support::FilePlace held;
  // Where the changed text was named in the run's folder before the journal failed to take it:
  // that name goes at the exchange, once the text has its name in the current directory.
  support::FilePlace stray;
  JournalEntry entry;
  platform::SharedDir folder;  // the folder of the file itself, and its name there
  std::string name;
  platform::FileInfo original;
};

// For the commit pipeline, ahead of a commit's turn (on a commit thread, several at once): the
// record of the original's exchange with the changed text (open, to be named changed_name in the
// current directory), on the disk when this returns; nothing when the run keeps no journal.
// flush_changed puts the changed text on the disk (the host's error, 0 on success), once,
// after the record is written and before it is flushed; where it fails, the record is ended as
// an exchange not made, and the note is not active.
std::shared_ptr<JournalNote> AnnounceCommit(const std::string& host_path,
                                            const support::FilePlace& original,
                                            const platform::FileInfo& as_read,
                                            const platform::HostFile& changed,
                                            const std::string& changed_name, std::uint64_t checksum,
                                            const std::function<int()>& flush_changed);

// support::SwapPlaces (a the original, b the changed text in the current directory) with the
// journal's record around it: the one announced, or where there is none, one written here
// first. old_text_taken: the journal took b, which held the original's former text after the
// exchange; otherwise b is the caller's to deal with as without a journal. checksum: of the
// changed text, as the text was written.
support::SwapResult SwapPlacesJournaled(const std::string& host_path, const support::FilePlace& a,
                                        const support::FilePlace& b,
                                        const platform::FileInfo* expected,
                                        support::ChangedText changed, std::uint64_t checksum,
                                        const std::shared_ptr<JournalNote>& announced,
                                        bool& old_text_taken);
// A file to be changed where it stands (place is the file itself, held open for reading as
// held, as_read what it was when it was read): its record, saying that a change in place is
// under way with the size and checksum of the text to come, and a copy of the original's text
// read through held, and of the changed text (open as changed), on the disk when this returns an
// active note. Not active when the
// run keeps no journal or the journal cannot take the file; why then tells the user why.
std::shared_ptr<JournalNote> KeepBeforeInPlace(const std::string& host_path,
                                               const support::FilePlace& place,
                                               const platform::FileInfo& as_read,
                                               platform::HostFile& held,
                                               const platform::HostFile& changed,
                                               std::uint64_t size, std::uint64_t checksum);
// How a change in place announced by KeepBeforeInPlace ended.
enum class InPlaceEnd : std::uint8_t {
  kChanged,   // the changed text is in place, on the disk: now tells what the file is now
  kNotMade,   // the file was not touched: the copy goes
  kCutShort,  // the file may hold part of the changed text: the original's text is written back
};
// Where the original's text could not be written back after kCutShort: false (it stays in the
// journal, and the next start of Zarn writes it back). It is written back through writer where
// the file is still open for the write (whoever waits for its lease waits for that too).
bool SettleInPlace(JournalNote& note, InPlaceEnd end, const platform::FileInfo* now = nullptr,
                   platform::InPlaceWrite* writer = nullptr);
// A changed text kept under a new name (host path): recorded so that an undo removes it.
void JournalNewName(const std::string& host_path, std::uint64_t checksum);

}  // namespace app
