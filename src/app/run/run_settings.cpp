#include "app/run/run_settings.h"

namespace app {
namespace {

RunState state;

}  // namespace

RunState& State() { return state; }
void NoteFileChanged() { ++state.files_changed; }

void ResetRun() { state = RunState{}; }

}  // namespace app
