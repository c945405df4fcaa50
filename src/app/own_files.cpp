#include "app/own_files.h"

#include "app/passed_over.h"
#include "app/run_settings.h"
#include "platform/dos_path.h"
#include "platform/host_file.h"
#include "support/file_operations.h"
#include "support/runtime_files.h"

namespace app {

bool IsOwnFile(std::string_view entry_name, const platform::FileIdentity& identity) {
  for (std::string_view own : {TempFileName, ReportFileName, support::ScratchFileName}) {
    // Only a name that the host could resolve to an own name can be one; the identity check
    // runs for those few, since the own files change inode with every exchange.
    if (!platform::SameNameIgnoringCase(entry_name, own)) continue;
    platform::FileIdentity own_identity;
    if (support::IdentityOfName(own, own_identity) && own_identity == identity) return true;
  }
  return false;
}

void DealWithLeftoverScratch() {
  const std::string scratch = support::ScratchFileName;
  platform::FileInfo info;
  if (platform::StatPath(scratch, info, false) != 0) return;
  if (info.IsRegular() && info.links > 1 && platform::DeletePath(scratch) == 0) return;
  NoteRunProblem(scratch +
                 " in the current directory was left there by an interrupted run or by someone "
                 "else: it may hold the only copy of a file's original text, so Zarn left it as "
                 "it is; look at it, then move it away");
}

}  // namespace app
