#include "app/pipeline/commit_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/run/passed_over.h"
#include "app/told_problems.h"
#include "platform/display.h"
#include "platform/terminal_signals.h"
#include "platform/test_dir.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The pipeline with steps that only record what happened to commits named "0", "1", ...
class PipelineTest : public ::testing::Test {
 protected:
  void TearDown() override { platform::ClearInterruptRequest(); }

  static Commit Numbered(int number) {
    Commit commit;
    commit.path = std::to_string(number);
    commit.as_read.identity = {1, static_cast<std::uint64_t>(number)};
    return commit;
  }

  // Flushes that take longer the earlier the commit, so that they end in reverse order.
  CommitPipeline::Step SlowerForEarlier(int count) {
    return [this, count](Commit& commit) {
      int now = ++flushing_;
      int seen = most_flushing_.load();
      while (now > seen && !most_flushing_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5 * (count - std::stoi(commit.path))));
      --flushing_;
      return CommitOutcome{};
    };
  }

  CommitPipeline::Step RecordTurn() {
    return [this](Commit& commit) {
      // The exchanges come from the run itself, one at a time.
      EXPECT_EQ(std::this_thread::get_id(), test_thread_);
      std::lock_guard lock(mutex_);
      turns_.push_back(commit.path);
      return commit.path == "2" ? CommitOutcome{CommitStep::kSwap, 0, {}} : CommitOutcome{};
    };
  }

  CommitPipeline::Finished RecordFinished() {
    return [this](Commit& commit, const CommitOutcome& outcome) {
      EXPECT_EQ(std::this_thread::get_id(), test_thread_);
      finished_.push_back(commit.path + (outcome.step == CommitStep::kReplaced  ? " replaced"
                                         : outcome.step == CommitStep::kDropped ? " dropped"
                                                                                : " failed"));
    };
  }

  std::thread::id test_thread_ = std::this_thread::get_id();
  std::atomic<int> flushing_ = 0;
  std::atomic<int> most_flushing_ = 0;
  std::mutex mutex_;
  std::vector<std::string> turns_;
  std::vector<std::string> finished_;
};

