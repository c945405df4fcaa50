#include "tui/out_of_memory_screen.h"

#include <cstdint>

#include "support/console.h"
#include "support/heap_guard.h"
#include "support/program_end.h"
#include "tui/cursor.h"
#include "tui/keyboard.h"
#include "tui/screen.h"
#include "tui/window_stack.h"

namespace tui {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr int kDoubleFrame = 2;

// On while this screen opens its own window or, when that failed, takes the reserve back: a
// request refused then is refused quietly, as showing the screen again would only recurse.
bool refuse_quietly = false;

}  // namespace

void OutOfMemoryScreen() {
  if (refuse_quietly) return;
  support::ReleaseReserve();

  WindowCorners text_window = SaveTextWindow();
  int cursor_x = support::CursorX();
  int cursor_y = support::CursorY();
  std::uint8_t attr = support::CurrentAttr();
  int depth = WindowDepth();
  refuse_quietly = true;
  OpenShadowWindow(kOutOfMemoryLeft, kOutOfMemoryTop, kOutOfMemoryRight, kOutOfMemoryBottom,
                   support::OutOfMemoryAttr, support::OutOfMemoryAttr, kDoubleFrame);
  refuse_quietly = false;
  if (WindowDepth() == depth) {
    CloseWindow();  // the failed open's own close: nothing to undo on the screen
    RestoreTextWindow(text_window);
    support::MoveCursor(cursor_x, cursor_y);
    support::CurrentAttr() = attr;
    refuse_quietly = true;
    support::RetakeReserve();
    refuse_quietly = false;
    return;
  }

  support::WriteLine("     * * * Out of memory * * *");
  support::WriteLine();
  support::WriteLine("   Press ESCAPE to halt program");
  std::uint8_t key = ReadExtChar();
  CloseWindow();
  if (key == kEscape) {
    RestoreCursor();
    support::EndProgram(0);
  }
  support::RetakeReserve();
}

}  // namespace tui
