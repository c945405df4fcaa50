// The questions of an interactive run, on rows 18 and 19 of the status window. In an automatic
// run, and in a file for which the user answered A, they answer Y without showing anything.
#pragma once

namespace app {

// 'Y', 'N', 'A' or 'Q'.
char AskOccurrence(bool accept_all);
// 'Y', 'N', 'R' or 'Q'.
char AskDisposition(bool accept_all);

}  // namespace app