TEST_F(PipelineTest, FlushesTogetherAndTakesTurnsInTheOrderHandedOver) {
  constexpr int kCount = 6;
  {
    CommitPipeline pipeline(4, SlowerForEarlier(kCount), RecordTurn(), RecordFinished());
    for (int i = 0; i < kCount; ++i) pipeline.Queue(Numbered(i));
    pipeline.Drain();
    EXPECT_EQ(finished_.size(), static_cast<std::size_t>(kCount));
  }
  EXPECT_GT(most_flushing_.load(), 1);
  EXPECT_EQ(turns_, (std::vector<std::string>{"0", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(finished_, (std::vector<std::string>{"0 replaced", "1 replaced", "2 failed",
                                                 "3 replaced", "4 replaced", "5 replaced"}));
}

TEST_F(PipelineTest, AFailedFlushSkipsOnlyItsOwnTurn) {
  auto flush = [](Commit& commit) {
    return commit.path == "1" ? CommitOutcome{CommitStep::kFlush, EIO, {}} : CommitOutcome{};
  };
  CommitPipeline pipeline(2, flush, RecordTurn(), RecordFinished());
  for (int i = 0; i < 4; ++i) pipeline.Queue(Numbered(i));
  pipeline.Drain();
  EXPECT_EQ(turns_, (std::vector<std::string>{"0", "2", "3"}));
  EXPECT_EQ(finished_,
            (std::vector<std::string>{"0 replaced", "1 failed", "2 failed", "3 replaced"}));
}

TEST_F(PipelineTest, WhatFollowsATurnRunsOnceTheTurnHasPassedOn) {
  std::condition_variable turned;
  std::atomic<bool> next_turn_seen = false;
  auto in_turn = [&](Commit& commit) {
    RecordTurn()(commit);
    turned.notify_all();
    return CommitOutcome{};
  };
  auto let_go = [&](Commit& commit, std::uint64_t, std::uint64_t) {
    if (commit.path != "0") return;
    std::unique_lock lock(mutex_);
    next_turn_seen = turned.wait_for(lock, 2s, [&] { return turns_.size() == 2; });
  };
  {
    CommitPipeline pipeline(
        2, [](Commit&) { return CommitOutcome{}; }, in_turn, RecordFinished(), let_go);
    pipeline.Queue(Numbered(0));
    pipeline.Queue(Numbered(1));
    pipeline.Drain();
  }  // every former text is closed by the pipeline's end
  EXPECT_TRUE(next_turn_seen.load());
  EXPECT_EQ(finished_, (std::vector<std::string>{"0 replaced", "1 replaced"}));
}

// Flushes held until the test lets them go.
class HeldFlushes {
 public:
  CommitPipeline::Step Step() {
    return [this](Commit&) {
      std::unique_lock lock(mutex_);
      ++held_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      return CommitOutcome{};
    };
  }
  void WaitUntilHeld(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ >= count; });
  }
  int held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;
  bool released_ = false;
};

// Whether the thread sleeps in the host, waiting for something: read from its state in /proc.
bool Sleeps(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command's name, which is in parentheses.
  std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && name_end + 2 < line.size() && line[name_end + 2] == 'S';
}

TEST_F(PipelineTest, NoMoreThanItsSlotsArePendingAtOnce) {
  HeldFlushes flushes;
  CommitPipeline pipeline(3, flushes.Step(), RecordTurn(), RecordFinished());
  for (int i = 0; i < 3; ++i) pipeline.Queue(Numbered(i));
  flushes.WaitUntilHeld(3);
  EXPECT_TRUE(pipeline.PendingFor({1, 0}));
  EXPECT_FALSE(pipeline.PendingFor({1, 3}));
  // The fourth commit must wait for a slot: the flushes are released only once this thread sleeps
  // with it not yet handed over.
  const pid_t queueing = gettid();
  std::atomic<bool> fourth_queued = false;
  std::thread watcher([&] {
    while (!fourth_queued.load() && !Sleeps(queueing)) std::this_thread::yield();
    EXPECT_FALSE(fourth_queued.load());
    EXPECT_EQ(flushes.held(), 3);
    flushes.Release();
  });
  pipeline.Queue(Numbered(3));
  fourth_queued = true;
  // It took the first commit's turn to make room.
  EXPECT_TRUE(!turns_.empty() && turns_.front() == "0");
  watcher.join();
  pipeline.Drain();
  EXPECT_FALSE(pipeline.PendingFor({1, 0}));
  EXPECT_EQ(turns_.size(), 4u);
  EXPECT_EQ(finished_.size(), 4u);
}

TEST_F(PipelineTest, AnInterruptDropsEveryCommitWhoseTurnHasNotCome) {
  HeldFlushes flushes;
  CommitPipeline pipeline(4, flushes.Step(), RecordTurn(), RecordFinished());
  for (int i = 0; i < 4; ++i) pipeline.Queue(Numbered(i));
  flushes.WaitUntilHeld(4);
  platform::SetInterruptPending(true);
  flushes.Release();
  pipeline.Queue(Numbered(4));
  pipeline.Drain();
  EXPECT_TRUE(turns_.empty());
  EXPECT_EQ(finished_, (std::vector<std::string>{"0 dropped", "1 dropped", "2 dropped", "3 dropped",
                                                 "4 dropped"}));
}

// The run's pipeline on real files in a scratch directory, which is the current directory.
class CommitsTest : public test::InScratchDir {
 protected:
  void SetUp() override {
    test::InScratchDir::SetUp();
    ResetProblems();
    StartCommits(tally);
  }
  void TearDown() override {
    StopCommits();
    platform::ClearInterruptRequest();
    ResetProblems();
    test::InScratchDir::TearDown();
  }

  RunTally tally;

  // Hands over new_text for the file name as the run would, with what it was read as; false
  // when the host cannot make an O_TMPFILE file here.
  static bool Hand(const std::string& name, const std::string& new_text,
                   const platform::FileInfo* as_read = nullptr) {
    Commit commit;
    if (!CreateCommitTemporary(commit.temp, *platform::CurrentDirectory())) return false;
    commit.temp.Write(new_text);
    EXPECT_EQ(commit.temp.Flush(), 0);
    commit.path = ".\\" + name;
    commit.host_path = "./" + name;
    commit.original = {platform::CurrentDirectory(), name};
    if (as_read != nullptr) {
      commit.as_read = *as_read;
    } else {
      EXPECT_EQ(platform::StatPath(commit.host_path, commit.as_read), 0);
    }
    EXPECT_EQ(platform::CopyOwnerAndMode(commit.as_read, commit.temp), 0);
    QueueCommit(std::move(commit));
    return true;
  }

  static std::string Told() { return test::ToldProblems(); }
};

TEST_F(CommitsTest, ReplacesEachOriginalAndLeavesNoTemporaryFile) {
  for (int i = 0; i < 20; ++i) test::WriteBytes("f" + std::to_string(i), "old");
  ASSERT_EQ(chmod("f3", 0640), 0);
  for (int i = 0; i < 20; ++i) {
    if (!Hand("f" + std::to_string(i), "new " + std::to_string(i))) GTEST_SKIP() << "no O_TMPFILE";
  }
  DrainCommits();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(test::ReadBytes("f" + std::to_string(i)), "new " + std::to_string(i));
  }
  EXPECT_EQ(test::StatOf("f3").st_mode & 07777, 0640u);
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  EXPECT_EQ(Told(), "");
}

