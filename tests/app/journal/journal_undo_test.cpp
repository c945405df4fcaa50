// What `zarn --undo` decides for one file of a run, from what stands at its place, what the
// journal keeps and how far the run and an earlier undo got: a table of states → whether it
// goes back, the reason it stays, and the exit code.
#include "app/journal/journal_undo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/journal/journal_put_back.h"
#include "app/journal/journal_run_fixture.h"
#include "platform/journal_host.h"

namespace app {
namespace {

using test::Exists;
using test::ReadBytes;
using test::WriteBytes;

// How the run changed the file.
enum class Base : std::uint8_t {
  kExchanged,  // names exchanged: the original's own file moved into the run's folder
  kNewName,    // the changed text kept under a new name, w/f; the original not touched
  kInPlace,    // the changed text written over the file where it stands, both texts kept
  kCopiedFar,  // on another file system than the journal: the original copied into it first
};

// Replaced by a file of another inode, made before the one it replaces goes.
void ReplaceWith(const std::string& path, const std::string& text) {
  WriteBytes(path + ".replacing", text);
  ASSERT_EQ(std::rename((path + ".replacing").c_str(), path.c_str()), 0);
}

struct Said {
  int code = 0;
  std::string out;
  std::string err;
};

class JournalUndo : public test::JournalRunFixture {
 public:
  void SetUp() override {
    JournalRunFixture::SetUp();
    state_folder_.emplace(scratch_.path());
  }
  void TearDown() override { state_folder_.reset(); }

  // The files of w/f and the run's folder as the run left them, and the log's records.
  std::string MakeBase(Base base, JournalEntry& entry) {
    const std::string file = InFolder("f");
    const std::string kept = InRun(KeptTextName(1));
    switch (base) {
      case Base::kExchanged: {
        const std::string temporary = InFolder("ZARN.$$$");
        WriteBytes(file, kOriginal);
        WriteBytes(temporary, kChanged);
        entry = Entry(EntryKind::kExchange, file, temporary);
        entry.held_folder = folder_;
        entry.held_name = "ZARN.$$$";
        Exchange(file, temporary);
        EXPECT_EQ(std::rename(temporary.c_str(), kept.c_str()), 0);
        return EntryRecord(entry) + KeptRecord(1, entry.original.size);
      }
      case Base::kNewName: {
        WriteBytes(file, kChanged);
        entry = Entry(EntryKind::kNewName, file, file);
        entry.original = {};
        return EntryRecord(entry) + KeptRecord(1, 0);
      }
      case Base::kInPlace: {
        WriteBytes(file, kOriginal);
        WriteBytes(scratch_ / "elsewhere/changed", kChanged);
        entry = Entry(EntryKind::kInPlace, file, scratch_ / "elsewhere/changed");
        entry.left_known = false;
        std::string records = EntryRecord(entry);
        WriteBytes(kept, kOriginal);
        WriteBytes(InRun(ChangedTextName(1)), kChanged);
        records += KeptRecord(1, entry.original.size, ChecksumOf(kOriginal));
        // Written over where it stands: the same file, the changed text.
        WriteBytes(file, kChanged);
        records += LeftRecord(1, StateOfPath(file));
        EXPECT_EQ(unlink(InRun(ChangedTextName(1)).c_str()), 0);
        return records;
      }
      case Base::kCopiedFar: {
        WriteBytes(file, kOriginal);
        WriteBytes(scratch_ / "elsewhere/changed", kChanged);
        entry = Entry(EntryKind::kCopied, file, scratch_ / "elsewhere/changed");
        entry.left = FileState{{}, entry.left.size, 0, 0};
        entry.left_known = false;
        WriteBytes(kept, kOriginal);
        std::string records =
            EntryRecord(entry) + KeptRecord(1, entry.original.size, ChecksumOf(kOriginal));
        ReplaceWith(file, kChanged);
        return records + LeftRecord(1, StateOfPath(file));
      }
    }
    return {};
  }

  // TakeBackRun of the run, with what it wrote.
  Said Undo(const std::optional<std::string>& name) {
    Said said;
    std::fflush(stdout);
    std::fflush(stderr);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int saved_out = dup(1);
    const int saved_err = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    said.code = TakeBackRun(name, OpenJournal());
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    for (auto [file, text] : {std::pair{out, &said.out}, std::pair{err, &said.err}}) {
      std::rewind(file);
      char buffer[4096];
      for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text->append(buffer, got);
      std::fclose(file);
    }
    return said;
  }

