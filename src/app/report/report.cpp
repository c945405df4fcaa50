#include "app/report/report.h"

#include <string>

#include "app/report/report_format.h"
#include "app/run/own_files.h"
#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "platform/host_file.h"
#include "support/runtime_files.h"

namespace app {
namespace {

support::TextFile report_file;
platform::FileIdentity report_identity;
bool report_noted = false;
std::string entry;

void NoteReportFailure(int error) {
  NoteRunProblem(std::string("the report ") + ReportFileName +
                 " could not be written: " + ErrorText(error));
}

// True when the report's name still holds this run's report.
bool NameHoldsReport() {
  platform::FileInfo info;
  return report_noted && platform::StatPath(ReportFileName, info, false) == 0 &&
         info.identity == report_identity;
}

}  // namespace

void CreateReport() {
  // An earlier report of the user's own is replaced by the new one in one step; what else may
  // stand under the name has stopped the run before this (see MakeRoomForOwnFiles).
  if (!support::CreateTextOver(report_file, ReportFileName)) {
    NoteRunProblem(std::string("the report ") + ReportFileName +
                   " could not be created: " + ErrorText(support::FileResult()));
    return;
  }
  // Known by identity from now on: no link to it, under whatever name, feeds it to the run.
  report_noted = support::TextFileIdentity(report_file, report_identity);
  if (report_noted) NoteOwnFile(report_identity);
}

void WriteReportEntry(std::string_view path, std::uint64_t line_number, std::int32_t file_changes,
                      std::string_view line_before, std::string_view line_after) {
  if (!support::IsTextOpen(report_file)) return;
  entry.clear();
  if (file_changes == 1) AppendReportHeader(entry, path);
  AppendReportEntry(entry, line_number, line_before, line_after);
  support::WriteText(report_file, entry);
}

void CloseReport(bool changes_accepted) {
  bool was_open = support::IsTextOpen(report_file);
  if (was_open && !support::CloseText(report_file)) NoteReportFailure(support::FileResult());
  // Only this run's own report goes, and only when the run accepted no change: whatever else the
  // name came to hold stays.
  if (was_open && !changes_accepted && NameHoldsReport()) platform::DeletePath(ReportFileName);
  if (report_noted) ForgetOwnFile(report_identity);
  report_noted = false;
}

}  // namespace app
