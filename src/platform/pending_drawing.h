// Drawing kept back until it can be seen. A module above whose figures change far more often
// than anyone can look (the status window's counters in a busy run) keeps them as values and
// registers how to draw them; the platform draws them into video memory before it presents a
// frame and before it waits for a key, and the window stack before it saves or restores a
// screen, so that what the terminal shows at any frame is what drawing at once would show.
#pragma once

namespace platform {

using PendingDrawing = void (*)();

// The one drawer (nullptr for none).
void SetPendingDrawing(PendingDrawing draw);
// Has the drawer put what it keeps into video memory; tests call it before they read the screen.
void DrawPending();

}  // namespace platform
