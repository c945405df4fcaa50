// Start-up of the window kit and the heap guard beneath it, in their fixed order: the keyboard,
// the screen's video segment, the window stack, then the heap guard (with the out-of-memory
// screen installed first, so that even a reserve refused at start-up is shown). Call once,
// after the console is ready and before anything is drawn.
#pragma once

namespace tui {

void InitKit();

}  // namespace tui
