// The usage screen: the syntax of the command line as plain text, shown for the option letter ?
// and for --help, and on standard error for a command line that no rule takes; and the version
// line alone, for --version. All end the program.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "app/screens/version.h"

namespace app {

inline constexpr std::size_t kUsageLineCount = 16;

// The screen's lines, in order, without their line breaks.
const std::array<std::string_view, kUsageLineCount>& UsageLines();

// Writes the lines on standard output, each ended by a line break, and ends the program with
// exit code 0: the usage screen asked for.
[[noreturn]] void ShowUsage();
// The same on standard error, ending with exit code 2: a command line the run cannot use.
[[noreturn]] void ShowUsageForMistake();
// Writes the screen's first line, "Zarn " and the version, the same way and ends the program with
// code 0.
[[noreturn]] void ShowVersion();

}  // namespace app
