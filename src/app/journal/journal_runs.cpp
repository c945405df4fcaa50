/*
 * Turns the journal's stored runs into lines for the user. A run's line comes from its summary, or
 * from its log when it has no summary and no other process holds the log's lock. Lines are
 * gathered first and printed after the walk, so a failed listing or a shortage of descriptors or
 * memory ends in an error and exit code 1, not a partial list.
 */
#include "app/journal/journal_runs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/journal/journal_store.h"
#include "platform/journal_host.h"
#include "support/strings.h"

namespace app {
namespace {

std::string SpaceText(std::uint64_t bytes) {
  // Powers of 1024, named as such: "MB" would say powers of 1000.
  static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // The bound on unit keeps the index inside kUnits, so larger sizes stay in TiB; 1536 bytes take
  // one step and give "1.5 KiB".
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
  platform::SharedDir root;
  JournalPlace place;
  std::vector<std::string> lines;
  const int opened = OpenJournalFolder(false, root, &place);
  if (!place.refused.empty())
    std::fprintf(stderr, "zarn: the journal was not read where it is not the user's alone (%s)\n",
                 support::PrintableText(place.refused).c_str());
  // A journal there but not read now is never told as holding no run.
  int unread = opened == ENOENT || opened == EPERM ? 0 : opened;
  if (opened == 0) {
    std::vector<std::string> ids = StoredRunIds(root, &unread);
    for (auto it = ids.rbegin(); it != ids.rend() && unread == 0; ++it) {
      int error = 0;
      std::optional<RunSummary> summary = ReadSummary(root, *it, &error);
      // For a run still held by a live process this returns nothing and leaves error at 0, so the
      // run is skipped silently.
      if (error == ENOENT) summary = ReadStoppedRun(root, *it, &error);
      // Any other error costs only this run its line.
      if (IsShortage(error)) unread = error;
      if (!summary) continue;
      const RunHeader& header = summary->header;
      std::string line = *it + "  " + platform::LocalTimeText(header.time_ns) + "  " +
                         header.directory + "  " + header.search + "=" + header.replacement + "  ";
      // Tested first because a stopped run's totals are just zeros.
      line += summary->stopped ? std::string("stopped before its end (zarn --undo completes it)")
              : summary->off
                  ? std::string("kept nothing (ZARN_JOURNAL=off)")
                  : std::to_string(summary->files) + (summary->files == 1 ? " file" : " files") +
                        "  " + SpaceText(summary->bytes);
      // Names and texts from the run reach the terminal as the run's own messages do.
      lines.push_back(support::PrintableText(line));
    }
  }
  if (unread != 0) {
    std::fprintf(stderr, "zarn: the journal in %s could not be read (%s)\n",
                 support::PrintableText(place.path).c_str(), std::strerror(unread));
    return 1;
  }
  if (lines.empty()) std::puts("zarn: the journal holds no run to take back");
  for (const std::string& line : lines) std::puts(line.c_str());
  return 0;
}

}  // namespace app
