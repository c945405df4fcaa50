// The last step of every changed file that takes its original's place by an exchange of names,
// whether the commits or the run itself made its temporary file: on the run thread, in the
// file's turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/journal/journal.h"
#include "app/run/run_tally.h"
#include "platform/host_file.h"
#include "support/file_operations.h"

namespace app {

// The changed text, named at held, exchanged with the original, which must still be as it was
// read (as_read), with the journal's record of it (announced: written ahead by the commits, or
// none). Replaced, the file is recorded as replaced (RecordReplaced); not, its note says why.
// old_text_taken: the journal took held, which then held the original's former text; otherwise
// what held holds now is the caller's to deal with.
support::SwapResult PutInPlace(RunTally& tally, const std::string& host_path,
                               const support::FilePlace& original, const support::FilePlace& held,
                               const platform::FileInfo& as_read, std::uint64_t checksum,
                               const std::shared_ptr<JournalNote>& announced, bool& old_text_taken);

}  // namespace app
