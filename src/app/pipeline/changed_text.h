// The changed text of a file. TemporarySink is the rewrite's way into the temporary file as the
// file is read; MakeChangedText makes the whole changed text of an automatic run in memory,
// where every occurrence is accepted and nothing is shown, so that it can be made ahead of the
// run on any thread, and the run only writes it out and puts it in place, in the walk's order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/pipeline/write_behind.h"
#include "app/report/report_spool.h"
#include "app/text/file_scan.h"
#include "app/text/line_replacer.h"
#include "app/text/text_rewriter.h"
#include "platform/host_file.h"
#include "support/text_checksum.h"

namespace app {

// The temporary file as the rewriter's output, with the checksum of what went into it; a large
// one written behind the run.
class TemporarySink final : public TextSink {
 public:
  TemporarySink(platform::HostFile& temp, std::uint64_t size, support::TextChecksum& checksum);
  bool Write(std::string_view bytes) override;
  // Every so many bytes read: the disk may start taking what was written so far.
  void AfterRead(std::uint64_t read_so_far, std::size_t got);

 private:
  platform::HostFile& temp_;
  support::TextChecksum& checksum_;
  std::optional<WriteBehind> behind_;
};

// An automatic run's change of one file, made ahead.
struct ChangedText {
  std::string text;
  // An O_TMPFILE temporary file in the current directory, made ahead for the text where the
  // commits take such files: making one costs the file system a while. Nothing is written to it
  // ahead of the run's turn.
  platform::HostFile temp;
  std::int32_t changes = 0;
  std::uint64_t last_line = 0;  // the last line number the rewrite went through
  bool held_nul = false;        // the text held a NUL: a binary file, not to be changed
  bool altered = false;         // some change put other bytes in place
  ReportSpool report;           // the file's entries, with the report on
  support::TextChecksum written;
};

// Makes the changed text of the file open in input, which is size bytes long and stands at its
// start, or whose whole text is already in whole (then input is not read). False when reading
// failed or the text would take more than most_bytes: the run then does the file itself and
// meets the failure in its turn.
bool MakeChangedText(platform::HostFile& input, std::uint64_t size, std::string_view whole,
                     const ReplacePlan& plan, const ScanRule& rule, bool keep_report, char* buffer,
                     std::size_t buffer_size, std::size_t most_bytes, ChangedText& out);

}  // namespace app
