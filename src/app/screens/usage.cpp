/*
 * Keeps the usage text in one table and prints it, or its first line alone, before ending the
 * program. Each way out restores the cursor first, because EndProgram does not come back.
 */
#include "app/screens/usage.h"

#include <cstdio>
#include <string>

#include "app/run/run_outcome.h"
#include "support/console.h"
#include "support/program_end.h"
#include "tui/cursor.h"

namespace app {

const std::array<std::string_view, kUsageLineCount>& UsageLines() {
  // The table holds only views, so the joined title needs a static string of its own that lives as
  // long as they do.
  static const std::string title = "Zarn " + std::string(kVersionText);
  static const std::array<std::string_view, kUsageLineCount> lines = {
      title,
      "",
      "Syntax:",
      "",
      "    ZARN [/<options>] [/F<filespecs>] [/P<pathspecs>] [\"<word>=<word>\"]",
      "",
      "    /A    - run automatically",
      "    /C    - case sensitive searches",
      "    /D    - span subdirectories",
      "    /R    - create summary report",
      "    /W    - whole words only",
      "    /F    - file specification designator",
      "    /P    - path specification designator",
      "",
      "    See documentation for detailed information on command line options.",
      "",
  };
  return lines;
}

void ShowUsage() {
  for (std::string_view line : UsageLines()) support::WriteLine(line);
  tui::RestoreCursor();
  support::EndProgram(0);
}

void ShowUsageForMistake() {
  for (std::string_view line : UsageLines()) {
    // Written by length, since a view need not end in a zero byte; an empty line writes just its
    // line break.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
  tui::RestoreCursor();
  support::EndProgram(kExitCouldNotStart);
}

// Relies on the title staying the first entry of the table.
void ShowVersion() {
  support::WriteLine(UsageLines().front());
  tui::RestoreCursor();
  support::EndProgram(0);
}

}  // namespace app
