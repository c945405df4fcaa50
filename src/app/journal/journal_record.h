// The format of the journal's record of one run: a file of lines, appended to while the run
// goes on and never rewritten. Each line is one record: a tag, its fields (escaped, so that a
// field may hold blanks, line breaks or any byte) and a checksum of the line, so that a line cut
// short by a kill, or damaged, is known and passed over. ParseRunLog folds the lines into what
// the journal knows of the run: its header, and for every file replaced, what the original was,
// what the run left there and how far the run (and an undo) got with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace app {

// What stood at a file's place: enough to tell the very same file, unchanged.
struct FileState {
  platform::FileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t mtime_seconds = 0;
  std::int64_t mtime_nanoseconds = 0;

  friend bool operator==(const FileState&, const FileState&) = default;
};

struct RunHeader {
  std::int64_t time_ns = 0;
  std::string directory;  // the run's current directory, absolute
  std::string search;
  std::string replacement;
  std::string file_specs;
  std::string directories;
  std::string options;  // the option letters, such as "ACDRW"
};

// How a file was replaced, and so where its original's text comes from.
enum class EntryKind : char {
  kExchange = 'x',  // names exchanged: the original's own file moved (or copied) into the journal
  kCopied = 'c',    // on another file system: the original copied into the journal first
  kNewName = 'r',   // the changed text kept under a new name; the original was not touched
  // changed where it stands: the original's text copied into the journal first, then the
  // changed text written over the file itself
  kInPlace = 'p',
};

// How far the run got with a file.
enum class EntryState : std::uint8_t {
  kAnnounced,  // the record is on the disk; the exchange may or may not have happened (a file
               // changed in place is not touched before its original's text is kept)
  kKept,       // replaced, and the original's text is in the journal (in place: the changed
               // text may be under way until what the run left is known)
  kLost,       // replaced without a way back (no room in the journal)
  kSkipped,    // not replaced after all
};

enum class UndoState : std::uint8_t { kPending, kPutBack, kLeft };

struct JournalEntry {
  std::uint64_t number = 0;
  EntryKind kind = EntryKind::kExchange;
  std::string shown_path;  // the path as the user's messages name it, absolute
  std::string folder;      // the folder that holds the file itself (links followed), absolute
  std::string name;        // its name there
  FileState original;
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  FileState left;  // what the run put there (for kCopied known only once it is there)
  bool left_known = false;
  std::uint64_t checksum = 0;  // of the text the run put there
  std::string held_folder;     // where the original's text waits after the exchange
  std::string held_name;
  EntryState state = EntryState::kAnnounced;
  std::uint64_t kept_bytes = 0;
  // The checksum of a kept copy of the original (an exchange keeps the original's own file,
  // told by its identity); 0 where none was taken.
  std::uint64_t kept_checksum = 0;
  UndoState undo = UndoState::kPending;
  std::string undo_reason;
  bool restoring = false;  // an undo is writing the original's text back over it in place
  // Put back in place while another program wrote to it: what that program wrote follows the
  // original (told by the undo, never recorded).
  bool followed = false;
};

struct RunRecord {
  bool has_header = false;
  RunHeader header;
  std::vector<JournalEntry> entries;  // in the order of the run
  bool ended = false;                 // the run, or what was left of it, is complete
  bool undo_started = false;
  bool off = false;  // the run kept nothing (ZARN_JOURNAL=off)
  // Lines that are damaged (a checksum that does not hold, a record that makes no sense) or
  // that refer to no file of the run: a log that has any is not to be trusted whole.
  std::size_t damaged = 0;
  // A summary's totals: how many originals the run kept and the room they take.
  bool has_totals = false;
  std::uint64_t total_files = 0;
  std::uint64_t total_bytes = 0;
  std::uint64_t KeptBytes() const;
  std::size_t KeptFiles() const;
  JournalEntry* Find(std::uint64_t number);
};

// One record's line, its end included, from its tag and fields.
std::string EncodeRecord(std::string_view tag, const std::vector<std::string>& fields);
// The tag and fields of one line (without its end); nothing for a damaged line.
std::optional<std::vector<std::string>> DecodeRecord(std::string_view line);

std::string HeaderRecord(const RunHeader& header);
std::string EntryRecord(const JournalEntry& entry);
// What the run left in a kCopied entry's place, once it is there.
std::string LeftRecord(std::uint64_t number, const FileState& left);
std::string KeptRecord(std::uint64_t number, std::uint64_t bytes, std::uint64_t checksum = 0);
// The run changed files with the journal off: nothing of it was kept.
std::string OffRecord();
std::string LostRecord(std::uint64_t number);
std::string SkippedRecord(std::uint64_t number);
std::string EndRecord();
std::string TotalsRecord(std::uint64_t files, std::uint64_t bytes);
std::string UndoRecord();
std::string PutBackRecord(std::uint64_t number);
// An undo is about to write a kInPlace entry's original text back over the file.
std::string RestoringRecord(std::uint64_t number);
std::string LeftAsItIsRecord(std::uint64_t number, std::string_view reason);

// The record of a run from its log's text; lines that are damaged, or that come before the
// header, are passed over and counted as damaged; a last line without its end (a record a kill
// cut short) is passed over.
RunRecord ParseRunLog(std::string_view text);

}  // namespace app
