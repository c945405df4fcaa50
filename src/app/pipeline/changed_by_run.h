// The files this run has changed or made (the changed text put in an original's place, a
// changed text kept under a new name), known by identity: such a file is not searched again in
// the same run, whatever name, link or file spec reaches it again, so that no occurrence is
// ever formed from text the run inserted. Safe to use from any thread.
#pragma once

#include "platform/file_identity.h"

namespace app {

void NoteChangedByRun(const platform::FileIdentity& identity);
bool ChangedByRun(const platform::FileIdentity& identity);
void ForgetChangedByRun();

}  // namespace app
