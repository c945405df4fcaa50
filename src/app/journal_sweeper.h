// Runs the journal lets go of are removed on a thread of their own while the run goes on: the
// host takes a while to free a file's blocks, and the commits would wait for it. A run's folder
// is set aside by a rename first, so that it is gone from the journal at once; what is left of
// it at the run's end is removed then. A process that ends otherwise leaves it aside, and the
// next start of Zarn removes it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dir_handle.h"

namespace app {

// Removes the folder name in root, set aside already, holding bytes.
void SweepAside(const platform::SharedDir& root, const std::string& name, std::uint64_t bytes);

// The bytes of the folders set aside and not yet removed: room the journal has once they are.
std::uint64_t BytesBeingSwept();

// At the run's end: removes what is still aside, and ends the thread.
void FinishSweeping();

}  // namespace app
