// One run of the journal in a scratch folder, and the user's folder w beside it, set up by hand
// in whatever state a run, a kill or an undo may leave them: the texts of a file and the log
// that tells of it. The journal is the folder zarn in the scratch folder, as a state folder
// holds it.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/journal/journal_files.h"
#include "app/journal/journal_record.h"
#include "app/journal/journal_store.h"
#include "platform/dir_handle.h"
#include "platform/host_file.h"
#include "platform/test_dir.h"
#include "support/text_checksum.h"

namespace test {

// The user's state folder is path while it lives (XDG_STATE_HOME), then as it was.
class StateFolderAt {
 public:
  explicit StateFolderAt(const std::string& path) {
    const char* before = std::getenv("XDG_STATE_HOME");
    had_ = before != nullptr;
    if (had_) before_ = before;
    setenv("XDG_STATE_HOME", path.c_str(), 1);
  }
  StateFolderAt(const StateFolderAt&) = delete;
  StateFolderAt& operator=(const StateFolderAt&) = delete;
  ~StateFolderAt() {
    if (had_) {
      setenv("XDG_STATE_HOME", before_.c_str(), 1);
    } else {
      unsetenv("XDG_STATE_HOME");
    }
  }

 private:
  std::string before_;
  bool had_ = false;
};

class JournalRunFixture : public ::testing::Test {
 public:
  static constexpr const char* kOriginal = "the original text\n";
  static constexpr const char* kChanged = "the changed text, a little longer\n";

  void SetUp() override {
    ASSERT_TRUE(scratch_.ok());
    journal_ = scratch_ / "zarn";
    ASSERT_EQ(mkdir(journal_.c_str(), 0700), 0);
    ASSERT_EQ(platform::OpenDirectoryAt(AT_FDCWD, journal_, root_), 0);
    Fresh();
  }

  // An empty run folder and user's folder, for the next case; with far, the user's folder lies
  // on another file system than the journal (false where there is none to be had).
  bool Fresh(bool far = false) {
    std::error_code ignored;
    std::filesystem::remove_all(run_path_, ignored);
    std::filesystem::remove_all(folder_, ignored);
    std::filesystem::remove_all(scratch_ / "elsewhere", ignored);
    id_ = app::NewRunId(1000000000 + ++cases_, 1);
    run_path_ = journal_ + "/" + id_;
    folder_ = (far ? far_ : scratch_) / "w";
    if (far && !far_.ok()) return false;
    EXPECT_EQ(mkdir(run_path_.c_str(), 0700), 0);
    EXPECT_EQ(mkdir(folder_.c_str(), 0755), 0);
    EXPECT_EQ(mkdir((scratch_ / "elsewhere").c_str(), 0755), 0);
    return true;
  }

  std::string InRun(const std::string& name) const { return run_path_ + "/" + name; }
  std::string InFolder(const std::string& name) const { return folder_ + "/" + name; }

  static app::FileState StateOfPath(const std::string& path) {
    platform::FileInfo info;
    EXPECT_EQ(platform::StatPath(path, info, false), 0) << path;
    return app::StateOf(info);
  }

  static std::uint64_t ChecksumOf(const std::string& text) {
    support::TextChecksum sum;
    sum.Add(text);
    return sum.Value();
  }

  // The two names' files change places, as an exchange of names leaves them.
  static void Exchange(const std::string& a, const std::string& b) {
    const std::string between = a + ".between";
    ASSERT_EQ(std::rename(a.c_str(), between.c_str()), 0);
    ASSERT_EQ(std::rename(b.c_str(), a.c_str()), 0);
    ASSERT_EQ(std::rename(between.c_str(), b.c_str()), 0);
  }

  // The entry of w/f, numbered 1, whose original was at original and whose changed text is at
  // left, as the run records it before it touches the file.
  app::JournalEntry Entry(app::EntryKind kind, const std::string& original,
                          const std::string& left) const {
    app::JournalEntry entry;
    entry.number = 1;
    entry.kind = kind;
    entry.folder = folder_;
    entry.name = "f";
    entry.shown_path = InFolder("f");
    entry.original = StateOfPath(original);
    entry.mode = 0100644;
    entry.owner = static_cast<std::uint32_t>(geteuid());
    entry.group = static_cast<std::uint32_t>(getegid());
    entry.left = StateOfPath(left);
    entry.left_known = true;
    entry.checksum = ChecksumOf(ReadBytes(left));
    return entry;
  }

  static app::RunHeader Header() {
    return {1000000000, "/w", "original", "changed", "*.*", "", "A"};
  }

  // The run's log: its header, then records.
  void WriteLog(const std::string& records) const {
    const std::string log = InRun(app::kRunLogName);
    WriteBytes(log, app::HeaderRecord(Header()) + records);
    ASSERT_EQ(chmod(log.c_str(), 0600), 0);
  }

  ScratchDir scratch_;
  ScratchDir far_{"/dev/shm"};  // a tmpfs, where the host has one
  std::string journal_;
  platform::SharedDir root_;
  std::string id_;
  std::string run_path_;
  std::string folder_;
  int cases_ = 0;
};

}  // namespace test
