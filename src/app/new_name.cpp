// The new-name dialog's window, its one field and the rename.
#include "app/new_name.h"

#include <cerrno>
#include <cstdint>

#include "support/console.h"
#include "support/counted_string.h"
#include "support/file_operations.h"
#include "support/runtime_files.h"
#include "tui/line_editor.h"
#include "tui/window_stack.h"

namespace app {
namespace {

// The name as typed; Esc and an empty field both give the empty text.
std::string ReadNewName() {
  tui::OpenWindow(40, 18, 74, 21, 0x1F, 0x1E, 1);
  support::WriteLine("  New Name:");
  std::uint8_t exit_key = 0;
  support::CountedString typed =
      tui::EditLine(43, 20, 24, 0x70, support::CountedString(), exit_key);
  tui::CloseWindow();
  return typed.str();
}

}  // namespace

NewNameOutcome AskNewName(std::string_view temp_name) {
  NewNameOutcome outcome;
  for (;;) {
    // Checked on every round: after a refused rename the text may be gone, and then there is
    // nothing left to name.
    if (!support::FileExists(temp_name)) {
      outcome.error = ENOENT;
      return outcome;
    }
    std::string name = ReadNewName();
    if (name.empty()) return outcome;
    if (support::FileExists(name)) continue;
    if (support::RenameFile(temp_name, name)) {
      return NewNameOutcome{true, name, 0};
    }
    outcome.new_name = name;
    outcome.error = support::FileResult();
  }
}

}  // namespace app
