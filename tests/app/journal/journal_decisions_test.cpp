// The journal's decisions as tables: what a log's lines come to, what a file changed in place
// holds after a kill (told from its two kept texts), and whether a kept original may go back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/journal/journal_files.h"
#include "app/journal/journal_put_back.h"
#include "app/journal/journal_record.h"
#include "app/journal/journal_store.h"
#include "platform/dir_handle.h"
#include "platform/test_dir.h"
#include "support/text_checksum.h"

namespace app {
namespace {

// Each log needs this record first, since what stands before a header is not taken in.
std::string Header() { return HeaderRecord({1, "/w", "old", "new", "*.TXT", "", "A"}); }

// The number ties the later records to this entry: KeptRecord(1, 6) speaks of File(1), and a
// number that no entry has makes such a record count as damaged.
std::string File(std::uint64_t number) {
  JournalEntry entry;
  entry.number = number;
  entry.folder = "/w";
  entry.name = "f" + std::to_string(number);
  entry.shown_path = "/w/" + entry.name;
  entry.left_known = true;
  return EntryRecord(entry);
}

TEST(JournalDecisions, WhatALogComesTo) {
  // The first 20 bytes of a record, with no line end, as a kill in the middle of a write leaves
  // them. At the end of a log that is expected and not counted; closed by a line end it is a full
  // line that cannot be read and counts as one damaged.
  const std::string torn = File(3).substr(0, 20);
  std::string flipped = File(2);
  // One flipped bit leaves the line's length and its end alone, so nothing but the checksum can
  // tell.
  flipped[8] ^= 1;
  // A row with a flipped entry counts two damaged lines: the entry itself, and the kept record for
  // file 2, which then has no entry to belong to. When a file is recorded twice the first entry
  // stands and the second is counted. An empty line counts for nothing.
  struct Case {
    const char* what;
    std::string log;
    std::size_t entries;
    std::size_t damaged;
    bool off;
  } cases[] = {
      {"whole", Header() + File(1) + KeptRecord(1, 6) + EndRecord(), 1, 0, false},
      {"a last record a kill cut short", Header() + File(1) + torn, 1, 0, false},
      // A record that could not be cut back ends with a line end of its own before the next.
      {"a torn record ended by a line end", Header() + File(1) + torn + "\n" + File(2), 2, 1,
       false},
      {"a line end alone", Header() + "\n" + File(1), 1, 0, false},
      {"a checksum that does not hold", Header() + File(1) + flipped + KeptRecord(2, 6), 1, 2,
       false},
      {"a record of no file", Header() + KeptRecord(9, 6), 0, 1, false},
      {"a file recorded twice", Header() + File(1) + File(1), 1, 1, false},
      {"before the header", File(1) + Header(), 0, 1, false},
      {"a run with the journal off", Header() + OffRecord() + EndRecord(), 0, 0, true},
  };
  for (const Case& c : cases) {
    RunRecord run = ParseRunLog(c.log);
    EXPECT_EQ(run.entries.size(), c.entries) << c.what;
    EXPECT_EQ(run.damaged, c.damaged) << c.what;
    EXPECT_EQ(run.off, c.off) << c.what;
  }
}

// The checksum may be left out of a kept record. It then reads back as 0, and the record is still
// a good one, not a damaged line.
TEST(JournalDecisions, AKeptCopyCarriesTheChecksumOfItsText) {
  RunRecord run =
      ParseRunLog(Header() + File(1) + KeptRecord(1, 6, 0x1234) + File(2) + KeptRecord(2, 6));
  ASSERT_EQ(run.entries.size(), 2u);
  EXPECT_EQ(run.entries[0].kept_checksum, 0x1234u);
  EXPECT_EQ(run.entries[1].kept_checksum, 0u);
  EXPECT_EQ(run.entries[0].state, EntryState::kKept);
  EXPECT_EQ(run.damaged, 0u);
}

class JournalInPlaceMix : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    ASSERT_EQ(platform::OpenDirectoryAt(AT_FDCWD, scratch_.path(), dir_), 0);
  }
  // Writes the two kept texts of entry 1 and the file anew on each call, so one scratch directory
  // serves the whole table. The journal's folder and the file's folder are the same here, hence
  // the same descriptor twice.
  InPlaceMix Tell(const std::string& original, const std::string& changed,
                  const std::string& file) {
    test::WriteBytes(scratch_ / KeptTextName(1), original);
    test::WriteBytes(scratch_ / ChangedTextName(1), changed);
    test::WriteBytes(scratch_ / "file", file);
    return TellInPlaceMix(dir_->fd(), "file", dir_->fd(), 1);
  }
  // Declared before dir_, so it is destroyed after it: the handle on the directory goes first,
  // then the directory.
  test::ScratchDir scratch_;
  platform::SharedDir dir_;
};