  std::optional<test::StateFolderAt> state_folder_;
  int writer_ = -1;  // a descriptor another program would hold open for writing
};

TEST_F(JournalUndo, EachFileGoesBackOnlyAsTheJournalAndTheFileAllow) {
  using Tweak = std::function<void(JournalUndo&, const JournalEntry&, std::string&)>;
  const Tweak none = [](JournalUndo&, const JournalEntry&, std::string&) {};
  struct Case {
    const char* what;
    Base base;
    Tweak tweak;  // what became of the files and the log after the run
    int code;
    const char* file_after;  // w/f's text, nullptr: none there
    const char* reason;      // why it stays, nullptr: it goes back
    bool run_stays;
  } cases[] = {
      {"as the run left it", Base::kExchanged, none, 0, kOriginal, nullptr, false},
      {"edited after the run", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         WriteBytes(t.InFolder("f"), "edited by the user\n");
       },
       1, "edited by the user\n", "it was changed after the run", true},
      {"another text of the same size and time", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         const std::string file = t.InFolder("f");
         struct stat before;
         ASSERT_EQ(stat(file.c_str(), &before), 0);
         std::string text = kChanged;
         text[0] = 'T';
         WriteBytes(file, text);
         const timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
       },
       1, "The changed text, a little longer\n", "it was changed after the run", true},
      {"removed after the run", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         ASSERT_EQ(unlink(t.InFolder("f").c_str()), 0);
       },
       1, nullptr, "it was removed or renamed after the run", true},
      {"a directory in its place", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         ASSERT_EQ(unlink(t.InFolder("f").c_str()), 0);
         ASSERT_EQ(mkdir(t.InFolder("f").c_str(), 0755), 0);
       },
       1, nullptr, "it is no longer a regular file", true},
      {"open for writing in another program", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         t.writer_ = open(t.InFolder("f").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(t.writer_, 0);
       },
       1, kChanged, "another program has it open for writing", true},
      {"its original missing from the journal", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         ASSERT_EQ(unlink(t.InRun(KeptTextName(1)).c_str()), 0);
       },
       1, kChanged, "its original is missing from the journal", true},
      {"its original another file of the same text", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         ReplaceWith(t.InRun(KeptTextName(1)), kOriginal);
       },
       1, kChanged, "its kept original is not the file the run replaced", true},
      {"recorded as not replaced", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry& entry, std::string& records) {
         Exchange(t.InFolder("f"), t.InRun(KeptTextName(1)));
         ASSERT_EQ(unlink(t.InRun(KeptTextName(1)).c_str()), 0);
         records = EntryRecord(entry) + SkippedRecord(1);
       },
       0, kOriginal, nullptr, false},
      {"replaced without a way back", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry& entry, std::string& records) {
         ASSERT_EQ(unlink(t.InRun(KeptTextName(1)).c_str()), 0);
         records = EntryRecord(entry) + LostRecord(1);
       },
       1, kChanged, "its original was not kept in the journal", false},
      // The original is in the run's folder, but the log cannot say so: nothing goes.
      {"the record of its keeping damaged", Base::kExchanged,
       [](JournalUndo&, const JournalEntry& entry, std::string& records) {
         std::string kept = KeptRecord(1, entry.original.size);
         kept[kept.size() / 2] ^= 1;
         records = EntryRecord(entry) + kept;
       },
       1, kChanged, "the journal does not tell whether the run replaced it", true},
      {"an undo cut short after its exchange", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string& records) {
         Exchange(t.InFolder("f"), t.InRun(KeptTextName(1)));
         records += EndRecord() + UndoRecord();
       },
       0, kOriginal, nullptr, false},
      {"an undo cut short with its copy beside in place", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string& records) {
         const std::string beside = t.InFolder(".zarn-undo." + t.id_ + ".1");
         WriteBytes(beside, kOriginal);
         Exchange(beside, t.InFolder("f"));
         records += EndRecord() + UndoRecord();
       },
       0, kOriginal, nullptr, false},
      {"an undo cut short with its copy beside not yet in place", Base::kExchanged,
       [](JournalUndo& t, const JournalEntry&, std::string& records) {
         WriteBytes(t.InFolder(".zarn-undo." + t.id_ + ".1"), kOriginal);
         records += EndRecord() + UndoRecord();
       },
       0, kOriginal, nullptr, false},
      {"kept under a new name", Base::kNewName, none, 0, nullptr, nullptr, false},
      {"kept under a new name, edited since", Base::kNewName,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         WriteBytes(t.InFolder("f"), "edited by the user\n");
       },
       1, "edited by the user\n", "it was changed after the run", true},
      // Put back through a copy beside it, which then takes its name.
      {"on another file system", Base::kCopiedFar, none, 0, kOriginal, nullptr, false},
      {"on another file system, edited since", Base::kCopiedFar,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         WriteBytes(t.InFolder("f"), "edited by the user\n");
       },
       1, "edited by the user\n", "it was changed after the run", true},
      {"on another file system, its copy in the journal not the text recorded", Base::kCopiedFar,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         std::string text = kOriginal;
         text[0] = 'T';
         WriteBytes(t.InRun(KeptTextName(1)), text);
       },
       1, kChanged, "its kept original does not hold the text the journal recorded", true},
      {"changed in place", Base::kInPlace, none, 0, kOriginal, nullptr, false},
      {"changed in place, edited since", Base::kInPlace,
       [](JournalUndo& t, const JournalEntry&, std::string&) {
         WriteBytes(t.InFolder("f"), "edited by the user\n");
       },
       1, "edited by the user\n", "it was changed after the run", true},
      // Begun, the write back may have left a mix that only the whole original makes whole.
      {"changed in place, an undo cut short in its write back", Base::kInPlace,
       [](JournalUndo& t, const JournalEntry&, std::string& records) {
         std::string mix = std::string(kOriginal).substr(0, 8) + std::string(kChanged).substr(8);
         WriteBytes(t.InFolder("f"), mix);
         records += EndRecord() + UndoRecord() + RestoringRecord(1);
       },
       0, kOriginal, nullptr, false},
  };
  for (const Case& c : cases) {
    if (!Fresh(c.base == Base::kCopiedFar)) continue;  // no other file system here
    JournalEntry entry;
    std::string records = MakeBase(c.base, entry);
    // A file changed in place goes back as the very same file.
    const platform::FileIdentity in_place = StateOfPath(InFolder("f")).identity;
    c.tweak(*this, entry, records);
    if (records.find(EndRecord()) == std::string::npos) records += EndRecord();
    WriteLog(records);
    platform::SharedDir run_folder;
    ASSERT_EQ(platform::OpenDirectoryAt(AT_FDCWD, run_path_, run_folder), 0);
    ASSERT_EQ(WriteSummary(run_folder, Header(), entry.original.size, 1), 0);

    Said said = Undo(id_);
    if (writer_ >= 0) close(std::exchange(writer_, -1));
    EXPECT_EQ(said.code, c.code) << c.what << ": " << said.err;
    if (c.file_after == nullptr) {
      EXPECT_FALSE(Exists(InFolder("f")) && !std::filesystem::is_directory(InFolder("f")))
          << c.what;
    } else {
      EXPECT_EQ(ReadBytes(InFolder("f")), c.file_after) << c.what;
    }
    if (c.reason == nullptr) {
      EXPECT_EQ(said.err.find("left as"), std::string::npos) << c.what << ": " << said.err;
    } else {
      EXPECT_NE(said.err.find(InFolder("f") + ": " + c.reason), std::string::npos)
          << c.what << ": " << said.err;
    }
    EXPECT_EQ(Exists(run_path_), c.run_stays) << c.what << ": " << said.err;
    // The undo leaves nothing of its own in the user's folder.
    EXPECT_FALSE(Exists(InFolder(".zarn-undo." + id_ + ".1"))) << c.what;
    if (c.base == Base::kInPlace && c.code == 0) {
      EXPECT_EQ(StateOfPath(InFolder("f")).identity, in_place) << c.what;
    }
  }
}

