// The questions of an interactive run, on rows 18 and 19 of the status window. With answer_yes
// (an automatic run, or a file for which the user answered A) they answer Y without showing
// anything.
#pragma once

namespace app {

// 'Y', 'N', 'A' or 'Q'.
char AskOccurrence(bool answer_yes);
// 'Y', 'N', 'R' or 'Q'.
char AskDisposition(bool answer_yes);

}  // namespace app