// A change in place writes from the start of the file, so a kill after n bytes leaves the first n
// of the changed text and the original from n on. With the longer text, 29 bytes written are
// already past the original's 26, and the file is just its start. With the shorter one all 16 may
// be written while 10 old bytes still follow. Anything else holds somebody's own edit. The added
// "mine" line makes 31 bytes, the very size of the changed text, so size alone cannot decide.
TEST_F(JournalInPlaceMix, OnlyZarnsOwnMixIsTakenForOne) {
  const std::string original = "old line one\nold line two\n";     // 26 bytes
  const std::string longer = "new text line one\nnew line two\n";  // 31 bytes
  const std::string shorter = "new one\nnew two\n";                // 16 bytes
  struct Case {
    const char* what;
    std::string changed;
    std::string file;
    InPlaceMix want;
  } cases[] = {
      {"never touched", longer, original, InPlaceMix::kOriginal},
      {"nothing written yet", shorter, original, InPlaceMix::kOriginal},
      {"the changed text's start over the rest", longer, longer.substr(0, 10) + original.substr(10),
       InPlaceMix::kMix},
      {"written past the original's end", longer, longer.substr(0, 29), InPlaceMix::kMix},
      {"all written, not yet cut to its size", shorter, shorter + original.substr(16),
       InPlaceMix::kMix},
      {"a mix with a line the user added", longer,
       longer.substr(0, 10) + original.substr(10) + "mine\n", InPlaceMix::kNeither},
      {"a mix with a byte of the user's in it", longer,
       longer.substr(0, 10) + original.substr(10, 5) + "X" + original.substr(16),
       InPlaceMix::kNeither},
      {"the original edited by the user", longer, "old line one\nMY line two\n",
       InPlaceMix::kNeither},
      {"cut to another size", longer, original.substr(0, 20), InPlaceMix::kNeither},
  };
  for (const Case& c : cases) EXPECT_EQ(Tell(original, c.changed, c.file), c.want) << c.what;
}

class JournalKeptOriginals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    ASSERT_EQ(platform::OpenDirectoryAt(AT_FDCWD, scratch_.path(), run_.folder), 0);
    run_.id = "run";
  }
  // The entry of a copy of text, as the run recorded it.
  JournalEntry Recorded(const std::string& text, bool with_checksum) {
    JournalEntry entry;
    entry.number = 1;
    entry.kind = EntryKind::kCopied;
    entry.state = EntryState::kKept;
    entry.original.size = text.size();
    entry.owner = static_cast<std::uint32_t>(geteuid());
    entry.mode = 0100644;
    support::TextChecksum sum;
    sum.Add(text);
    if (with_checksum) entry.kept_checksum = sum.Value();
    return entry;
  }
  test::ScratchDir scratch_;
  OpenedRun run_;
};

// The text is 19 bytes. "the" already fails by its size, while the one with ORIGINAL is 19 bytes
// too and is found out by its checksum. The doubts are matched by a part of their wording.
TEST_F(JournalKeptOriginals, OnlyWhatTheRecordSaysGoesBack) {
  const std::string text = "the whole original\n";
  struct Case {
    const char* what;
    const char* kept;  // nullptr: none
    mode_t mode;
    bool with_checksum;
    const char* doubt;  // nullptr: none
  } cases[] = {
      {"as recorded", "the whole original\n", 0644, true, nullptr},
      {"as recorded, without a checksum", "the whole original\n", 0644, false, nullptr},
      {"missing", nullptr, 0644, true, "missing from the journal"},
      {"cut to 3 bytes", "the", 0644, true, "is 3 bytes, not the 19"},
      {"the same size, another text", "the whole ORIGINAL\n", 0644, true, "does not hold"},
      {"writable by anyone", "the whole original\n", 0666, true, "not the user's alone"},
  };
  for (const Case& c : cases) {
    // Clears what the row before left, so that the row with nothing kept really finds nothing. In
    // the first round there is no file yet and the failure does not matter.
    unlink((scratch_ / KeptTextName(1)).c_str());
    if (c.kept != nullptr) {
      test::WriteBytes(scratch_ / KeptTextName(1), c.kept);
      // Set explicitly because the mode of a new file is narrowed by the umask, which could take
      // the write bits out of 0666.
      chmod((scratch_ / KeptTextName(1)).c_str(), c.mode);
    }
    std::optional<std::string> doubt = KeptOriginalDoubt(run_, Recorded(text, c.with_checksum));
    if (c.doubt == nullptr) {
      EXPECT_FALSE(doubt) << c.what << ": " << doubt.value_or("");
    } else {
      // An assertion, not an expectation: the next line reads the text of the doubt, which must
      // exist by then.
      ASSERT_TRUE(doubt) << c.what;
      EXPECT_NE(doubt->find(c.doubt), std::string::npos) << c.what << ": " << *doubt;
    }
  }
}

}  // namespace
}  // namespace app
