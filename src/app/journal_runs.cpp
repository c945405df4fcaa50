/*
 * Prints one line for each run in the journal that has a summary, or a single line saying there is
 * none, after recovery has completed what a kill cut short.
 */
#include "app/journal_runs.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/journal_recovery.h"
#include "app/journal_store.h"
#include "platform/journal_host.h"

namespace app {
namespace {

std::string SpaceText(std::uint64_t bytes) {
  // Powers of 1024, named as such: "MB" would say powers of 1000.
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // 1536 bytes divide once and print as "1.5 KiB"; the bound on unit keeps anything from 1024 TiB
  // up in TiB instead of reading past the table.
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

}  // namespace

int ListJournalRuns() {
  // Recovery comes first because it writes the summaries that the loop below depends on.
  RecoverJournal();
  platform::SharedDir root;
  std::vector<std::string> lines;
  if (OpenJournalFolder(false, root) == 0) {
    std::vector<std::string> ids = StoredRunIds(root);
    // Walked from the back, as the undo does when it looks for the newest run.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
      std::optional<RunSummary> summary = ReadSummary(root, *it);
      // Without a readable summary there is nothing to show, so the run is passed over silently.
      if (!summary) continue;
      const RunHeader& header = summary->header;
      lines.push_back(platform::LocalTimeText(header.time_ns) + "  " + header.directory + "  " +
                      header.search + "=" + header.replacement + "  " +
                      std::to_string(summary->files) + (summary->files == 1 ? " file" : " files") +
                      "  " + SpaceText(summary->bytes));
    }
  }
  if (lines.empty()) std::puts("zarn: the journal holds no run to take back");
  for (const std::string& line : lines) std::puts(line.c_str());
  return 0;
}

}  // namespace app
