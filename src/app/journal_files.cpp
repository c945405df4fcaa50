#include "app/journal_files.h"

#include <cerrno>
#include <memory>

#include "app/journal_store.h"
#include "platform/extended_attributes.h"
#include "platform/in_place.h"
#include "support/text_checksum.h"

namespace app {
namespace {

constexpr std::size_t kCopyBuffer = 256 * 1024;

}  // namespace

FileState StateOf(const platform::FileInfo& info) {
  return {info.identity, info.size, info.mtime_seconds, info.mtime_nanoseconds};
}

platform::FileInfo ModelOf(const JournalEntry& entry) {
  platform::FileInfo model;
  model.mode = entry.mode;
  model.owner = entry.owner;
  model.group = entry.group;
  return model;
}

int StateAt(int dir_fd, const std::string& name, FileState& state) {
  platform::FileInfo info;
  if (int error = platform::StatAt(dir_fd, name, info, false); error != 0) return error;
  if (!info.IsRegular()) return EINVAL;
  state = StateOf(info);
  return 0;
}

bool TextMatches(int dir_fd, const std::string& name, std::uint64_t size, std::uint64_t checksum) {
  platform::HostFile file;
  platform::FileInfo info;
  // A different size settles the answer without reading the text. A file that cannot be opened or
  // read also counts as no match.
  if (platform::OpenForReadingAt(dir_fd, name, file, info, false) != 0 || info.size != size)
    return false;
  auto buffer = std::make_unique<char[]>(kCopyBuffer);
  support::TextChecksum sum;
  for (;;) {
    std::size_t got = 0;
    if (file.Read(buffer.get(), kCopyBuffer, got) != 0) return false;
    if (got == 0) break;
    sum.Add(std::string_view(buffer.get(), got));
  }
  // The bytes actually read are counted again, because the file may have grown or shrunk since its
  // size was taken.
  return sum.size() == size && sum.Value() == checksum;
}

namespace {

// The whole text of from (read from its start, its position left as it is) into a new file
// to; with model, given its mode (owner and group where they may be set) and from's extended
// attributes. On the disk before it is closed; nothing is left at to on failure.
int CopyOpenText(platform::HostFile& from, int to_dir, const std::string& to,
                 const platform::FileInfo* model) {
  platform::HostFile copy;
  // A failed create returns before the deletion below, so a file that already stood at to is not
  // removed.
  if (int error = platform::CreateNewFileAt(to_dir, to, copy); error != 0) return error;
  auto buffer = std::make_unique<char[]>(kCopyBuffer);
  int error = 0;
  for (std::uint64_t offset = 0;;) {
    std::size_t got = 0;
    error = from.ReadAt(offset, buffer.get(), kCopyBuffer, got);
    if (error != 0 || got == 0) break;
    offset += got;
    copy.Write(std::string_view(buffer.get(), got));
    if ((error = copy.error()) != 0) break;
  }
  // What the host will not give (an owner, an attribute) does not make the text less kept.
  if (error == 0 && model != nullptr) {
    (void)platform::CopyOwnerAndMode(*model, copy);
    (void)platform::CopyExtendedAttributes(from, copy);
  }
  if (error == 0) error = copy.Sync();
  if (int closed = copy.Close(); error == 0) error = closed;
  if (error != 0) platform::DeleteAt(to_dir, to);
  return error;
}

// The copy just made under the part name of number (copy_error: how that went) takes the kept
// name.
int NameWholeCopy(int run_dir, std::uint64_t number, int copy_error) {
  const std::string part = PartTextName(number);
  int error = copy_error;
  // The rename refuses a kept name that is already taken; the new copy is then deleted and the
  // earlier kept text stays.
  if (error == 0) error = platform::RenameNoReplaceAt(run_dir, part, run_dir, KeptTextName(number));
  if (error != 0) platform::DeleteAt(run_dir, part);
  return error;
}

}  // namespace

int CopyText(int from_dir, const std::string& from, int to_dir, const std::string& to,
             const platform::FileInfo& model) {
  platform::HostFile source;
  platform::FileInfo info;
  if (int error = platform::OpenForReadingAt(from_dir, from, source, info, false); error != 0)
    return error;
  return CopyOpenText(source, to_dir, to, &model);
}

int CopyIntoRun(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
                const platform::FileInfo& model) {
  return NameWholeCopy(run_dir, number,
                       CopyText(from_dir, from, run_dir, PartTextName(number), model));
}

int CopyHeldIntoRun(platform::HostFile& held, int run_dir, std::uint64_t number) {
  // No model is given, since the text is written back into the same inode, which has kept its own
  // mode and attributes.
  return NameWholeCopy(run_dir, number, CopyOpenText(held, run_dir, PartTextName(number), nullptr));
}

int WriteBackInPlace(int run_dir, std::uint64_t number, std::uint64_t size, int dir_fd,
                     const std::string& name, const platform::FileIdentity& identity,
                     platform::InPlaceWrite* writer) {
  platform::HostFile kept;
  platform::FileInfo kept_info;
  if (int error = platform::OpenForReadingAt(run_dir, KeptTextName(number), kept, kept_info, false);
      error != 0)
    return error;
  if (kept_info.size != size) return EIO;
  // Written back whoever waits to open the file meanwhile: it must be whole again first.
  if (writer != nullptr) return writer->Overwrite(kept, size, false);
  platform::InPlaceWrite own;
  if (int error = own.Open(dir_fd, name, identity); error != 0) return error;
  // Under the lease a writer who came waits until the original is whole again; without one,
  // what was written is checked.
  int error = own.Overwrite(kept, size, false);
  if (error == 0 && !own.leased()) error = own.Confirm(kept, size);
  if (int closed = own.Close(); error == 0) error = closed;
  return error;
}

int KeepText(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
             const platform::FileInfo& model) {
  int error = platform::RenameNoReplaceAt(from_dir, from, run_dir, KeptTextName(number));
  if (error != EXDEV) return error;
  // A part left by an interrupted copy would make the creation of the new one fail.
  platform::DeleteAt(run_dir, PartTextName(number));
  if ((error = CopyIntoRun(from_dir, from, run_dir, number, model)) != 0) return error;
  // from goes only once the copy bears its kept name, so a failure before this leaves the
  // original's text where it was.
  platform::DeleteAt(from_dir, from);
  return 0;
}

}  // namespace app