TEST_F(CommitsTest, WhatCommitsCouldNotDoIsNotedInTheOrderTheyWereHandedOver) {
  for (const char* name : {"a", "b", "c", "d", "e"}) test::WriteBytes(name, "old");
  platform::FileInfo b_as_read;
  ASSERT_EQ(platform::StatPath("b", b_as_read), 0);
  b_as_read.size = 1;  // as if another program had written it since
  if (!Hand("a", "new a")) GTEST_SKIP() << "no O_TMPFILE";
  ASSERT_TRUE(Hand("b", "new b", &b_as_read));
  ASSERT_TRUE(Hand("c", "new c"));
  platform::FileInfo d_as_read;
  ASSERT_EQ(platform::StatPath("d", d_as_read), 0);
  ASSERT_EQ(unlink("d"), 0);
  ASSERT_TRUE(Hand("d", "new d", &d_as_read));
  ASSERT_TRUE(Hand("e", "new e"));
  DrainCommits();
  EXPECT_EQ(test::ReadBytes("a"), "new a");
  EXPECT_EQ(test::ReadBytes("b"), "old");
  EXPECT_EQ(test::ReadBytes("c"), "new c");
  EXPECT_FALSE(test::Exists("d"));
  EXPECT_EQ(test::ReadBytes("e"), "new e");
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  EXPECT_EQ(Told(),
            "zarn: 2 files left unchanged:\n"
            "  ./b: it changed while Zarn was working on it, so it was left as it is\n"
            "  ./d: it was removed or renamed while Zarn was working on it, so it was not "
            "replaced\n");
}

// The run notes a later file without waiting for the commits before it: their notes, made in
// their turns after it, are told first all the same.
TEST_F(CommitsTest, ACommitsNoteComesBeforeThoseOfLaterFilesTheRunMadeFirst) {
  for (const char* name : {"a", "b"}) test::WriteBytes(name, "old");
  platform::FileInfo b_as_read;
  ASSERT_EQ(platform::StatPath("b", b_as_read), 0);
  b_as_read.size = 1;  // as if another program had written it since
  SetNoteSequence(WalkNoteSequence(0));
  if (!Hand("a", "new a")) GTEST_SKIP() << "no O_TMPFILE";
  SetNoteSequence(WalkNoteSequence(1));
  ASSERT_TRUE(Hand("b", "new b", &b_as_read));
  SetNoteSequence(WalkNoteSequence(2));
  NotePassedOver("./c", "could not be read: Permission denied");
  SetNoteSequence(WalkNoteSequence(3));
  NoteLeftAsDesigned("./d", "a binary file (it holds a NUL byte), so it was left as it is");
  DrainCommits();
  EXPECT_EQ(NoteSequence(), WalkNoteSequence(3));
  EXPECT_EQ(test::ReadBytes("a"), "new a");
  EXPECT_EQ(test::ReadBytes("b"), "old");
  EXPECT_EQ(Told(),
            "zarn: 1 file left as designed:\n"
            "  ./d: a binary file (it holds a NUL byte), so it was left as it is\n"
            "zarn: 2 files left unchanged:\n"
            "  ./b: it changed while Zarn was working on it, so it was left as it is\n"
            "  ./c: could not be read: Permission denied\n");
}

TEST_F(CommitsTest, AnInterruptKeepsTheOriginalsOfCommitsNotYetDone) {
  test::WriteBytes("a", "old");
  platform::SetInterruptPending(true);
  if (!Hand("a", "new")) GTEST_SKIP() << "no O_TMPFILE";
  DrainCommits();
  EXPECT_EQ(test::ReadBytes("a"), "old");
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  EXPECT_EQ(Told(), "");
}

