// The settings form: the full-screen dialog in which the user completes the run's settings when
// the command line did not give a whole automatic run. It shows the four texts and five flags of
// the settings as four text fields and five check boxes, with " Okay " and "Cancel", and writes
// each value back into the settings the moment its control is left, so that they always hold
// the values as last left, however the form ends. Esc anywhere ends it.
#pragma once

#include "app/run/run_settings.h"

namespace app {

// True when the run is to go on: Okay was pressed with a search text and a file-spec list. False
// after Cancel, Esc, Okay with either text empty, or a control that could not be added for want
// of memory (the window is then closed at once).
bool SettingsForm(RunSettings& settings);

}  // namespace app