// Without a name, the newest run is taken back; it is passed over for an older one only where it
// is a folder a run left long ago before its first record.
TEST_F(JournalUndo, TheNewestRunIsTakenBackOrNothingIs) {
  enum class Newest : std::uint8_t {
    kWhole,
    kHeaderlessLongAgo,
    kHeaderlessJustMade,
    kFirstRecordDamaged,
    kHeldByARun,
    kHeldByAnUndo,
    kJournalOff,
  };
  struct Case {
    const char* what;
    Newest newest;
    int code;
    const char* said;  // on standard error, or nullptr: the run taken back named on the output
    bool older_taken;
  } cases[] = {
      {"whole", Newest::kWhole, 0, nullptr, false},
      {"a folder left long ago before its first record", Newest::kHeaderlessLongAgo, 0, nullptr,
       true},
      {"a folder a run has only just made", Newest::kHeaderlessJustMade, 2, "is still at work",
       false},
      {"its first record damaged", Newest::kFirstRecordDamaged, 1,
       "is damaged: its first record cannot be read", false},
      {"held by a run at work", Newest::kHeldByARun, 2, "is still at work", false},
      {"held by another undo", Newest::kHeldByAnUndo, 2, "another undo is at work", false},
      {"with the journal off", Newest::kJournalOff, 2, "kept no journal (ZARN_JOURNAL=off)", false},
  };
  const std::string older = NewRunId(500000000, 1);
  for (const Case& c : cases) {
    std::error_code ignored;
    std::filesystem::remove_all(journal_, ignored);
    ASSERT_EQ(mkdir(journal_.c_str(), 0700), 0);
    auto make_run = [&](const std::string& id, const std::string& log, bool summary) {
      ASSERT_EQ(mkdir((journal_ + "/" + id).c_str(), 0700), 0);
      WriteBytes(journal_ + "/" + id + "/" + kRunLogName, log);
      ASSERT_EQ(chmod((journal_ + "/" + id + "/" + kRunLogName).c_str(), 0600), 0);
      platform::SharedDir folder;
      ASSERT_EQ(platform::OpenDirectoryAt(AT_FDCWD, journal_ + "/" + id, folder), 0);
      if (summary) {
        ASSERT_EQ(WriteSummary(folder, Header(), 0, 0), 0);
      }
    };
    make_run(older, HeaderRecord(Header()) + EndRecord(), true);
    const bool just_made = c.newest == Newest::kHeaderlessJustMade;
    id_ = NewRunId(just_made ? platform::NowNanoseconds() : 900000000, 2);
    std::string header = HeaderRecord(Header());
    std::string log = header + EndRecord();
    if (c.newest == Newest::kHeaderlessLongAgo || just_made) log.clear();
    if (c.newest == Newest::kFirstRecordDamaged) {
      header[header.size() / 2] ^= 1;
      log = header + KeptRecord(1, 6) + EndRecord();
    }
    if (c.newest == Newest::kJournalOff) log = header + OffRecord() + EndRecord();
    const bool summary = c.newest != Newest::kHeaderlessLongAgo && !just_made &&
                         c.newest != Newest::kFirstRecordDamaged && c.newest != Newest::kHeldByARun;
    make_run(id_, log, summary);
    int holder = -1;
    if (c.newest == Newest::kHeldByARun || c.newest == Newest::kHeldByAnUndo) {
      holder = open((journal_ + "/" + id_ + "/" + kRunLogName).c_str(), O_RDONLY);
      ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }

    Said said = Undo(std::nullopt);
    if (holder >= 0) close(holder);
    EXPECT_EQ(said.code, c.code) << c.what << ": " << said.out << said.err;
    if (c.said == nullptr) {
      EXPECT_NE(said.out.find("took back the run " + (c.older_taken ? older : id_)),
                std::string::npos)
          << c.what << ": " << said.out;
    } else {
      EXPECT_NE(said.err.find(c.said), std::string::npos) << c.what << ": " << said.err;
      EXPECT_EQ(said.out, "") << c.what;
    }
    EXPECT_EQ(Exists(journal_ + "/" + older), !c.older_taken) << c.what;
    // Taken back whole, the newest leaves the journal; anything else stays as it is.
    EXPECT_EQ(Exists(journal_ + "/" + id_), c.newest != Newest::kWhole) << c.what;
  }
}

}  // namespace
}  // namespace app
