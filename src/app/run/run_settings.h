// The settings of the one run, as the command line and the settings form fill them in (the plan
// made from them is run_plan.h), and the run state: QuitRequested and TotalChanges change by the
// engine, and FilesChanged by the run thread as files reach the disk.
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

struct RunState {
  bool quit_requested = false;
  std::int32_t total_changes = 0;
  std::int32_t files_changed = 0;  // changes on the disk, or kept under a new name
};

inline constexpr const char* TempFileName = "ZARN.$$$";
inline constexpr const char* ReportFileName = "ZARN.RPT";

RunState& State();
// A file's changes reached the disk in its place, or were kept under a new name.
void NoteFileChanged();
// Back to its program-start values (tests).
void ResetRun();

}  // namespace app
