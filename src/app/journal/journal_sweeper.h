// Runs the journal lets go of: a run's folder is set aside by a rename, so that it is gone from
// the journal at once, and removed later. The host may take a while to free each file's blocks,
// and the commits would wait for it, so nothing is removed while the run goes on unless the
// journal needs the room. At the run's end a few files are removed there and then; more are
// left to a process of their own. A process that ends otherwise leaves the folder aside, and
// the next start of Zarn removes it.
#pragma once

#include <string>

#include "platform/dir_handle.h"

namespace app {

// The folder name in root, set aside already, is to be removed.
void SweepAside(const platform::SharedDir& root, const std::string& name);

// Whether a folder set aside is still there: room the journal can have back.
bool AnythingAside();

// Removes what is set aside, here and now: the journal needs its room.
void SweepNow();

// At the run's end: what is still set aside goes, in the background where it is much.
void FinishSweeping();

}  // namespace app
