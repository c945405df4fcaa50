// The summary report "ZARN.RPT" in the current directory: created before the walk when the
// report is on, one block a changed file with an entry for every accepted change, closed after
// the walk and deleted when the run accepted no change. It quotes lines of files that may be
// private: it is always a new file of the run's own, mode 0600, never written through a link,
// and known to the walk by identity (see own_files.h). A report that cannot be created or
// written never stops the run; the user is told at the end.
#pragma once

#include <cstdint>
#include <string_view>

namespace app {

void CreateReport();
// Appends the entry of the change just accepted; file_changes counts it already, so 1 starts
// the file's block with its header.
void WriteReportEntry(std::string_view path, std::uint64_t line_number, std::int32_t file_changes,
                      std::string_view line_before, std::string_view line_after);
// Closes the report and deletes it when it lists no change: changes_accepted is false.
void CloseReport(bool changes_accepted);

}  // namespace app
