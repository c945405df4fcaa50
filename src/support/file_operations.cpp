#include "support/file_operations.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/dir_handle.h"
#include "platform/dir_search.h"
#include "platform/dos_path.h"
#include "platform/extended_attributes.h"
#include "platform/host_file.h"
#include "support/runtime_files.h"

namespace support {
namespace {

constexpr std::uint8_t kFileExistsMask = 0x2F;  // everything but subdirectories
constexpr std::size_t kCopyBufferSize = 64 * 1024;

SwapResult Swapped() { return {true, SwapFailure::kNone, 0}; }
SwapResult Failed(SwapFailure failure, int error) { return {false, failure, error}; }

struct Original {
  FilePlace place;  // where the text lives: symbolic links followed
  platform::FileInfo info;
  const platform::HostFile* held = nullptr;      // open, for what is copied from it
  const platform::FileInfo* expected = nullptr;  // what it must still be, when the caller says
};

int Dir(const FilePlace& place) { return place.directory->fd(); }
int CurrentDir() { return platform::CurrentDirectory()->fd(); }

SwapResult ChangedMeanwhile(int error = 0) { return Failed(SwapFailure::kOriginalChanged, error); }

// Renaming a file sets its ctime, so after a rename only the rest can be compared.
enum class Ctime : bool { kIgnore, kCompare };

bool SameState(const platform::FileInfo& now, const platform::FileInfo& expected, Ctime ctime) {
  return platform::SameFileState(now, expected, ctime == Ctime::kCompare);
}

// True when the caller expects nothing, or the entry at place (not followed: the original was
// resolved to the file itself) is still the expected file, unchanged. Another program may have
// changed it since it was read: its text must not be replaced by a copy of the old one.
bool StillAsExpected(int dir_fd, const std::string& name, const Original& original, Ctime ctime) {
  if (original.expected == nullptr) return true;
  platform::FileInfo now;
  return platform::StatAt(dir_fd, name, now, false) == 0 &&
         SameState(now, *original.expected, ctime);
}
bool StillAsExpected(const Original& original, Ctime ctime) {
  return StillAsExpected(Dir(original.place), original.place.name, original, ctime);
}

// Gives B the original's owner, mode and extended attributes and puts its text on the disk
// before it takes A's place; a B that is ready already is only looked at. Swapped() when B may
// go ahead.
SwapResult PrepareChanged(const FilePlace& b, const Original& original, ChangedText state) {
  auto unusable = [](int error) { return Failed(SwapFailure::kChangedUnusable, error); };
  if (state == ChangedText::kReady) {
    platform::FileInfo info;
    if (int error = platform::StatAt(Dir(b), b.name, info, false); error != 0)
      return unusable(error);
    if (info.IsLink()) return unusable(ELOOP);
    if (!info.IsRegular()) return unusable(info.IsDirectory() ? EISDIR : EINVAL);
    return info.identity == original.info.identity ? unusable(EINVAL) : Swapped();
  }
  platform::HostFile changed;
  platform::FileInfo info;
  if (int error = platform::OpenForReadingAt(Dir(b), b.name, changed, info, false); error != 0)
    return unusable(error);
  if (info.identity == original.info.identity) return unusable(EINVAL);
  if (int error = platform::CopyOwnerAndMode(original.info, changed); error != 0)
    return unusable(error);
  if (int error = platform::CopyExtendedAttributes(*original.held, changed); error != 0)
    return Failed(SwapFailure::kAttributesRefused, error);
  if (int error = changed.Sync(); error != 0) return unusable(error);
  if (int error = changed.Close(); error != 0) return unusable(error);
  return Swapped();
}

// The original lies on another file system: a copy of B beside it, complete on the disk, then
// one replacing rename. The copy is named by the scratch name in the original's directory; where
// a file of that name is in the way (left by a run killed there, perhaps holding someone's
// text), by a new name made from it, so that the file stays and the change is still made.
SwapResult CopyAcross(const Original& original, const FilePlace& b) {
  const int a_dir = Dir(original.place);
  std::string beside = ScratchFileName;
  platform::HostFile copy;
  int created = platform::CreateNewFileAt(a_dir, beside, copy);
  if (created == EEXIST) created = platform::CreateUniqueFileAt(a_dir, beside, copy);
  if (created != 0) return Failed(SwapFailure::kCopyFailed, created);
  int error = 0;
  {
    platform::HostFile changed;
    platform::FileInfo ignored;
    error = platform::OpenForReadingAt(Dir(b), b.name, changed, ignored, false);
    auto buffer = std::make_unique<char[]>(kCopyBufferSize);
    while (error == 0) {
      std::size_t got = 0;
      error = changed.Read(buffer.get(), kCopyBufferSize, got);
      if (error != 0 || got == 0) break;
      copy.Write(std::string_view(buffer.get(), got));
      error = copy.error();
    }
  }
  if (error == 0) error = platform::CopyOwnerAndMode(original.info, copy);
  if (error == 0) {
    if (int refused = platform::CopyExtendedAttributes(*original.held, copy); refused != 0) {
      platform::DeleteAt(a_dir, beside);
      return Failed(SwapFailure::kAttributesRefused, refused);
    }
  }
  if (error == 0) error = copy.Sync();
  int closed = copy.Close();
  if (error == 0) error = closed;
  if (error == 0 && !StillAsExpected(original, Ctime::kCompare)) {
    platform::DeleteAt(a_dir, beside);
    return ChangedMeanwhile();
  }
  if (error == 0) error = platform::RenameReplacingAt(a_dir, beside, a_dir, original.place.name);
  if (error != 0) {
    platform::DeleteAt(a_dir, beside);
    return Failed(SwapFailure::kCopyFailed, error);
  }
  return Swapped();
}

// For a host without an atomic exchange but with hard links: the scratch name becomes a second
// name of A, B replaces A in one step, and the scratch name passes to B. A's name holds one of
// the two whole texts all the time. links_unavailable tells that the host has no hard links.
SwapResult LinkAndReplace(const Original& original, const FilePlace& b, bool& links_unavailable) {
  const std::string scratch = ScratchFileName;
  const int a_dir = Dir(original.place);
  const std::string& a_name = original.place.name;
  if (!StillAsExpected(original, Ctime::kCompare)) return ChangedMeanwhile();
  if (int error = platform::MakeHardLinkAt(a_dir, a_name, CurrentDir(), scratch); error != 0) {
    if (error == EEXIST) return Failed(SwapFailure::kScratchInUse, error);
    if (error == ENOENT && original.expected != nullptr) return ChangedMeanwhile(error);
    if (error == EXDEV) return CopyAcross(original, b);
    links_unavailable = platform::HardLinksUnavailable(error);
    return Failed(SwapFailure::kRenameRefused, error);
  }
  // The name may have been given to another file just before the link was made.
  platform::FileInfo linked;
  if (platform::StatAt(CurrentDir(), scratch, linked, false) != 0 ||
      linked.identity != original.info.identity ||
      !StillAsExpected(CurrentDir(), scratch, original, Ctime::kIgnore)) {
    platform::DeleteAt(CurrentDir(), scratch);
    return ChangedMeanwhile();
  }
  if (int error = platform::RenameReplacingAt(Dir(b), b.name, a_dir, a_name); error != 0) {
    platform::DeleteAt(CurrentDir(), scratch);  // only a second name of A
    return Failed(SwapFailure::kRenameRefused, error);
  }
  // Should B's name be taken meanwhile, the scratch name, holding nothing but the text just
  // replaced, still must not stay.
  if (platform::RenameNoReplaceAt(CurrentDir(), scratch, Dir(b), b.name) != 0)
    platform::DeleteAt(CurrentDir(), scratch);
  return Swapped();
}

// For a host without an atomic exchange: A to the scratch name, B to A, the scratch name to B,
// each step tested and the earlier ones undone when a later one fails.
SwapResult ThreeRenames(const Original& original, const FilePlace& b) {
  const std::string scratch = ScratchFileName;
  const int a_dir = Dir(original.place);
  const std::string& a_name = original.place.name;
  const int here = CurrentDir();
  if (!StillAsExpected(original, Ctime::kCompare)) return ChangedMeanwhile();
  if (int error = platform::RenameNoReplaceAt(a_dir, a_name, here, scratch); error != 0) {
    if (error == EXDEV) return CopyAcross(original, b);
    if (error == EEXIST) return Failed(SwapFailure::kScratchInUse, error);
    if (error == ENOENT && original.expected != nullptr) return ChangedMeanwhile(error);
    return Failed(SwapFailure::kRenameRefused, error);
  }
  if (!StillAsExpected(here, scratch, original, Ctime::kIgnore)) {
    if (platform::RenameNoReplaceAt(here, scratch, a_dir, a_name) != 0) {
      return Failed(SwapFailure::kUndoFailed, EEXIST);
    }
    return ChangedMeanwhile();
  }
  if (int error = platform::RenameNoReplaceAt(Dir(b), b.name, a_dir, a_name); error != 0) {
    if (platform::RenameNoReplaceAt(here, scratch, a_dir, a_name) != 0) {
      return Failed(SwapFailure::kUndoFailed, error);
    }
    return Failed(SwapFailure::kRenameRefused, error);
  }
  if (int error = platform::RenameNoReplaceAt(here, scratch, Dir(b), b.name); error != 0) {
    if (platform::RenameNoReplaceAt(a_dir, a_name, Dir(b), b.name) != 0 ||
        platform::RenameNoReplaceAt(here, scratch, a_dir, a_name) != 0) {
      return Failed(SwapFailure::kUndoFailed, error);
    }
    return Failed(SwapFailure::kRenameRefused, error);
  }
  return Swapped();
}

}  // namespace

int PlaceOfPath(const std::string& host_path, FilePlace& place) {
  std::size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) {
    place.directory = platform::CurrentDirectory();
    place.name = host_path;
    return 0;
  }
  place.name = host_path.substr(slash + 1);
  return platform::OpenDirectoryAt(CurrentDir(), slash == 0 ? "/" : host_path.substr(0, slash),
                                   place.directory);
}

