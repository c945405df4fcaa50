// The new-name dialog's window, its one field and the rename.
#include "app/screens/new_name.h"

#include <cerrno>
#include <cstdint>

#include "platform/dos_path.h"
#include "support/console.h"
#include "support/counted_string.h"
#include "support/file_operations.h"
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

int GiveOriginalsMode(const std::string& temp_host, const platform::FileInfo& original) {
  platform::HostFile temp;
  if (int error = platform::OpenForReading(temp_host, temp, false); error != 0) return error;
  return platform::CopyOwnerAndMode(original, temp);
}

}  // namespace

NewNameOutcome AskNewName(std::string_view temp_name, const platform::FileInfo& original) {
  // The program's own name, exactly as spelled: a case variant of it is a file of the user's.
  const std::string temp_host = platform::HostPathSyntax(temp_name);
  NewNameOutcome outcome;
  for (;;) {
    // Checked on every round: after a refused rename the text may be gone, and then there is
    // nothing left to name.
    platform::FileInfo temp;
    if (platform::StatPath(temp_host, temp, false) != 0 || !temp.IsRegular()) {
      outcome.error = ENOENT;
      return outcome;
    }
    std::string name = ReadNewName();
    if (name.empty()) return outcome;
    if (support::FileExists(name)) continue;
    // The copy may be read by nobody the original could not be read by: it bears the
    // original's mode (and owner where allowed) before it bears a name of the user's.
    if (int error = GiveOriginalsMode(temp_host, original); error != 0) {
      return NewNameOutcome{false, name, error};
    }
    int error = platform::RenameNoReplace(temp_host, platform::ResolveHostPath(name));
    if (error == 0) return NewNameOutcome{true, name, 0};
    outcome.new_name = name;
    outcome.error = error;
  }
}

}  // namespace app
