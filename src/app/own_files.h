// The program's own files in the current directory: the temporary file, the report and the
// scratch name. They are recognised by identity (device and inode), not by name alone, so that
// no path that leads to them, however it is spelled, hands them to the engine.
#pragma once

#include <string_view>

#include "platform/file_identity.h"

namespace app {

// True when the directory entry name with this identity is one of the program's own files.
bool IsOwnFile(std::string_view entry_name, const platform::FileIdentity& identity);

// Before the walk: a file under the scratch name in the current directory is none of this
// run's. Where the same content has another name (left by a swap killed after its hard link)
// it is removed, losing nothing; anything else may hold the only copy of a file's original text
// (a swap by three renames killed half-way), so it stays, and the user is told at the end.
void DealWithLeftoverScratch();

}  // namespace app
