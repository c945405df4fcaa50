// The settings form: the full-screen dialog in which the user completes the run's settings when
// the command line did not give a whole automatic run. It shows the four texts and five flags of
// Settings() as four text fields and five check boxes, with " Okay " and "Cancel", and writes
// each value back into Settings() the moment its control is left, so that Settings() always
// holds the values as last left, however the form ends. Esc anywhere ends it.
#pragma once

namespace app {

// True when the run is to go on: Okay was pressed with a search text and a file-spec list. False
// after Cancel, Esc, Okay with either text empty, or a control that could not be added for want
// of memory (the window is then closed at once).
bool SettingsForm();

}  // namespace app
