#include "app/pipeline/temporary_file.h"

#include <cerrno>
#include <utility>

#include "app/pipeline/commit_queue.h"
#include "app/run/passed_over.h"
#include "platform/dir_handle.h"
#include "platform/dos_path.h"

namespace app {

TemporaryFile::TemporaryFile(platform::HostFile made_ahead)
    : file_(std::move(made_ahead)),
      place_{platform::CurrentDirectory(), TempFileName},
      unnamed_(file_.is_open()) {}

TemporaryFile::~TemporaryFile() {
  file_.Close();
  if (beside_ && owns_name_) platform::DeleteAt(place_.directory->fd(), place_.name);
}

// A file of the run's own in the original's directory: new and exclusive, 0600, never through a
// link, under a hidden name no walk takes for a file to change.
int TemporaryFile::CreateBeside(const support::FilePlace& original) {
  std::string name = "." + original.name + ".zarn";
  if (int error = platform::CreateUniqueFileAt(original.directory->fd(), name, file_); error != 0)
    return error;
  place_ = {original.directory, std::move(name)};
  beside_ = true;
  owns_name_ = true;
  return 0;
}

bool TemporaryFile::Create(const std::string& host_path, const support::FilePlace& original) {
  place_ = {platform::CurrentDirectory(), TempFileName};
  unnamed_ = CreateCommitTemporary(file_, *original.directory);
  if (unnamed_) return true;
  DrainCommits();
  int error = platform::CreateOwnFile(TempFileName, file_);
  if (error == EACCES || error == EPERM || error == EROFS || error == ENOENT)
    error = CreateBeside(original);
  if (error != 0) {
    NoteNoTemporaryFile(host_path, error);
    return false;
  }
  return true;
}

bool TemporaryFile::Finish(const std::string& host_path) {
  int error = file_.FlushAndFreeBuffer();
  if (error == 0 && !unnamed_) error = file_.Close();
  if (error == 0) return true;
  Discard();
  NotePassedOver(host_path, "the changed text could not be written: " + ErrorText(error));
  return false;
}

void TemporaryFile::Discard() {
  file_.Close();
  // An O_TMPFILE file is gone with its descriptor; "ZARN.$$$" may be a pending commit's name
  // only while the file is unnamed.
  if (!unnamed_ && (!beside_ || owns_name_))
    platform::DeleteAt(place_.directory->fd(), place_.name);
  owns_name_ = false;
}

bool TemporaryFile::Name(const std::string& host_path) {
  // The pending commits take that name on their way into their originals' places.
  DrainCommits();
  if (int error = NameCommitTemporary(file_); error != 0) {
    NoteNoTemporaryFile(host_path, error);
    return false;
  }
  unnamed_ = false;
  if (int error = file_.Close(); error != 0) {
    platform::DeletePath(TempFileName);
    NotePassedOver(host_path, "the changed text could not be written: " + ErrorText(error));
    return false;
  }
  return true;
}

}  // namespace app
