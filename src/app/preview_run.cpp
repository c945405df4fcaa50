#include "app/preview_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/command_line.h"
#include "app/engine.h"
#include "app/own_files.h"
#include "app/passed_over.h"
#include "app/preview.h"
#include "app/run_files.h"
#include "app/run_settings.h"
#include "platform/display.h"
#include "platform/host_thread.h"

namespace app {
namespace {

PatchStyle StyleForStandardOutput() {
  PatchStyle style;
  style.for_terminal = isatty(STDOUT_FILENO) != 0;
  // NO_COLOR set to anything but the empty text asks for none (no-color.org).
  const char* no_colour = std::getenv("NO_COLOR");
  style.colour = style.for_terminal && (no_colour == nullptr || *no_colour == '\0');
  return style;
}

std::string CurrentDirectoryPath() {
  std::string path(4096, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return {};
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  return path;
}

}  // namespace

RunOutcome PreviewRun() {
  ParseCommandLine();
  KeepOwnNamesExact();
  PrepareRunState();
  // Raised before anything is opened: every directory being walked holds a descriptor.
  (void)platform::DescriptorLimit();
  StartPreview(StyleForStandardOutput(), CurrentDirectoryPath());
  PrepareEngine();
  WalkDirectories(Settings().directory_list);
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)
    NoteRunProblem("the patch could not be written to standard output: " + ErrorText(errno));
  return platform::InterruptRequested() ? RunOutcome::kInterrupted : RunOutcome::kDone;
}

}  // namespace app