TEST_F(CommitsTest, WhatStandsAtTheTemporaryNameGivesWayAsItWouldToTheNamedFile) {
  ASSERT_EQ(mkdir("keep", 0755), 0);
  test::WriteBytes("keep/target", "precious");
  test::WriteBytes("a", "old a");
  test::WriteBytes("b", "old b");
  test::WriteBytes("c", "old c");
  // Left by an earlier run: cleared when the first changed file comes.
  test::WriteBytes("ZARN.$$$", "left over");
  if (!Hand("a", "new a")) GTEST_SKIP() << "no O_TMPFILE";
  DrainCommits();
  // Planted while the run goes on: a link gives way, its target untouched.
  ASSERT_EQ(symlink("keep/target", "ZARN.$$$"), 0);
  ASSERT_TRUE(Hand("b", "new b"));
  DrainCommits();
  EXPECT_EQ(test::ReadBytes("a"), "new a");
  EXPECT_EQ(test::ReadBytes("b"), "new b");
  EXPECT_EQ(test::ReadBytes("keep/target"), "precious");
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  // A directory does not: the file is left, and the user told why.
  ASSERT_EQ(mkdir("ZARN.$$$", 0755), 0);
  ASSERT_TRUE(Hand("c", "new c"));
  DrainCommits();
  EXPECT_EQ(test::ReadBytes("c"), "old c");
  EXPECT_EQ(Told(),
            "zarn: the temporary file ZARN.$$$ could not be created: Is a directory\n"
            "zarn: 1 file left unchanged:\n"
            "  ./c: there was no temporary file to write the changes to\n");
}

TEST_F(CommitsTest, ADirectoryAtTheTemporaryNameFromTheStartLeavesTheNamedWay) {
  ASSERT_EQ(mkdir("ZARN.$$$", 0755), 0);
  platform::HostFile temp;
  EXPECT_FALSE(CreateCommitTemporary(temp, *platform::CurrentDirectory()));
  EXPECT_FALSE(temp.is_open());
}

// The O_TMPFILE file for a changed text is made in its original's directory, so that the new
// files of a run come from where their directories take their files; it is named and exchanged
// through the current directory as any other.
TEST_F(CommitsTest, MakesTheTemporaryFileBesideItsOriginal) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  test::WriteBytes("sub/f", "old");
  platform::SharedDir sub;
  ASSERT_EQ(platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(), "sub", sub), 0);
  Commit commit;
  ASSERT_TRUE(CreateCommitTemporary(commit.temp, *sub));
  char where[4096] = {};
  ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(commit.temp.fd())).c_str(), where,
                     sizeof where - 1),
            0);
  EXPECT_EQ(std::string(where).rfind(dir_.path() + "/sub/#", 0), 0u) << where;
  commit.temp.Write("new");
  ASSERT_EQ(commit.temp.Flush(), 0);
  commit.path = ".\\SUB\\F";
  commit.host_path = "./sub/f";
  commit.original = {sub, "f"};
  ASSERT_EQ(platform::StatPath(commit.host_path, commit.as_read), 0);
  ASSERT_EQ(platform::CopyOwnerAndMode(commit.as_read, commit.temp), 0);
  QueueCommit(std::move(commit));
  DrainCommits();
  EXPECT_EQ(test::ReadBytes("sub/f"), "new");
  EXPECT_EQ(Told(), "");
  EXPECT_FALSE(test::Exists("ZARN.$$$"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("sub"),
                          std::filesystem::directory_iterator()),
            1);
}

// The commits' names as the walk meets them: an entry name in a directory it opened.
bool PassOverName(const char* directory, const char* name) {
  platform::SharedDir handle;
  if (platform::OpenDirectoryAt(platform::CurrentDirectory()->fd(), directory, handle) != 0) {
    ADD_FAILURE() << directory;
    return false;
  }
  return PassOverCommitsName(*handle, name);
}

TEST_F(CommitsTest, NamesTheCommitsUseArePassedOverHereAndWhenGone) {
  test::WriteBytes("a", "old");
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(mkdir("empty", 0755), 0);
  test::WriteBytes("ZARN.$$$", "here");
  EXPECT_FALSE(PassOverName(".", "ZARN.$$$"));  // nothing was handed over yet
  if (!Hand("a", "new")) GTEST_SKIP() << "no O_TMPFILE";
  test::WriteBytes("sub/ZARN.$$$", "a file of the user's");
  test::WriteBytes("sub/!000QMV!.$$$", "a file of the user's");
  test::WriteBytes("!000QMV!.$$$", "left over");
  struct Case {
    const char* directory;
    const char* name;
    bool passed_over;
  } cases[] = {
      {".", "ZARN.$$$", true},    {"sub/..", "ZARN.$$$", true},   {".", "!000QMV!.$$$", true},
      {"sub", "ZARN.$$$", false}, {"sub", "!000QMV!.$$$", false}, {"empty", "!000QMV!.$$$", true},
      {".", "a", false},          {".", "ZARN.RPT", false},       {".", "zarn.$$$", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PassOverName(c.directory, c.name), c.passed_over) << c.directory << " " << c.name;
  EXPECT_EQ(test::ReadBytes("a"), "new");  // the commit was waited for
  StopCommits();
  EXPECT_FALSE(PassOverName(".", "ZARN.$$$"));
}

}  // namespace
}  // namespace app
