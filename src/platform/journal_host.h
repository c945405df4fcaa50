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

// The user's state folder: $XDG_STATE_HOME where it is an absolute path, else
// $HOME/.local/state; ENOENT when neither can be told.
int UserStateFolder(std::string& path);
// Makes the folder at path and every missing folder above it, each new one 0700; an existing
// folder is taken as it is.
int MakeFolders(const std::string& path);
// Makes the folder name in dir_fd, 0700 (EEXIST when something stands there).
int MakeFolderAt(int dir_fd, const std::string& name);
// Opens the folder at path (links followed) as a handle, also one longer than the
// host takes in one go.
int OpenFolder(const std::string& path, SharedDir& folder);
// The names in the folder (without "." and ".."), in byte order.
int ListFolder(int dir_fd, std::vector<std::string>& names);
// Removes name in dir_fd, and everything in it where it is a folder (links are not followed).
int RemoveTree(int dir_fd, const std::string& name);

// Opens name in dir_fd for appending (created 0600 where missing, never through a link).
int OpenForAppendAt(int dir_fd, const std::string& name, HostFile& file);
// Appends the bytes in one write, so that a reader never meets a record of another writer
// between them; with sync, puts them on the disk before returning.
int AppendRecord(const HostFile& file, std::string_view bytes, bool sync);
// Puts what was appended to the file so far on the disk.
int SyncAppended(const HostFile& file);
// Reads the whole file name in dir_fd into text (links not followed).
int ReadWholeFileAt(int dir_fd, const std::string& name, std::string& text);

// An exclusive lock on the open file, taken without waiting: EWOULDBLOCK when another process
// holds it. The host releases it when the file is closed or the process ends.
int TryLockFile(const HostFile& file);

// The size of the file system the open folder lies on and the room left on it for this user,
// in bytes.
int FileSystemSpace(int dir_fd, std::uint64_t& total, std::uint64_t& available);
// Where the host can tell: the number of the mount the entry (links not followed; an empty
// name for dir_fd itself) lies on, which tells whether a rename between two places can work.
// ENOSYS or the like where it cannot.
int MountOfEntry(int dir_fd, const std::string& name, std::uint64_t& mount);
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
