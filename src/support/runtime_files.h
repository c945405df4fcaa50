// The run time's file services as the report and the file operations use them: the program's
// own text files and the directory search. Names are DOS-style paths (".\NOTES.TXT",
// "C:\DOCS\*.*"), translated to the host's at this boundary, case-insensitively where the exact
// spelling does not exist. A text is written through a buffer; nothing is cut, whatever the
// length of a path. Failures are values: no service shows a message, and one failure does not
// make later, unrelated ones fail.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dir_search.h"
#include "platform/file_identity.h"
#include "platform/host_file.h"

namespace support {

using platform::FileIdentity;

// One text file, open for writing (or closed). Its first failure, of whatever kind, is kept
// until it is created again.
struct TextFile {
  platform::HostFile host;
  int error = 0;
};

// The result of the last create or close: 0, or the host's errno value.
int FileResult();

// Creates one of the program's own files, named exactly as written (never a case variant),
// new and empty, mode 0600, open for writing, as platform::CreateOwnFile does: what stands
// there gives way only as its name, a read-only file is refused and left as it is. True on
// success.
bool CreateText(TextFile& file, std::string_view name);
// The same, made under a private name and renamed over what stands at name, as
// platform::CreateOwnFileOver does.
bool CreateTextOver(TextFile& file, std::string_view name);

void WriteText(TextFile& file, std::string_view text);

bool IsTextOpen(const TextFile& file);
// Device and inode of the open file.
bool TextFileIdentity(const TextFile& file, FileIdentity& identity);

// Closes the file, writing what is buffered. False when anything went wrong since it was
// created: a failed write or close; FileResult then tells which errno.
bool CloseText(TextFile& file);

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

}  // namespace support
