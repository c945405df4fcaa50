// DOS-style paths at the host boundary. The program builds paths as DOS did (".\NOTES.TXT",
// "C:\DOCS\", upper-cased lists); the host has one root, "/" separators and case-sensitive
// names. Here both "\" and "/" separate; "X:\" is the root and "X:" alone the current
// directory; and a component that does not exist under its exact spelling is found under a
// case variant (the first in byte order of names). Paths are never cut.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// True when the two names are equal once a-z are raised to A-Z; other bytes compare exactly.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The host spelling of a DOS path, without looking at the file system: separators become "/",
// a leading drive "X:" is dropped ("X:\A" is "/A", "X:A" is "A", "X:" alone is ".").
std::string HostPathSyntax(std::string_view dos_path);

// The name in the open directory dir_fd that stands for name: name itself when an entry of
// that exact spelling exists (a dangling link counts), else the first case variant in byte
// order, else empty.
std::string ResolveNameIn(int dir_fd, std::string_view name);

// The host path a DOS path names: its host spelling, with each component that does not exist
// under its exact spelling replaced by its case variant where one exists. Components after
// one that exists under no spelling are kept as written, so creating a file by a new name
// creates it under that name. A name given to KeepExactSpelling comes back exactly as written.
std::string ResolveHostPath(std::string_view dos_path);

// The name (a bare file name, the program's own) goes to the host exactly as written: never a
// case variant of it, which would be a file of the user's. Called before other threads resolve
// paths; a name given again is kept once.
void KeepExactSpelling(std::string_view name);

}  // namespace platform
