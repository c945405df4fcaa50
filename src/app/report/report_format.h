// The bytes of the summary report: a file's header and one entry per accepted change, every
// line ended by CR LF. Each function appends to `out`; the caller writes it to the report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// The path, CR LF, and an empty line. Control bytes in the path (and whatever else a terminal
// could take for one) show as \xNN, as support::PrintableText has them; "\" stays.
void AppendReportHeader(std::string& out, std::string_view path);

// The line number right-aligned in six characters (more digits take the room they need), ":",
// the line before; six blanks, ":", the line after; an empty line.
void AppendReportEntry(std::string& out, std::uint64_t line_number, std::string_view line_before,
                       std::string_view line_after);

}  // namespace app
