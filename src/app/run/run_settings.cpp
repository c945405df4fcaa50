#include "app/run/run_settings.h"

namespace app {
namespace {

RunSettings settings;
RunState state;

}  // namespace

RunSettings& Settings() { return settings; }
RunState& State() { return state; }
void NoteFileChanged() { ++state.files_changed; }

void ResetRun() {
  settings = RunSettings{};
  state = RunState{};
}

}  // namespace app
