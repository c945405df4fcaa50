// The usage screen: the syntax of the command line as plain text, shown for the option letter ?
// and for a command line that no rule takes; it ends the program.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace app {

inline constexpr std::string_view kVersionText = "1.12";
inline constexpr std::size_t kUsageLineCount = 16;

// The screen's lines, in order, without their line breaks.
const std::array<std::string_view, kUsageLineCount>& UsageLines();

// Writes the lines on standard output, each ended by a line break, and ends the program with
// exit code 0.
[[noreturn]] void ShowUsage();

}  // namespace app
