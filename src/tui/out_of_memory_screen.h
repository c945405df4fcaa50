// The out-of-memory screen that the heap guard shows when a request does not fit: the reserve
// goes back to the heap, a red double-framed window with a shadow says so, and one key decides.
// Esc restores the cursor and ends the program with exit code 0 through the exit chain; any
// other key closes the window (the screen is as before), takes the reserve back and returns, so
// that the request is refused and the program goes on. A key without a character (F1) leaves
// its scan code held by ReadExtChar, which then answers the next such window.
//
// If even this window cannot be opened, the request is refused without asking: the screen,
// text window, cursor and attribute stay as they were.
#pragma once

namespace tui {

inline constexpr int kOutOfMemoryLeft = 22;
inline constexpr int kOutOfMemoryTop = 9;
inline constexpr int kOutOfMemoryRight = 58;
inline constexpr int kOutOfMemoryBottom = 14;

void OutOfMemoryScreen();

}  // namespace tui
