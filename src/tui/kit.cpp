/*
 * Hands control to each layer's own start-up in turn and keeps no state of its own.
 */
#include "tui/kit.h"

#include "support/heap_guard.h"
#include "tui/keyboard.h"
#include "tui/out_of_memory_screen.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tui {

void InitKit() {
  InitKeyboard();
  InitScreen();
  InitWindows();
  support::SetOutOfMemoryScreen(OutOfMemoryScreen);
  support::InitHeapGuard();
}

}  // namespace tui
