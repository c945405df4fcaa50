#include "app/journal/journal_files.h"

#include <algorithm>
#include <cerrno>
#include <memory>

#include "app/journal/journal_store.h"
#include "platform/extended_attributes.h"
#include "platform/host_file.h"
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
  return sum.size() == size && sum.Value() == checksum;
}

namespace {

// The whole text of from (read from its start, its position left as it is) into a new file
// to; with model, given its mode (owner and group where they may be set) and from's extended
// attributes. On the disk before it is closed; nothing is left at to on failure.
int CopyOpenText(platform::HostFile& from, int to_dir, const std::string& to,
                 const platform::FileInfo* model, std::uint64_t* checksum) {
  support::TextChecksum sum;
  platform::HostFile copy;
  if (int error = platform::CreateNewFileAt(to_dir, to, copy); error != 0) return error;
  auto buffer = std::make_unique<char[]>(kCopyBuffer);
  int error = 0;
  for (std::uint64_t offset = 0;;) {
    std::size_t got = 0;
    error = from.ReadAt(offset, buffer.get(), kCopyBuffer, got);
    if (error != 0 || got == 0) break;
    offset += got;
    if (checksum != nullptr) sum.Add(std::string_view(buffer.get(), got));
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
  if (error == 0 && checksum != nullptr) *checksum = sum.Value();
  return error;
}

// The copy just made under the part name of number (copy_error: how that went) takes the kept
// name.
int NameWholeCopy(int run_dir, std::uint64_t number, int copy_error) {
  const std::string part = PartTextName(number);
  int error = copy_error;
  if (error == 0) error = platform::RenameNoReplaceAt(run_dir, part, run_dir, KeptTextName(number));
  if (error != 0) platform::DeleteAt(run_dir, part);
  return error;
}

}  // namespace

int CopyText(int from_dir, const std::string& from, int to_dir, const std::string& to,
             const platform::FileInfo& model, std::uint64_t* checksum) {
  platform::HostFile source;
  platform::FileInfo info;
  if (int error = platform::OpenForReadingAt(from_dir, from, source, info, false); error != 0)
    return error;
  return CopyOpenText(source, to_dir, to, &model, checksum);
}

int CopyIntoRun(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
                const platform::FileInfo& model, std::uint64_t* checksum) {
  return NameWholeCopy(run_dir, number,
                       CopyText(from_dir, from, run_dir, PartTextName(number), model, checksum));
}

int CopyHeldIntoRun(platform::HostFile& held, int run_dir, std::uint64_t number,
                    std::uint64_t* checksum) {
  return NameWholeCopy(run_dir, number,
                       CopyOpenText(held, run_dir, PartTextName(number), nullptr, checksum));
}

int KeepChangedText(const platform::HostFile& changed, int run_dir, std::uint64_t number) {
  const std::string name = ChangedTextName(number);
  platform::DeleteAt(run_dir, name);
  if (platform::LinkUnnamedFileAt(changed, run_dir, name) == 0) return 0;
  platform::HostFile text;
  if (int error = platform::ReopenForReading(changed, text); error != 0) return error;
  return CopyOpenText(text, run_dir, name, nullptr, nullptr);
}

InPlaceMix TellInPlaceMix(int dir_fd, const std::string& name, int run_dir, std::uint64_t number) {
  platform::HostFile file, original, changed;
  platform::FileInfo file_info, original_info, changed_info;
  if (platform::OpenForReadingAt(dir_fd, name, file, file_info, false) != 0 ||
      platform::OpenForReadingAt(run_dir, KeptTextName(number), original, original_info, false) !=
          0 ||
      platform::OpenForReadingAt(run_dir, ChangedTextName(number), changed, changed_info, false) !=
          0)
    return InPlaceMix::kNeither;
  const std::uint64_t size = file_info.size;
  const std::uint64_t n = original_info.size;
  const std::uint64_t m = changed_info.size;
  // The write goes from the start: for p, the length the file shares with the changed text,
  // and past ends, the end of the last byte that is not the original's at its place.
  std::uint64_t p = 0;
  bool prefix = true;
  std::uint64_t past_original = 0;
  auto f = std::make_unique<char[]>(kCopyBuffer);
  auto o = std::make_unique<char[]>(kCopyBuffer);
  auto c = std::make_unique<char[]>(kCopyBuffer);
  for (std::uint64_t at = 0; at < size;) {
    std::size_t got_f = 0, got_o = 0, got_c = 0;
    if (file.ReadAt(at, f.get(), kCopyBuffer, got_f) != 0 || got_f == 0 ||
        original.ReadAt(at, o.get(), kCopyBuffer, got_o) != 0 ||
        changed.ReadAt(at, c.get(), kCopyBuffer, got_c) != 0)
      return InPlaceMix::kNeither;
    for (std::size_t i = 0; i < got_f; ++i) {
      if (prefix && (i >= got_c || f[i] != c[i])) prefix = false;
      if (prefix) p = at + i + 1;
      if (i >= got_o || f[i] != o[i]) past_original = at + i + 1;
    }
    at += got_f;
  }
  if (size == n && past_original == 0) return InPlaceMix::kOriginal;
  const std::uint64_t written = std::min(p, m);
  if (size == n && past_original <= written) return InPlaceMix::kMix;
  if (size > n && size <= written) return InPlaceMix::kMix;
  return InPlaceMix::kNeither;
}

int WriteBackInPlace(int run_dir, std::uint64_t number, std::uint64_t size, int dir_fd,
                     const std::string& name, const platform::FileIdentity& identity,
                     platform::InPlaceWrite* writer, const std::function<void()>& before_writing,
                     bool* followed) {
  platform::HostFile kept;
  platform::FileInfo kept_info;
  if (int error = platform::OpenForReadingAt(run_dir, KeptTextName(number), kept, kept_info, false);
      error != 0)
    return error;
  if (kept_info.size != size) return EIO;
  // Written back whoever waits to open the file meanwhile: it must be whole again first.
  if (writer != nullptr) {
    if (before_writing) before_writing();
    return writer->Overwrite(kept, size, false);
  }
  platform::InPlaceWrite own;
  if (int error = own.Open(dir_fd, name, identity); error != 0) return error;
  if (before_writing) before_writing();
  // Under the lease a writer who came waits until the original is whole again; without one,
  // what was written is checked.
  int error = own.Overwrite(kept, size, false);
  if (error == 0 && !own.leased()) error = own.Confirm(kept, size);
  if (error == ETXTBSY && followed != nullptr && own.BeginsWith(kept, size)) {
    *followed = true;
    error = 0;
  }
  if (int closed = own.Close(); error == 0) error = closed;
  return error;
}

int KeepText(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
             const platform::FileInfo& model, std::uint64_t* checksum) {
  int error = platform::RenameNoReplaceAt(from_dir, from, run_dir, KeptTextName(number));
  if (error != EXDEV) return error;
  platform::DeleteAt(run_dir, PartTextName(number));
  if ((error = CopyIntoRun(from_dir, from, run_dir, number, model, checksum)) != 0) return error;
  platform::DeleteAt(from_dir, from);
  return 0;
}

}  // namespace app
