// The report entries of one file in an automatic run, held back until its text has been read
// whole: a NUL met late makes it a binary file, whose changes are taken back out of the run's
// count and so are not listed. Handed over then, whatever becomes of the file. Entries are
// kept in memory up to a bound and beyond it in an O_TMPFILE file that only this process
// reaches, so a file with a great many changes costs no more memory than one with a few.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_file.h"

namespace app {

class ReportSpool {
 public:
  ReportSpool() = default;
  ReportSpool(ReportSpool&&) noexcept = default;
  ReportSpool& operator=(ReportSpool&&) noexcept = default;

  void Add(std::uint64_t line_number, std::string_view line_before, std::string_view line_after);
  // Writes every entry held to the report under path, in the order they came, and empties the
  // spool.
  void Deliver(std::string_view path);
  // Lets the entries go: the file proved binary, so none of its changes counts.
  void Discard();
  bool empty() const { return count_ == 0; }

 private:
  void Spill();

  std::string held_;
  platform::HostFile spilled_;
  std::uint64_t spilled_bytes_ = 0;
  std::int32_t count_ = 0;
  bool spill_failed_ = false;
};

}  // namespace app
