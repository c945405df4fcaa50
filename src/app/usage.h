// The usage screen: the syntax of the command line as plain text, shown for the option letter ?,
// for --help and for a command line that no rule takes; and the version line alone, for
// --version. Both end the program.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "app/version.h"

namespace app {

inline constexpr std::size_t kUsageLineCount = 16;

// The screen's lines, in order, without their line breaks.
const std::array<std::string_view, kUsageLineCount>& UsageLines();

// Writes the lines on standard output, each ended by a line break, and ends the program with
// exit code 0.
[[noreturn]] void ShowUsage();
// Writes the screen's first line, "Zarn " and the version, the same way and ends the program with
// code 0.
[[noreturn]] void ShowVersion();

}  // namespace app