bool FileExists(std::string_view name) {
  SearchRec rec;
  return FindFirstEntry(name, kFileExistsMask, rec) == 0;
}

SwapResult SwapPlaces(const FilePlace& a, const FilePlace& b, const platform::FileInfo* expected,
                      ChangedText changed) {
  Original original;
  original.expected = expected;
  // A file gone since it was read was removed or renamed by someone else.
  auto unusable = [expected](int error) {
    return expected != nullptr && error == ENOENT ? ChangedMeanwhile(error)
                                                  : Failed(SwapFailure::kOriginalUnusable, error);
  };
  if (int error = platform::ResolveEntry(a.directory, a.name, original.place.directory,
                                         original.place.name);
      error != 0) {
    return unusable(error);
  }
  platform::HostFile held;
  if (int error = platform::OpenForReadingAt(Dir(original.place), original.place.name, held,
                                             original.info, false);
      error != 0) {
    if (error == EISDIR || error == EINVAL) return Failed(SwapFailure::kOriginalUnusable, error);
    return unusable(error);
  }
  if (expected != nullptr && !SameState(original.info, *expected, Ctime::kCompare)) {
    return ChangedMeanwhile();
  }
  original.held = &held;

  if (SwapResult prepared = PrepareChanged(b, original, changed); !prepared.swapped)
    return prepared;
  // Writes still to come from another program would go to the old text once it is replaced.
  if (int error = platform::HoldAgainstWriters(held); error != 0) {
    return Failed(SwapFailure::kOpenForWriting, error);
  }

  // Putting B on the disk took a while: A is looked at again right before the exchange, and
  // once more right after it, when undoing it is still one exchange.
  if (!StillAsExpected(original, Ctime::kCompare)) return ChangedMeanwhile();
  const int a_dir = Dir(original.place);
  const std::string& a_name = original.place.name;
  int error = platform::ExchangeNamesAt(a_dir, a_name, Dir(b), b.name);
  if (error == ENOENT && expected != nullptr) return ChangedMeanwhile(error);
  if (error == 0) {
    if (StillAsExpected(Dir(b), b.name, original, Ctime::kIgnore)) return Swapped();
    if (int undo = platform::ExchangeNamesAt(a_dir, a_name, Dir(b), b.name); undo != 0) {
      return Failed(SwapFailure::kUndoFailed, undo);
    }
    return ChangedMeanwhile();
  }
  if (error == EXDEV) return CopyAcross(original, b);
  if (!platform::ExchangeUnsupported(error)) return Failed(SwapFailure::kRenameRefused, error);
  bool links_unavailable = false;
  SwapResult linked = LinkAndReplace(original, b, links_unavailable);
  if (!links_unavailable) return linked;
  return ThreeRenames(original, b);
}

