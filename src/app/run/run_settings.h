// The program-wide settings of the one run and its run state. Written by the command line, the
// settings form and the main run before the walk; afterwards only QuitRequested and
// TotalChanges change, by the engine, and FilesChanged, by the run thread as files reach the
// disk.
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
  std::int32_t files_changed = 0;         // changes on the disk, or kept under a new name
  support::CountedString replace_blanks;  // as many blanks as the replacement has characters
  support::CountedString search_blanks;   // as many blanks as the search text has characters
  // The directory list as the user typed it, before it was upper-cased: the host is asked for
  // the spelling the user wrote.
  support::CountedString typed_directory_list;
};

inline constexpr const char* TempFileName = "ZARN.$$$";
inline constexpr const char* ReportFileName = "ZARN.RPT";

RunSettings& Settings();
RunState& State();
// A file's changes reached the disk in its place, or were kept under a new name.
void NoteFileChanged();
// Both back to their program-start values (tests).
void ResetRun();

}  // namespace app
