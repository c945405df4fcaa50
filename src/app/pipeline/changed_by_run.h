// The files this run has changed or made (the changed text put in an original's place, a
// changed text kept under a new name), known by identity: such a file is not searched again in
// the same run, whatever name, link or file spec reaches it again, so that no occurrence is
// ever formed from text the run inserted. Safe to use from any thread.
#pragma once

#include <optional>

#include "app/run/run_tally.h"
#include "platform/file_identity.h"

namespace app {

void NoteChangedByRun(const platform::FileIdentity& identity);
// The one record of a file the run replaced: its text, whatever name reaches it later, is the
// run's own (now: what stands in its place, where that could be learnt), and it counts as
// changed in tally. On the run thread.
void RecordReplaced(RunTally& tally, const std::optional<platform::FileIdentity>& now);
bool ChangedByRun(const platform::FileIdentity& identity);
void ForgetChangedByRun();

}  // namespace app
