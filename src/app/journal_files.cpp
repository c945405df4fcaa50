#include "app/journal_files.h"

#include <cerrno>
#include <memory>

#include "app/journal_store.h"
#include "platform/extended_attributes.h"
#include "support/text_checksum.h"

namespace app {
namespace {

constexpr std::size_t kCopyBuffer = 256 * 1024;

}  // namespace

FileState StateOf(const platform::FileInfo& info) {
  return {info.identity, info.size, info.mtime_seconds, info.mtime_nanoseconds};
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

int CopyText(int from_dir, const std::string& from, int to_dir, const std::string& to,
             const platform::FileInfo& model) {
  platform::HostFile source;
  platform::FileInfo info;
  if (int error = platform::OpenForReadingAt(from_dir, from, source, info, false); error != 0)
    return error;
  platform::HostFile copy;
  if (int error = platform::CreateNewFileAt(to_dir, to, copy); error != 0) return error;
  auto buffer = std::make_unique<char[]>(kCopyBuffer);
  int error = 0;
  for (;;) {
    std::size_t got = 0;
    error = source.Read(buffer.get(), kCopyBuffer, got);
    if (error != 0 || got == 0) break;
    copy.Write(std::string_view(buffer.get(), got));
    if ((error = copy.error()) != 0) break;
  }
  // What the host will not give (an owner, an attribute) does not make the text less kept.
  if (error == 0) (void)platform::CopyOwnerAndMode(model, copy);
  if (error == 0) (void)platform::CopyExtendedAttributes(source, copy);
  if (error == 0) error = copy.Sync();
  if (int closed = copy.Close(); error == 0) error = closed;
  if (error != 0) platform::DeleteAt(to_dir, to);
  return error;
}

int KeepText(int from_dir, const std::string& from, int run_dir, std::uint64_t number,
             const platform::FileInfo& model, bool& copied) {
  copied = false;
  const std::string kept = KeptTextName(number);
  int error = platform::RenameNoReplaceAt(from_dir, from, run_dir, kept);
  if (error != EXDEV) return error;
  copied = true;
  const std::string part = PartTextName(number);
  platform::DeleteAt(run_dir, part);
  if ((error = CopyText(from_dir, from, run_dir, part, model)) != 0) return error;
  if ((error = platform::RenameNoReplaceAt(run_dir, part, run_dir, kept)) != 0) {
    platform::DeleteAt(run_dir, part);
    return error;
  }
  platform::DeleteAt(from_dir, from);
  return 0;
}

}  // namespace app
