/*
 * Plans a run from the settings and walks its directories with the engine while preview mode is
 * on, so the preview must start before the walk and end after it.
 */
#include "app/preview_run.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/pipeline/engine.h"
#include "app/pipeline/run_files.h"
#include "app/run/own_files.h"
#include "app/run/passed_over.h"
#include "app/run/run_plan.h"
#include "app/text/preview.h"
#include "platform/display.h"
#include "platform/journal_host.h"

namespace app {
namespace {

PatchStyle StyleForStandardOutput() {
  PatchStyle style;
  style.for_terminal = isatty(STDOUT_FILENO) != 0;
  // NO_COLOR set to anything but the empty text asks for none (no-color.org).
  const char* no_colour = std::getenv("NO_COLOR");
  // A pipe gets no colour whatever NO_COLOR says; on a terminal, NO_COLOR=1 turns colour off.
  style.colour = style.for_terminal && (no_colour == nullptr || *no_colour == '\0');
  return style;
}

}  // namespace

RunOutcome PreviewRun(const RunSettings& settings, RunTally& tally) {
  KeepOwnNamesExact();
  const RunPlan plan = PrepareRun(settings);
  std::string current;
  (void)platform::CurrentDirectoryPath(current);
  StartPreview(StyleForStandardOutput(), std::move(current));
  Engine engine(plan, tally);
  WalkDirectories(engine);
  // A failed write is noted as a problem, but the outcome returned depends on an interrupt alone.
  if (int error = EndPreview(); error != 0)
    NoteRunProblem("the patch could not be written to standard output: " + ErrorText(error));
  return platform::InterruptRequested() ? RunOutcome::kInterrupted : RunOutcome::kDone;
}

}  // namespace app
