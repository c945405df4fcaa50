// The journal's folder as a run uses it: opened once at the start and held, and opened again by
// its path only where what is held is no longer there or no longer private by the first change.
#include "app/journal/journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/journal/journal_run_fixture.h"
#include "app/journal/journal_store.h"
#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "platform/test_dir.h"

namespace app {
namespace {

class JournalFolder : public test::InScratchDir {
 protected:
  void SetUp() override {
    test::InScratchDir::SetUp();
    ResetProblems();
  }
  void TearDown() override {
    EndJournal();
    ResetProblems();
    test::InScratchDir::TearDown();
  }

  // The runs the journal's folder holds now.
  std::size_t Runs() const {
    platform::SharedDir root;
    if (OpenJournalFolder(false, root) != 0) return 0;
    return StoredRunIds(root).size();
  }

  test::ScratchDir state_;
  test::StateFolderAt state_folder_{state_.path()};
};

TEST_F(JournalFolder, TheFirstChangeKeepsItsRunWhereTheJournalIsThen) {
  struct Case {
    const char* what;
    bool made_before;    // the journal's folder was there at the start
    bool removed_since;  // and was removed before the first change
  } cases[] = {
      {"there from the start", true, false},
      {"made by the first change", false, false},
      {"removed between the start and the first change", true, true},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    std::filesystem::remove_all(state_ / "zarn", ignored);
    if (c.made_before) {
      ASSERT_EQ(mkdir((state_ / "zarn").c_str(), 0700), 0);
    }
    test::WriteBytes("NEW.TXT", "kept under a new name\n");
    StartJournal(RunSettings{});
    if (c.removed_since) std::filesystem::remove_all(state_ / "zarn", ignored);
    JournalNewName("./NEW.TXT", 0);
    EndJournal();
    EXPECT_EQ(Runs(), 1u) << c.what;
    EXPECT_FALSE(AnythingTold()) << c.what;
    ResetProblems();
  }
}

// The record of a commit is written before its changed text is flushed; where that flush then
// fails, the exchange is never made, and the record ends as one not made, with nothing of it
// left in the run's folder.
TEST_F(JournalFolder, ARecordWhoseChangedTextCannotBeFlushedEndsAsNotMade) {
  test::WriteBytes("A.TXT", "old\n");
  StartJournal(RunSettings{});
  support::FilePlace original;
  ASSERT_EQ(support::PlaceOfPath("./A.TXT", original), 0);
  platform::FileInfo as_read;
  ASSERT_EQ(platform::StatPath("./A.TXT", as_read), 0);
  platform::HostFile changed;
  ASSERT_EQ(platform::CreateUnnamedFile(".", changed), 0);
  changed.Write("new\n");
  ASSERT_EQ(changed.Flush(), 0);
  int flushes = 0;
  std::shared_ptr<JournalNote> note =
      AnnounceCommit("./A.TXT", original, as_read, changed, TempFileName, 0, [&] {
        ++flushes;
        return EIO;
      });
  EXPECT_EQ(flushes, 1);
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->active);
  EndJournal();
  platform::SharedDir root;
  ASSERT_EQ(OpenJournalFolder(false, root), 0);
  std::vector<std::string> ids = StoredRunIds(root);
  ASSERT_EQ(ids.size(), 1u);
  const std::string run = state_ / ("zarn/" + ids[0]);
  const std::string log = test::ReadBytes(run + "/log");
  EXPECT_NE(log.find("\nfile 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("\nskip 1"), std::string::npos) << log;
  for (const auto& entry : std::filesystem::directory_iterator(run)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "log" || name == "summary") << name << " left in the run's folder";
  }
  EXPECT_EQ(test::ReadBytes("A.TXT"), "old\n");
}

}  // namespace
}  // namespace app
