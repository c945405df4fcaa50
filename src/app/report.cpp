#include "app/report.h"

#include <string>

#include "app/passed_over.h"
#include "app/report_format.h"
#include "app/run_settings.h"
#include "support/file_operations.h"
#include "support/runtime_files.h"

namespace app {
namespace {

support::TextFile report_file;
std::string entry;
// Entries written this run: a report that lists no change is not kept.
std::uint64_t entries_written = 0;

void NoteReportFailure(int error) {
  NoteRunProblem(std::string("the report ") + ReportFileName +
                 " could not be written: " + ErrorText(error));
}

}  // namespace

void CreateReport() {
  entries_written = 0;
  if (!support::CreateText(report_file, ReportFileName)) {
    NoteRunProblem(std::string("the report ") + ReportFileName +
                   " could not be created: " + ErrorText(support::FileResult()));
  }
}

void WriteReportEntry(std::string_view path, std::uint64_t line_number, std::int32_t file_changes,
                      std::string_view line_before, std::string_view line_after) {
  if (!support::IsTextOpen(report_file)) return;
  entry.clear();
  if (file_changes == 1) AppendReportHeader(entry, path);
  AppendReportEntry(entry, line_number, line_before, line_after);
  support::WriteText(report_file, entry);
  ++entries_written;
}

void CloseReport() {
  if (support::IsTextOpen(report_file) && !support::CloseText(report_file))
    NoteReportFailure(support::FileResult());
  if (entries_written == 0) support::DeleteFile(ReportFileName);
}

}  // namespace app
