// Changing a file where it stands, for a file that an exchange of names cannot keep whole (a
// second name, an owner the user cannot give a new file, an attribute that cannot be copied,
// a directory the user may not rename in): the file keeps its inode, every name, its owner and
// attributes. Only safe with the original's text kept elsewhere first: a write in place that
// is cut off leaves a mix.
//
// No other program's write may mix with it unseen. Where the host gives this process a write
// lease on the file (the file is the user's own, or the user may take leases, and nobody else
// has it open), the lease is held from Open to Close: another program's open of the file waits
// meanwhile, and the host tells of it with a signal of Zarn's own that never ends the process.
// A writer who came is then told as soon as it came; a reader waits until the write is done and
// reads the whole text. Where no lease can be had, a file another program holds open for
// writing is refused where the host can tell (a read lease is refused to the owner), and the
// write is checked right after it: the file must hold exactly the bytes written, untouched
// since. Past the end the file had, the text is only ever appended, each piece where the host
// puts it: what another program appends meanwhile is never written over, and is told apart from
// the text by where the pieces landed. The one moment no check covers without a lease is the cut
// of a file made shorter, between the last look at its end and the cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dir_handle.h"
#include "platform/file_identity.h"
#include "platform/host_file.h"

namespace platform {

// The handling of the signals a lease can raise (the lease's own, and SIGIO, which the host
// falls back to): they never end the process, nor cut a call short. Once per process; every
// lease taken installs it first.
void InstallLeaseSignals();

// One write in place, held against other writers from Open to Close.
class InPlaceWrite {
 public:
  InPlaceWrite() = default;
  InPlaceWrite(const InPlaceWrite&) = delete;
  InPlaceWrite& operator=(const InPlaceWrite&) = delete;
  ~InPlaceWrite();

  // Opens the entry name of dir_fd (a regular file, links not followed) for the write, where it
  // is still the file of identity (EXDEV otherwise). This process should hold no other
  // descriptor of the file: one it holds keeps the lease from being had. ETXTBSY when another
  // program has the file open for writing or holds a lease on it.
  int Open(int dir_fd, const std::string& name, const FileIdentity& identity);
  // True when the write is held by a lease, not checked after it.
  bool leased() const { return leased_; }
  // The file as it stood once held (under the lease, nobody can have changed it since).
  const FileInfo& opened() const { return opened_; }
  int Stat(FileInfo& info) const { return file_.Stat(info); }

  // Writes the whole text of source (read from its start, size bytes) over the file from its
  // start, cuts the file to that size and puts it on the disk. With stop_for_writers, ETXTBSY
  // as soon as another program came to write to it under the lease, or appended to it without
  // one (the file then holds a mix); without, the text is written whoever waits, as the
  // original's text is put back, and what another program appended beyond or between the texts
  // written here stays, after it, in its order. A text written after one that was stopped is
  // the file's text at Open, never longer.
  int Overwrite(HostFile& source, std::uint64_t size, bool stop_for_writers = true);
  // Right after Overwrite of source: 0 when no other program can have written to the file
  // since Open. Under the lease nobody came to write; without one, the file holds exactly the
  // text of source and has not changed since it was written. ETXTBSY otherwise.
  int Confirm(HostFile& source, std::uint64_t size);
  // True when the file begins with the text of source (size bytes), whatever follows it.
  bool BeginsWith(HostFile& source, std::uint64_t size);
  // Lets go of the lease, so that whoever waits to open the file goes on, and closes it.
  int Close();

 private:
  struct Span {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
  };

  bool WriterCame() const;
  // The pieces of the text: up to placed where they belong, then appended (appended tells
  // whether the descriptor was made to append).
  int WriteText(HostFile& source, std::uint64_t size, std::uint64_t placed, bool stop_for_writers,
                bool& appended);
  // Writes bytes at the file's end, wherever the host finds it, noting another program's
  // bytes found before them.
  int Append(const char* bytes, std::size_t length);
  // After the text's pieces: another program's bytes go after the text, the rest of the text
  // (placed onwards) where they stood, and the file is cut after them.
  int Settle(HostFile& source, std::uint64_t size, std::uint64_t placed, bool stop_for_writers);
  // 0 when the file's first size bytes are the text of source, ETXTBSY where they differ.
  int Compare(HostFile& source, std::uint64_t size);
  // Moves the bytes from..to of the file to start at at.
  int MoveBytes(std::uint64_t from, std::uint64_t to, std::uint64_t at);

  HostFile file_;
  bool leased_ = false;
  FileInfo opened_;
  // How far the file reaches as this write knows it: to the end it had at Open, or to the end
  // of the last piece appended here. Past it, whatever the file holds is another program's.
  std::uint64_t reach_ = 0;
  std::vector<Span> theirs_;  // another program's bytes below reach_, in order
  FileInfo written_;          // as Overwrite left it
};

// Opens the file open as file (in any mode, an O_TMPFILE file too) once more, for reading.
int ReopenForReading(const HostFile& file, HostFile& reader);

// True when this user may rename entries of the directory, as far as its permission bits and
// sticky bit tell (a file of owner in it), as the directory stood when it was opened.
bool MayRenameIn(const DirHandle& directory, std::uint32_t owner);

}  // namespace platform
