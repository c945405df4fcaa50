// The host services the run's journal needs beyond the file operations of host_file.h: where
// the user's state folder is, private folders made and listed and removed, a lock that another
// process may test without waiting, records appended in one write, the room on a file system,
// the mount a file lies on, the path of an open directory, the clock and the process's number.
// Every failure is an errno value, 0 being success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_handle.h"
#include "platform/host_file.h"

namespace platform {

// The user's state folder as a root the user named (opened by its path) and the folders below
// it: $XDG_STATE_HOME where it is an absolute path (nothing below), else $HOME and
// ".local/state"; ENOENT when neither can be told.
int UserStateFolder(std::string& root, std::string& below);
// The folder of the user's own where there is no usable home: /var/tmp/zarn-UID.
std::string FallbackStateFolder();
// Makes the folder at path and every missing folder above it, each new one 0700; an existing
// folder is taken as it is (for the state folder the user named, which may not exist yet).
int MakeFolders(const std::string& path);
// Makes the folder name in dir_fd, 0700 (EEXIST when something stands there).
int MakeFolderAt(int dir_fd, const std::string& name);
// Opens the folder name in dir_fd without following a link, made first (0700) where create is
// true and nothing stands there. A folder that is not this user's own, or that others may write
// in (with only_user, that others may reach at all), is refused: EPERM, and why says why.
int OpenPrivateFolderAt(int dir_fd, const std::string& name, bool create, bool only_user,
                        SharedDir& folder, std::string& why);
// From root_folder, the folder at the path root (opened by its path, links followed: the user
// named it), each folder of below a component at a time, as OpenPrivateFolderAt opens them; why
// names the folder refused.
int OpenPrivatePath(const SharedDir& root_folder, const std::string& root, const std::string& below,
                    bool create, SharedDir& folder, std::string& why);
// For a folder opened as OpenPrivateFolderAt opens one, and held since: EPERM (why saying why)
// where it is no longer private by the same rule, ENOENT where it was removed.
int CheckPrivateFolder(const DirHandle& folder, bool only_user, std::string& why);
// EPERM (why saying why) where the open file is not this user's own regular file with one
// name, or others may write to it.
int CheckPrivateFile(const HostFile& file, std::string& why);
// Opens the folder at path (links followed) as a handle, also one longer than the
// host takes in one go.
int OpenFolder(const std::string& path, SharedDir& folder);
// The names in the folder (without "." and ".."), in byte order.
int ListFolder(int dir_fd, std::vector<std::string>& names);
// Removes name in dir_fd, and everything in it where it is a folder (links are not followed).
int RemoveTree(int dir_fd, const std::string& name);

// Opens name in dir_fd for reading and appending (created 0600 where missing, never through a
// link); refused (EPERM) where it is not private (CheckPrivateFile).
int OpenForAppendAt(int dir_fd, const std::string& name, HostFile& file);
// Appends the bytes in one write at length, the end of the file's whole records; with sync,
// puts them on the disk before returning. A write that fails part-way is cut back to length,
// so that no torn record stays before the next one; where even that fails, torn is set, and
// the next append begins on a line of its own.
int AppendRecord(const HostFile& file, std::uint64_t& length, bool& torn, std::string_view bytes,
                 bool sync);
// The whole text of the open file, read from its start.
int ReadWholeOpenFile(HostFile& file, std::string& text);
// Cuts the file back to length.
int CutBack(const HostFile& file, std::uint64_t length);
// Puts what was appended to the file so far on the disk.
int SyncAppended(const HostFile& file);

// An exclusive lock on the open file, taken without waiting: EWOULDBLOCK when another process
// holds it. The host releases it when the file is closed or the process ends.
int TryLockFile(const HostFile& file);

// The size of the file system the open folder lies on and the room left on it for this user,
// in bytes.
int FileSystemSpace(int dir_fd, std::uint64_t& total, std::uint64_t& available);
// The absolute path of the open folder as the host has it now.
int PathOfFolder(const DirHandle& folder, std::string& path);
// The absolute path of the current directory.
int CurrentDirectoryPath(std::string& path);
// Puts the folder's entries on the disk.
int SyncFolder(int dir_fd);

// The time of day, in nanoseconds since 1970.
std::int64_t NowNanoseconds();
// A time as the user reads it, in the local time zone: "2024-05-01 14:03:27".
std::string LocalTimeText(std::int64_t time_ns);
int ProcessNumber();

}  // namespace platform
