// The run time's file services as the engine, the report and the walk use them: text files,
// files by name and the directory search. Names are DOS-style paths (".\NOTES.TXT",
// "C:\DOCS\*.*"), translated to the host's at this boundary, case-insensitively where the exact
// spelling does not exist. A text is read line by line with each line's own end and written
// back through a buffer; nothing is cut, whatever the length of a line or a path. Failures are
// values: no service shows a message, and one failure does not make later, unrelated ones fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dir_search.h"
#include "platform/file_identity.h"
#include "platform/host_file.h"
#include "platform/line_reader.h"

namespace support {

using platform::FileIdentity;
using platform::LineEnd;

// One text file, open for reading or for writing (or closed). Its first failure, of whatever
// kind, is kept until it is opened again.
struct TextFile {
  platform::HostFile host;
  platform::LineReader reader;
  bool reading = false;
  int error = 0;
};

// The result of the last open, create, close, erase or rename: 0, or the host's errno value.
int FileResult();

// Creates one of the program's own files, named exactly as written (never a case variant),
// new and empty, mode 0600, open for writing, as platform::CreateOwnFile does: what stands
// there gives way only as its name, a read-only file is refused and left as it is. True on
// success.
bool CreateText(TextFile& file, std::string_view name);
// Opens a regular file for reading through buffer (the caller's, size bytes, kept until the
// file is closed). True on success.
bool OpenTextForReading(TextFile& file, std::string_view name, char* buffer, std::size_t size);

// The next line without its end, and that end (CR LF, lone CR, lone LF, or none for a last
// line without one). False at the end of the text.
bool ReadLine(TextFile& file, std::string& line, LineEnd& end);
// True at the physical end and when the next character is Ctrl-Z.
bool AtEndOfText(TextFile& file);

void WriteText(TextFile& file, std::string_view text);
void WriteChar(TextFile& file, char ch);
// CR LF, the line end of the program's own texts.
void EndLine(TextFile& file);
// The line end as a line had it.
void WriteLineEnd(TextFile& file, LineEnd end);
// Copies everything of from not yet read as lines, byte for byte, to the end of to: after the
// end of the text, the Ctrl-Z and all that follows it. True when all of it was read and written.
bool CopyRemainder(TextFile& from, TextFile& to);

// The file's first failure (errno), 0 when there was none.
int TextFileError(const TextFile& file);
bool IsTextOpen(const TextFile& file);
// Device and inode of the open file.
bool TextFileIdentity(const TextFile& file, FileIdentity& identity);

// Closes the file, writing what is buffered. False when anything went wrong since it was
// opened: a failed read, write or close; FileResult then tells which errno.
bool CloseText(TextFile& file);

// Erases a file: never a directory or a read-only file; a symbolic link itself, never its
// target.
bool EraseFile(std::string_view name);
// Renames a file, also into another directory of the same file system; never replaces an
// existing file.
bool RenameFile(std::string_view from, std::string_view to);

// The identity of the file a name leads to (links followed).
bool IdentityOfName(std::string_view name, FileIdentity& identity);

// The record of one directory search: the entry last found and the search's own position.
struct SearchRec {
  std::uint8_t attr = 0;
  std::uint64_t size = 0;
  std::string name;  // as the host stores it
  FileIdentity identity;
  platform::DirSearch search;
};

// Starts a search for pattern (directory part and a name part with wildcards) with an attribute
// mask; fills rec with the first entry. Status 0 when one was found, else a DOS error code.
int FindFirstEntry(std::string_view pattern, std::uint8_t mask, SearchRec& rec);
// The next entry of rec's search; status 0 while entries are found.
int FindNextEntry(SearchRec& rec);

}  // namespace support
