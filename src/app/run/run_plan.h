// The run's plan: what the run is to do, made once from the settings before the walk and then
// only read, passed by value or by const reference to whatever needs it.
#pragma once

#include "app/run/run_settings.h"
#include "support/counted_string.h"

namespace app {

struct RunPlan {
  support::CountedString search_text;  // upper-cased unless exact_case: as searched for
  support::CountedString replacement_text;
  support::CountedString directory_list;  // upper-cased; ";"-separated, empty for the current one
  // The directory list as the user typed it: the host is asked for the spelling the user wrote.
  support::CountedString typed_directory_list;
  support::CountedString file_spec_list;  // upper-cased; ";"-separated
  bool exact_case = false;
  bool whole_words = false;
  bool subdirectories = false;
  bool automatic = false;
  bool summary_report = false;
};

// The plan for the settings as the command line or the form left them: the lists upper-cased
// (the typed directory list kept), the search text upper-cased without exact case.
RunPlan PrepareRun(const RunSettings& settings);

}  // namespace app
