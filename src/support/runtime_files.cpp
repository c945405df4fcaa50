#include "support/runtime_files.h"

#include <cerrno>

#include "platform/dos_path.h"

namespace support {
namespace {

int last_result = 0;

bool Note(int result) {
  last_result = result;
  return result == 0;
}

void Reset(TextFile& file) {
  file.host = platform::HostFile();
  file.error = 0;
}

// The file's first failure (errno), 0 when there was none.
int TextFileError(const TextFile& file) { return file.error != 0 ? file.error : file.host.error(); }

// Called only after a search status of 0, so a failed search leaves the fields of the entry found
// before.
void CopyEntry(SearchRec& rec) {
  const platform::DirEntry& entry = rec.search.entry();
  rec.attr = entry.attributes;
  rec.size = entry.size;
  rec.name = entry.name;
  rec.identity = entry.identity;
}

}  // namespace

int FileResult() { return last_result; }

bool CreateText(TextFile& file, std::string_view name) {
  Reset(file);
  // One of the program's own names: a case variant of it would be a file of the user's.
  file.error = platform::CreateOwnFile(platform::HostPathSyntax(name), file.host);
  return Note(file.error);
}

bool CreateTextOver(TextFile& file, std::string_view name) {
  Reset(file);
  file.error = platform::CreateOwnFileOver(platform::HostPathSyntax(name), file.host);
  return Note(file.error);
}

void WriteText(TextFile& file, std::string_view text) { file.host.Write(text); }

bool IsTextOpen(const TextFile& file) { return file.host.is_open(); }

bool TextFileIdentity(const TextFile& file, FileIdentity& identity) {
  platform::FileInfo info;
  if (!file.host.is_open() || file.host.Stat(info) != 0) return false;
  identity = info.identity;
  return true;
}

bool CloseText(TextFile& file) {
  if (!file.host.is_open()) return Note(file.error != 0 ? file.error : EBADF);
  int error = TextFileError(file);
  int closed = file.host.Close();
  if (error == 0) error = closed;
  file.error = error;
  return Note(error);
}

int FindFirstEntry(std::string_view pattern, std::uint8_t mask, SearchRec& rec) {
  int status = rec.search.First(pattern, mask);
  if (status == 0) CopyEntry(rec);
  return status;
}

}  // namespace support
