/*
 * Runs text files, operations on named files and directory searches over the platform layer,
 * handing failures back as values. CreateText or OpenTextForReading resets a TextFile and fills
 * it; lines then come from its reader, writes go to its host, and CloseText gathers the first
 * error of either. Open, create, close, erase and rename leave their result in one shared
 * variable, which FileResult returns until the next of them overwrites it. Reads, writes, identity
 * queries and searches do not touch that variable.
 */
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

// The reader keeps its old state; while reading is false no function here consults it, and Start
// sets it up again.
void Reset(TextFile& file) {
  file.host = platform::HostFile();
  file.reading = false;
  file.error = 0;
}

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

bool OpenTextForReading(TextFile& file, std::string_view name, char* buffer, std::size_t size) {
  Reset(file);
  file.error = platform::OpenForReading(platform::ResolveHostPath(name), file.host);
  if (file.error == 0) {
    // The reader works on the host's descriptor, so the host must stay open for as long as lines
    // are read.
    file.reader.Start(file.host.fd(), buffer, size);
    file.reading = true;
  }
  return Note(file.error);
}

bool ReadLine(TextFile& file, std::string& line, LineEnd& end) {
  if (!file.reading) {
    line.clear();
    end = LineEnd::kNone;
    // An earlier failure is kept. Reading a file that CreateText opened records EBADF here, and
    // its CloseText then returns false.
    if (file.error == 0) file.error = EBADF;
    return false;
  }
  return file.reader.ReadLine(line, end);
}

bool AtEndOfText(TextFile& file) { return !file.reading || file.reader.AtEndOfText(); }

void WriteText(TextFile& file, std::string_view text) { file.host.Write(text); }

void WriteChar(TextFile& file, char ch) { file.host.Put(ch); }

void EndLine(TextFile& file) { file.host.Write("\r\n"); }

void WriteLineEnd(TextFile& file, LineEnd end) {
  if (end != LineEnd::kNone) file.host.Write(platform::LineEndBytes(end));
}

bool CopyRemainder(TextFile& from, TextFile& to) {
  if (!from.reading) return false;
  std::string_view piece;
  while (from.reader.ReadRemainder(piece)) to.host.Write(piece);
  // The loop ends alike at the end of the data and on a read failure, and does not stop for a
  // failed write; only the two error values tell these apart.
  return from.reader.error() == 0 && to.host.error() == 0;
}

int TextFileError(const TextFile& file) {
  // CloseText stores its outcome in this field, so the error can still be asked for after the file
  // is closed.
  if (file.error != 0) return file.error;
  if (file.host.error() != 0) return file.host.error();
  return file.reading ? file.reader.error() : 0;
}

bool IsTextOpen(const TextFile& file) { return file.host.is_open(); }

bool TextFileIdentity(const TextFile& file, FileIdentity& identity) {
  platform::FileInfo info;
  if (!file.host.is_open() || file.host.Stat(info) != 0) return false;
  identity = info.identity;
  return true;
}

bool CloseText(TextFile& file) {
  // Closing after a failed open reports that open's errno again; with no error recorded the result
  // is EBADF.
  if (!file.host.is_open()) return Note(file.error != 0 ? file.error : EBADF);
  // Taken before Close, so an earlier read or write error outranks one from closing.
  int error = TextFileError(file);
  int closed = file.host.Close();
  if (error == 0) error = closed;
  file.error = error;
  file.reading = false;
  return Note(error);
}

bool EraseFile(std::string_view name) {
  return Note(platform::DeleteUnlessReadOnly(platform::ResolveHostPath(name)));
}

bool RenameFile(std::string_view from, std::string_view to) {
  return Note(
      platform::RenameNoReplace(platform::ResolveHostPath(from), platform::ResolveHostPath(to)));
}

bool IdentityOfName(std::string_view name, FileIdentity& identity) {
  platform::FileInfo info;
  if (platform::StatPath(platform::ResolveHostPath(name), info) != 0) return false;
  identity = info.identity;
  return true;
}

int FindFirstEntry(std::string_view pattern, std::uint8_t mask, SearchRec& rec) {
  int status = rec.search.First(pattern, mask);
  if (status == 0) CopyEntry(rec);
  return status;
}

int FindNextEntry(SearchRec& rec) {
  int status = rec.search.Next();
  if (status == 0) CopyEntry(rec);
  return status;
}

}  // namespace support
