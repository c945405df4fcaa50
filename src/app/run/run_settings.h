// The settings of the one run, as the command line and the settings form fill them in (the plan
// made from them is run_plan.h), and the names of the run's own files.
#pragma once

#include <cstdint>

#include "support/counted_string.h"

namespace app {

struct RunSettings {
  support::CountedString search_text;
  support::CountedString replacement_text;
  support::CountedString directory_list;         // ";"-separated; empty is the current directory
  support::CountedString file_spec_list{"*.*"};  // ";"-separated
  std::uint8_t exact_case = 0;
  std::uint8_t whole_words = 0;
  std::uint8_t subdirectories = 0;
  std::uint8_t automatic = 0;
  std::uint8_t summary_report = 0;
};

inline constexpr const char* TempFileName = "ZARN.$$$";
inline constexpr const char* ReportFileName = "ZARN.RPT";

}  // namespace app
