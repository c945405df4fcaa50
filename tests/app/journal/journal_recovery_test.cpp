// What the recovery after a kill makes of a run's exchange cut short, and of a log whose last
// record the kill tore: tables of what the kill left → what the journal then records and where
// each text is.
#include "app/journal/journal_recovery.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/journal/journal_run_fixture.h"

namespace app {
namespace {

using test::Exists;
using test::ReadBytes;
using test::WriteBytes;

class JournalRecovery : public test::JournalRunFixture {
 protected:
  // Opens the run as the recovery finds it and completes it.
  RunRecord Complete(std::vector<std::string>& told) {
    OpenedRun run;
    EXPECT_EQ(OpenStoredRun(root_, id_, run), 0);
    EXPECT_TRUE(CompleteRun(run, told));
    return run.record;
  }
};

// The changed text waits for the exchange under the temporary file's name beside the original,
// or under the original's kept name in the run's folder; a kill may come at any step.
enum class Held : std::uint8_t { kBeside, kInRun };
enum class Stage : std::uint8_t {
  kRecorded,      // the record alone: the changed text had no name yet, and died with the run
  kNamed,         // the changed text named for the exchange, the names not exchanged
  kExchanged,     // the names exchanged: the original under the name the changed text had
  kKept,          // exchanged, and the original moved on into the run's folder
  kOriginalGone,  // exchanged, and the original gone from where it waited (removed by someone)
  kSomeoneElses,  // the record alone, and a file of someone else's under the temporary name
};

TEST_F(JournalRecovery, AnExchangeAKillCutShortIsCompletedFromWhatStandsWhere) {
  struct Case {
    const char* what;
    Held held;
    Stage stage;
    EntryState want;
    const char* file_after;  // the text at w/f
    bool kept_after;         // the original kept in the run's folder
    bool temporary_after;    // a file under the temporary name beside the original
  } cases[] = {
      {"beside, recorded only", Held::kBeside, Stage::kRecorded, EntryState::kSkipped, kOriginal,
       false, false},
      {"beside, named, not exchanged", Held::kBeside, Stage::kNamed, EntryState::kSkipped,
       kOriginal, false, false},
      {"beside, exchanged", Held::kBeside, Stage::kExchanged, EntryState::kKept, kChanged, true,
       false},
      {"beside, exchanged and kept", Held::kBeside, Stage::kKept, EntryState::kKept, kChanged, true,
       false},
      {"beside, exchanged, the original gone", Held::kBeside, Stage::kOriginalGone,
       EntryState::kLost, kChanged, false, false},
      {"beside, someone else's file under the name", Held::kBeside, Stage::kSomeoneElses,
       EntryState::kSkipped, kOriginal, false, true},
      {"in the run, recorded only", Held::kInRun, Stage::kRecorded, EntryState::kSkipped, kOriginal,
       false, false},
      {"in the run, named, not exchanged", Held::kInRun, Stage::kNamed, EntryState::kSkipped,
       kOriginal, false, false},
      {"in the run, exchanged", Held::kInRun, Stage::kExchanged, EntryState::kKept, kChanged, true,
       false},
  };
  for (const Case& c : cases) {
    Fresh();
    const std::string file = InFolder("f");
    const std::string temporary = InFolder("ZARN.$$$");
    const std::string held = c.held == Held::kBeside ? temporary : InRun(KeptTextName(1));
    WriteBytes(file, kOriginal);
    const bool named = c.stage != Stage::kRecorded && c.stage != Stage::kSomeoneElses;
    const std::string changed = named ? held : scratch_ / "elsewhere/unnamed";
    WriteBytes(changed, kChanged);
    JournalEntry entry = Entry(EntryKind::kExchange, file, changed);
    entry.held_folder = c.held == Held::kBeside ? folder_ : run_path_;
    entry.held_name = c.held == Held::kBeside ? "ZARN.$$$" : KeptTextName(1);
    if (c.stage == Stage::kSomeoneElses) WriteBytes(temporary, "someone else's\n");
    if (c.stage == Stage::kExchanged || c.stage == Stage::kKept || c.stage == Stage::kOriginalGone)
      Exchange(file, held);
    if (c.stage == Stage::kKept) {
      ASSERT_EQ(rename(held.c_str(), InRun(KeptTextName(1)).c_str()), 0);
    }
    if (c.stage == Stage::kOriginalGone) {
      ASSERT_EQ(unlink(held.c_str()), 0);
    }
    WriteLog(EntryRecord(entry));

    std::vector<std::string> told;
    RunRecord record = Complete(told);
    ASSERT_EQ(record.entries.size(), 1u) << c.what;
    EXPECT_EQ(record.entries[0].state, c.want) << c.what;
    EXPECT_TRUE(record.ended) << c.what;
    EXPECT_EQ(record.damaged, 0u) << c.what;
    EXPECT_TRUE(told.empty()) << c.what;
    EXPECT_EQ(ReadBytes(file), c.file_after) << c.what;
    EXPECT_EQ(Exists(InRun(KeptTextName(1))), c.kept_after) << c.what;
    if (c.kept_after) {
      EXPECT_EQ(ReadBytes(InRun(KeptTextName(1))), kOriginal) << c.what;
      EXPECT_EQ(StateOfPath(InRun(KeptTextName(1))).identity, entry.original.identity) << c.what;
    }
    EXPECT_EQ(Exists(temporary), c.temporary_after) << c.what;
    EXPECT_TRUE(HasSummary(root_, id_)) << c.what;
  }
}

// Where the original lies on another file system than the journal, it is copied into the run's
// folder before the file is touched, and what the run left there is recorded only after the
// exchange. Only a file that is provably still the original lets its copy go.
TEST_F(JournalRecovery, ACopiedOriginalGoesOnlyWhereTheFileIsProvablyStillTheOriginal) {
  enum class After : std::uint8_t { kUntouched, kReplaced, kChangedSince, kRemovedSince };
  struct Case {
    const char* what;
    bool kept;  // the copy was whole and recorded before the kill
    After after;
    EntryState want;
    bool left_known;
    bool copy_after;
    const char* told;  // in what the user is told, or nullptr for nothing
  } cases[] = {
      {"a copy under way", false, After::kUntouched, EntryState::kSkipped, false, false, nullptr},
      {"kept, the file not replaced", true, After::kUntouched, EntryState::kSkipped, false, false,
       nullptr},
      {"kept, the file replaced", true, After::kReplaced, EntryState::kKept, true, true, nullptr},
      {"kept, the file replaced and changed since", true, After::kChangedSince, EntryState::kKept,
       false, true, "its original is kept in"},
      {"kept, the file replaced and removed since", true, After::kRemovedSince, EntryState::kKept,
       false, true, "its original is kept in"},
  };
  for (const Case& c : cases) {
    Fresh();
    const std::string file = InFolder("f");
    WriteBytes(file, kOriginal);
    WriteBytes(scratch_ / "elsewhere/changed", kChanged);
    JournalEntry entry = Entry(EntryKind::kCopied, file, scratch_ / "elsewhere/changed");
    entry.left = FileState{{}, entry.left.size, 0, 0};
    entry.left_known = false;
    std::string records = EntryRecord(entry);
    WriteBytes(InRun(c.kept ? KeptTextName(1) : PartTextName(1)), kOriginal);
    if (c.kept) records += KeptRecord(1, entry.original.size, ChecksumOf(kOriginal));
    // Made before the original goes, so that the host cannot give it the original's inode.
    const std::string replacing = InFolder("f.new");
    if (c.after == After::kReplaced) WriteBytes(replacing, kChanged);
    if (c.after == After::kChangedSince) WriteBytes(replacing, "the user's own text now\n");
    if (c.after == After::kReplaced || c.after == After::kChangedSince) {
      ASSERT_EQ(rename(replacing.c_str(), file.c_str()), 0);
    }
    if (c.after == After::kRemovedSince) {
      ASSERT_EQ(unlink(file.c_str()), 0);
    }
    WriteLog(records);

    std::vector<std::string> told;
    RunRecord record = Complete(told);
    ASSERT_EQ(record.entries.size(), 1u) << c.what;
    EXPECT_EQ(record.entries[0].state, c.want) << c.what;
    EXPECT_EQ(record.entries[0].left_known, c.left_known) << c.what;
    EXPECT_EQ(record.damaged, 0u) << c.what;
    EXPECT_FALSE(Exists(InRun(PartTextName(1)))) << c.what;
    EXPECT_EQ(Exists(InRun(KeptTextName(1))), c.copy_after) << c.what;
    if (c.copy_after) {
      EXPECT_EQ(ReadBytes(InRun(KeptTextName(1))), kOriginal) << c.what;
    }
    if (c.told == nullptr) {
      EXPECT_TRUE(told.empty()) << c.what << ": " << (told.empty() ? "" : told[0]);
    } else {
      ASSERT_EQ(told.size(), 1u) << c.what;
      EXPECT_NE(told[0].find(c.told), std::string::npos) << c.what << ": " << told[0];
      EXPECT_NE(told[0].find(InRun(KeptTextName(1))), std::string::npos) << told[0];
    }
  }
}

// A file changed where it stands: both its texts are kept in the run's folder before a byte of
// it is written, and only Zarn's own mix of the two is mended.
TEST_F(JournalRecovery, AChangeInPlaceAKillCutShortIsMendedOnlyFromZarnsOwnMix) {
  const std::string original = kOriginal;
  const std::string changed = kChanged;
  enum class Kept : std::uint8_t { kNothing, kBoth };
  struct Case {
    const char* what;
    Kept kept;        // what the run's folder held at the kill
    std::string now;  // the file's text now (written over where it stands)
    bool replaced;    // the file is another one now, of that text
    EntryState want;
    bool left_known;
    const char* file_after;
    bool original_kept;  // the original's copy stays in the run's folder
    const char* told;    // in what the user is told, or nullptr for nothing
  } cases[] = {
      {"recorded only", Kept::kNothing, original, false, EntryState::kSkipped, false, kOriginal,
       false, nullptr},
      {"never touched", Kept::kBoth, original, false, EntryState::kSkipped, false, kOriginal, false,
       nullptr},
      {"written whole", Kept::kBoth, changed, false, EntryState::kKept, true, kChanged, true,
       nullptr},
      {"half written", Kept::kBoth, changed.substr(0, 10) + original.substr(10), false,
       EntryState::kSkipped, false, kOriginal, false, "its original text was written back"},
      {"half written, then edited by the user", Kept::kBoth,
       changed.substr(0, 10) + original.substr(10) + "mine\n", false, EntryState::kKept, false,
       nullptr, true, "it changed after Zarn was stopped while changing it in place"},
      {"another file in its place", Kept::kBoth, changed, true, EntryState::kKept, false, kChanged,
       true, "it is not the file Zarn was changing in place when it was stopped"},
  };
  for (const Case& c : cases) {
    Fresh();
    const std::string file = InFolder("f");
    WriteBytes(file, kOriginal);
    WriteBytes(scratch_ / "elsewhere/changed", kChanged);
    JournalEntry entry = Entry(EntryKind::kInPlace, file, scratch_ / "elsewhere/changed");
    entry.left = FileState{entry.original.identity, entry.left.size, 0, 0};
    entry.left_known = false;
    std::string records = EntryRecord(entry);
    if (c.kept == Kept::kBoth) {
      WriteBytes(InRun(KeptTextName(1)), kOriginal);
      WriteBytes(InRun(ChangedTextName(1)), kChanged);
      records += KeptRecord(1, entry.original.size, ChecksumOf(kOriginal));
    }
    if (c.replaced) {
      WriteBytes(file + ".new", c.now);
      ASSERT_EQ(rename((file + ".new").c_str(), file.c_str()), 0);
    } else {
      WriteBytes(file, c.now);
    }
    WriteLog(records);

    std::vector<std::string> told;
    RunRecord record = Complete(told);
    ASSERT_EQ(record.entries.size(), 1u) << c.what;
    EXPECT_EQ(record.entries[0].state, c.want) << c.what;
    EXPECT_EQ(record.entries[0].left_known, c.left_known) << c.what;
    EXPECT_TRUE(record.ended) << c.what;
    if (c.file_after != nullptr) {
      EXPECT_EQ(ReadBytes(file), c.file_after) << c.what;
    } else {
      EXPECT_EQ(ReadBytes(file), c.now) << c.what;
    }
    EXPECT_EQ(Exists(InRun(KeptTextName(1))), c.original_kept) << c.what;
    // The changed text's copy is wanted only to tell a mix, which is told now.
    EXPECT_EQ(Exists(InRun(ChangedTextName(1))), c.original_kept && !c.left_known) << c.what;
    if (c.told == nullptr) {
      EXPECT_TRUE(told.empty()) << c.what << ": " << (told.empty() ? "" : told[0]);
    } else {
      ASSERT_EQ(told.size(), 1u) << c.what;
      EXPECT_NE(told[0].find(c.told), std::string::npos) << c.what << ": " << told[0];
    }
  }
}

// A kill in the middle of a record leaves its start as the log's last line; the next writer
// begins where that record began, so the log reads whole again.
TEST_F(JournalRecovery, ALogWhoseLastRecordIsTornIsCutBackBeforeItIsWrittenTo) {
  const std::string file = InFolder("f");
  const std::string temporary = InFolder("ZARN.$$$");
  WriteBytes(file, kOriginal);
  WriteBytes(temporary, kChanged);
  JournalEntry entry = Entry(EntryKind::kExchange, file, temporary);
  entry.held_folder = folder_;
  entry.held_name = "ZARN.$$$";
  Exchange(file, temporary);
  const std::string kept = KeptRecord(1, entry.original.size);
  struct Case {
    const char* what;
    std::string torn;
  } cases[] = {
      {"a record cut in its middle", kept.substr(0, kept.size() / 2)},
      {"a record without its line end", kept.substr(0, kept.size() - 1)},
      {"a tag alone", kept.substr(0, 1)},
  };
  for (const Case& c : cases) {
    WriteLog(EntryRecord(entry) + c.torn);
    OpenedRun run;
    ASSERT_EQ(OpenStoredRun(root_, id_, run), 0) << c.what;
    EXPECT_FALSE(run.torn) << c.what;
    EXPECT_EQ(run.record.damaged, 0u) << c.what;
    ASSERT_EQ(run.record.entries.size(), 1u) << c.what;
    EXPECT_EQ(run.record.entries[0].state, EntryState::kAnnounced) << c.what;
    EXPECT_EQ(ReadBytes(InRun(kRunLogName)), HeaderRecord(Header()) + EntryRecord(entry)) << c.what;
    run.log.Close();
  }
  std::vector<std::string> told;
  RunRecord record = Complete(told);
  ASSERT_EQ(record.entries.size(), 1u);
  EXPECT_EQ(record.entries[0].state, EntryState::kKept);
  EXPECT_EQ(record.damaged, 0u);
  EXPECT_EQ(ReadBytes(file), kChanged);
  EXPECT_EQ(ReadBytes(InRun(KeptTextName(1))), kOriginal);
}

}  // namespace
}  // namespace app