std::string SwapFailureText(const SwapResult& result) {
  std::string reason = result.error != 0 ? std::strerror(result.error) : std::string();
  switch (result.failure) {
    case SwapFailure::kNone:
      return {};
    case SwapFailure::kScratchInUse:
      return std::string("the scratch file ") + ScratchFileName +
             " is in the way in the current directory";
    case SwapFailure::kOriginalChanged:
      if (result.error == ENOENT) {
        return "it was removed or renamed while Zarn was working on it, so it was not replaced";
      }
      return "it changed while Zarn was working on it, so it was left as it is";
    case SwapFailure::kAttributesRefused:
      return "its extended attributes could not all be given to the changed text (" + reason +
             "), so it was left as it is";
    case SwapFailure::kOpenForWriting:
      return "another program has it open for writing, so it was left as it is";
    case SwapFailure::kOriginalUnusable:
      return "cannot examine the original file: " + reason;
    case SwapFailure::kChangedUnusable:
      return "cannot prepare the changed text: " + reason;
    case SwapFailure::kRenameRefused:
      return "cannot rename: " + reason;
    case SwapFailure::kOriginalNotKept:
      return "its original could not be kept in the journal (" + reason +
             "), so it was left as it is";
    case SwapFailure::kCopyFailed:
      if (result.error == EEXIST) {
        return std::string("cannot copy the changed text beside the original: a file ") +
               ScratchFileName + " is in the way there";
      }
      return "cannot copy the changed text beside the original: " + reason;
    case SwapFailure::kUndoFailed:
      return "renaming failed (" + reason + ") and the names could not be put back; the " +
             "original text is in " + ScratchFileName + " in the current directory";
  }
  return reason;
}

}  // namespace support
