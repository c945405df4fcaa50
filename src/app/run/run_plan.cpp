#include "app/run/run_plan.h"

#include "support/strings.h"

namespace app {

RunPlan PrepareRun(const RunSettings& settings) {
  RunPlan plan;
  plan.search_text =
      settings.exact_case != 0 ? settings.search_text : support::UpperCase(settings.search_text);
  plan.replacement_text = settings.replacement_text;
  plan.directory_list = support::UpperCase(settings.directory_list);
  plan.typed_directory_list = settings.directory_list;
  plan.file_spec_list = support::UpperCase(settings.file_spec_list);
  plan.exact_case = settings.exact_case != 0;
  plan.whole_words = settings.whole_words != 0;
  plan.subdirectories = settings.subdirectories != 0;
  plan.automatic = settings.automatic != 0;
  plan.summary_report = settings.summary_report != 0;
  return plan;
}

}  // namespace app
