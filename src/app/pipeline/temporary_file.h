// The temporary file of one file's changed text, and the one owner of what it leaves behind. It
// is an O_TMPFILE file for the commits where the current directory takes one; else "ZARN.$$$"
// there, once no pending commit uses that name; else, where the current directory cannot hold
// that (read-only for the user, deleted), a hidden file of the run's own beside the original. A
// name beside the original never outlives the object, unless what it holds was taken from it
// (Release): another user may write in that directory, so the name is removed once and only
// while it is the run's. "ZARN.$$$" is the run's own name to use again, removed at the run's
// end. The run thread's alone.
#pragma once

#include <string>

#include "app/run/run_settings.h"
#include "platform/host_file.h"
#include "support/file_operations.h"

namespace app {

class TemporaryFile {
 public:
  TemporaryFile() = default;
  // An O_TMPFILE file made ahead for the commits, where one was (else Create makes the file).
  explicit TemporaryFile(platform::HostFile made_ahead);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Closes the file; a name beside the original still the run's goes with it.
  ~TemporaryFile();

  // Makes the file for the changed text of the file at original; false, with the notes, where
  // none could be made.
  bool Create(const std::string& host_path, const support::FilePlace& original);

  platform::HostFile& file() { return file_; }
  bool unnamed() const { return unnamed_; }
  bool beside() const { return beside_; }
  // Where its name is; for an O_TMPFILE file, where it is named after R.
  const support::FilePlace& place() const { return place_; }

  // The changed text written whole: flushed from its buffer, and a named file closed (the
  // exchange puts it on the disk; a commit closes an O_TMPFILE file once it has a name). False,
  // with the note and the file gone, where it could not be written.
  bool Finish(const std::string& host_path);
  // Closes the file and removes its name: the changes go.
  void Discard();
  // After R: an O_TMPFILE file gets the name "ZARN.$$$", to be renamed from there; false, with
  // the notes and nothing named, where it could not.
  bool Name(const std::string& host_path);
  // What the name holds is no longer the run's to remove: the journal took it, or it was given
  // a new name.
  void Release() { owns_name_ = false; }
  // The O_TMPFILE file, for its commit.
  platform::HostFile TakeForCommit() { return std::move(file_); }

 private:
  int CreateBeside(const support::FilePlace& original);

  platform::HostFile file_;
  support::FilePlace place_;
  bool unnamed_ = false;
  bool beside_ = false;
  bool owns_name_ = false;  // a name beside the original, still the run's
};

}  // namespace app
