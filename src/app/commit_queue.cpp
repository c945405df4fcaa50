#include "app/commit_queue.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/changed_by_run.h"
#include "app/journal.h"
#include "app/passed_over.h"
#include "app/run_settings.h"
#include "platform/display.h"
#include "platform/dos_path.h"
#include "platform/host_thread.h"
#include "support/program_end.h"

namespace app {
namespace {

// A flush waits on the disk, not on a core, and the file system folds flushes made together:
// enough of them at once that the run seldom waits for one. Each pending commit holds an open
// file.
constexpr unsigned kMostPending = 64;
// Descriptors kept for the walk, the run's own files and the read-ahead: the commits take a
// share of what the process may hold, three a commit at most (its text, its spare, its former
// text).
constexpr unsigned kKeptForTheRest = 24;

unsigned MostPending() {
  unsigned limit = platform::DescriptorLimit();
  unsigned share = limit > kKeptForTheRest ? (limit - kKeptForTheRest) / 2 / 3 : 0;
  return std::clamp(share, 1u, kMostPending);
}

enum class Unnamed : std::uint8_t { kUntested, kWorks, kUnavailable };

// Files without a name in the current directory, made ahead by the commit threads for the run
// thread to take: making one costs the file system a while (an inode, and an entry in the list
// of files to remove should the system stop), which the run thread need not wait for. As many
// are kept ready as the run has lately needed, up to the most: a run that changes a file or two
// should not wait for dozens made in vain.
class SpareFiles {
 public:
  explicit SpareFiles(std::size_t most) : most_(most) {}

  // On a commit thread: makes files until the most are ready.
  void Refill() {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (ready_.size() + making_ >= wanted_) return;
        ++making_;
      }
      platform::HostFile file;
      bool made = platform::CreateUnnamedFile(".", file) == 0;
      std::lock_guard lock(mutex_);
      --making_;
      if (!made) return;
      ready_.push_back(std::move(file));
    }
  }

  bool Take(platform::HostFile& file) {
    std::lock_guard lock(mutex_);
    if (ready_.empty()) {
      wanted_ = std::min(most_, wanted_ * 2);
      return false;
    }
    file = std::move(ready_.back());
    ready_.pop_back();
    return true;
  }

 private:
  const std::size_t most_;
  std::mutex mutex_;
  std::vector<platform::HostFile> ready_;
  std::size_t making_ = 0;
  std::size_t wanted_ = 1;
};

struct CommitRun {
  bool started = false;
  Unnamed unnamed = Unnamed::kUntested;
  std::string temp_host;  // the temporary file's name on the host
  platform::FileIdentity current_directory;
  // The spare files outlive the threads that make them.
  std::unique_ptr<SpareFiles> spares;
  std::unique_ptr<CommitPipeline> pipeline;
};

CommitRun commits;
bool exit_routine_installed = false;
support::ExitRoutine previous_exit_routine = nullptr;

void CommitsExit() {
  support::SetExitRoutine(previous_exit_routine);
  exit_routine_installed = false;
  StopCommits();
}

// Whether the current directory takes a file without a name that can then be named, tried
// once: where /proc is missing or the file system has no hard links, it cannot.
bool UnnamedFilesWork() {
  if (commits.unnamed != Unnamed::kUntested) return commits.unnamed == Unnamed::kWorks;
  commits.unnamed = Unnamed::kUnavailable;
  // The program's own name exactly as spelled: a case variant of it is a file of the user's.
  commits.temp_host = TempFileName;
  platform::FileInfo here;
  platform::HostFile probe;
  if (platform::StatPath(".", here) == 0 && platform::CreateUnnamedFile(".", probe) == 0 &&
      platform::LinkUnnamedFile(probe, commits.temp_host) == 0 &&
      platform::DeletePath(commits.temp_host) == 0) {
    commits.unnamed = Unnamed::kWorks;
    commits.current_directory = here.identity;
  }
  return commits.unnamed == Unnamed::kWorks;
}

// Also the commit's record in the journal goes on the disk here, several at once, ahead of the
// turn that exchanges the names.
CommitOutcome FlushToDisk(Commit& commit, const std::string& temp_host) {
  if (int error = commit.temp.Sync(); error != 0) return {CommitStep::kFlush, error, {}};
  commit.journal = AnnounceCommit(commit.host_path, commit.original, commit.as_read, commit.temp,
                                  temp_host, commit.checksum);
  return {};
}

// On a commit thread, in the commit's turn: the temporary file named, closed, and exchanged with
// its original. The temporary file's name is free again afterwards: it holds the original's
// former text, or the changed text that did not take its place.
CommitOutcome PutInPlace(Commit& commit, const std::string& temp_host) {
  if (int error = platform::LinkUnnamedFile(commit.temp, temp_host); error != 0) {
    return {CommitStep::kName, error, {}};
  }
  if (int error = commit.temp.Close(); error != 0) {
    platform::DeletePath(temp_host);
    return {CommitStep::kClose, error, {}};
  }
  bool old_text_taken = false;
  support::SwapResult result = SwapPlacesJournaled(
      commit.host_path, commit.original, {platform::CurrentDirectory(), temp_host}, &commit.as_read,
      support::ChangedText::kReady, commit.checksum, commit.journal, old_text_taken);
  // Only an exchange that could not be undone may have left someone else's text there.
  if (!old_text_taken && result.failure != support::SwapFailure::kUndoFailed) {
    (void)platform::OpenToHold(temp_host, commit.former);
    platform::DeletePath(temp_host);
  }
  if (!result.swapped) return {CommitStep::kSwap, 0, result};
  platform::FileInfo now;
  if (platform::StatAt(commit.original.directory->fd(), commit.original.name, now, false) == 0)
    NoteChangedByRun(now.identity);
  return {};
}

}  // namespace

CommitPipeline::CommitPipeline(unsigned slots, Step flush, Step in_turn, Finished finished,
                               AfterTurn after_turn)
    : slots_(std::max(slots, 1u)),
      flush_(std::move(flush)),
      in_turn_(std::move(in_turn)),
      finished_(std::move(finished)),
      after_turn_(std::move(after_turn)) {
  // Starting a thread costs a while; the turn thread starts the others, not the run thread.
  // Where it cannot start (a limit on threads or memory), the caller commits each file itself.
  synchronous_ = !turn_thread_.Start([this] { TakeTurns(); }, "zarn-commit");
}

CommitPipeline::~CommitPipeline() {
  Drain();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  flushed_in_turn_.notify_all();
  turn_thread_.Join();
}

void CommitPipeline::Queue(Commit commit) {
  if (synchronous_) {
    CommitOutcome outcome{CommitStep::kDropped, 0, {}};
    if (!platform::InterruptRequested()) {
      outcome = flush_(commit);
      if (outcome.step == CommitStep::kReplaced) outcome = in_turn_(commit);
    }
    if (after_turn_) after_turn_(commit);
    finished_(commit, outcome);
    return;
  }
  std::unique_lock lock(mutex_);
  TakeFinished(lock);
  while (entries_.size() >= slots_) {
    front_done_.wait(lock, [&] { return entries_.front().done; });
    TakeFinished(lock);
  }
  entries_.push_back(Entry{std::move(commit), {}, base_ + entries_.size()});
  bool started = StartFlushThreadIfNoneIdle();
  // Without flush threads the turn thread flushes, and waits for commits to come.
  bool turn_flushes = flushes_in_turn_;
  lock.unlock();
  if (turn_flushes) {
    flushed_in_turn_.notify_one();
  } else if (!started) {
    work_.notify_one();
  }
}

void CommitPipeline::Drain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    TakeFinished(lock);
    if (entries_.empty()) return;
    front_done_.wait(lock, [&] { return entries_.front().done; });
  }
}

bool CommitPipeline::PendingFor(const platform::FileIdentity& original) {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return !entry.done && entry.commit.as_read.identity == original;
  });
}

void CommitPipeline::TakeFinished(std::unique_lock<std::mutex>& lock) {
  while (!entries_.empty() && entries_.front().done) {
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    ++base_;
    lock.unlock();
    finished_(entry.commit, entry.outcome);
    lock.lock();
  }
}

void CommitPipeline::Flush() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_flushers_;
    work_.wait(lock, [&] {
      return stopping_ || !after_turn_due_.empty() || next_claim_ < base_ + entries_.size();
    });
    --idle_flushers_;
    if (!after_turn_due_.empty()) {
      // Entries stay where they are until they are done: a deque keeps its elements in place.
      Entry& entry = entries_[after_turn_due_.front() - base_];
      after_turn_due_.pop_front();
      if (next_claim_ < base_ + entries_.size()) StartFlushThreadIfNoneIdle();
      lock.unlock();
      after_turn_(entry.commit);
      lock.lock();
      MarkDone(entry);
    } else if (next_claim_ < base_ + entries_.size()) {
      Entry& entry = entries_[next_claim_ - base_];
      ++next_claim_;
      // A thread woken for this commit may have been counted idle when the next came.
      if (next_claim_ < base_ + entries_.size()) StartFlushThreadIfNoneIdle();
      lock.unlock();
      CommitOutcome outcome;
      if (!platform::InterruptRequested()) outcome = flush_(entry.commit);
      lock.lock();
      entry.outcome = outcome;
      entry.flushed = true;
      if (entry.number == turn_) flushed_in_turn_.notify_one();
    } else {
      return;
    }
  }
}

bool CommitPipeline::StartFlushThreadIfNoneIdle() {
  if (idle_flushers_ > 0 || flush_threads_ >= slots_) return false;
  ++flush_threads_;
  ++flush_threads_wanted_;
  flushed_in_turn_.notify_one();
  return true;
}

void CommitPipeline::TakeTurns() {
  // Flush threads are started as commits come that find none idle, so a run that changes a
  // file or two does not wait for dozens to start.
  std::vector<platform::HostThread> flush_threads(1);
  std::unique_lock lock(mutex_);
  // With no flush thread at all (none could start), this one does each commit's steps itself.
  if (!flush_threads.back().Start([this] { Flush(); }, "zarn-flush")) {
    flush_threads_ = slots_;  // none is asked for again
    flushes_in_turn_ = true;
  }
  for (;;) {
    flushed_in_turn_.wait(lock, [&] {
      if (flush_threads_wanted_ > 0) return true;
      bool waiting = turn_ < base_ + entries_.size();
      return waiting ? flushes_in_turn_ || entries_[turn_ - base_].flushed : stopping_;
    });
    if (flush_threads_wanted_ > 0) {
      --flush_threads_wanted_;
      lock.unlock();
      bool started = flush_threads.emplace_back().Start([this] { Flush(); }, "zarn-flush");
      lock.lock();
      // The commits are flushed by fewer threads: the most that could start. None is asked for
      // again.
      if (!started) flush_threads_ = slots_;
      continue;
    }
    if (turn_ >= base_ + entries_.size()) {
      lock.unlock();
      for (auto& thread : flush_threads) thread.Join();
      return;
    }
    Entry& entry = entries_[turn_ - base_];
    if (flushes_in_turn_) {
      ++next_claim_;
      lock.unlock();
      if (!platform::InterruptRequested()) entry.outcome = flush_(entry.commit);
      lock.lock();
      entry.flushed = true;
    }
    if (platform::InterruptRequested()) {
      entry.outcome = {CommitStep::kDropped, 0, {}};
    } else if (entry.outcome.step == CommitStep::kReplaced) {
      lock.unlock();
      CommitOutcome outcome = in_turn_(entry.commit);
      lock.lock();
      entry.outcome = outcome;
    }
    ++turn_;
    if (after_turn_ && flushes_in_turn_) {
      lock.unlock();
      after_turn_(entry.commit);
      lock.lock();
      MarkDone(entry);
    } else if (after_turn_) {
      after_turn_due_.push_back(entry.number);
      work_.notify_one();
    } else {
      MarkDone(entry);
    }
  }
}

void CommitPipeline::MarkDone(Entry& entry) {
  entry.done = true;
  if (entry.number == base_) front_done_.notify_one();
}

void StartCommits() {
  StopCommits();
  commits.started = true;
  if (!exit_routine_installed) {
    previous_exit_routine = support::InstallExitRoutine(CommitsExit);
    exit_routine_installed = true;
  }
}

bool CreateCommitTemporary(platform::HostFile& temp) {
  if (!commits.started || !UnnamedFilesWork()) return false;
  if (commits.spares != nullptr && commits.spares->Take(temp)) return true;
  return platform::CreateUnnamedFile(".", temp) == 0;
}

void QueueCommit(Commit commit) {
  if (commits.pipeline == nullptr) {
    commits.spares = std::make_unique<SpareFiles>(MostPending());
    commits.pipeline = std::make_unique<CommitPipeline>(
        MostPending(),
        [temp_host = commits.temp_host](Commit& flushed) {
          return FlushToDisk(flushed, temp_host);
        },
        [temp_host = commits.temp_host](Commit& turn) { return PutInPlace(turn, temp_host); },
        [](Commit& done, const CommitOutcome& outcome) {
          if (outcome.step == CommitStep::kReplaced) {
            done.report.Deliver(done.path);
          } else {
            done.report.Discard();
          }
          NoteCommitOutcome(done.host_path, outcome);
        },
        [spares = commits.spares.get()](Commit& passed) {
          passed.former.Close();
          passed.temp.Close();
          if (!platform::InterruptRequested()) spares->Refill();
        });
  }
  commits.pipeline->Queue(std::move(commit));
}

void DrainCommits() {
  if (commits.pipeline != nullptr) commits.pipeline->Drain();
}

bool CommitPendingFor(const platform::FileIdentity& original) {
  return commits.pipeline != nullptr && commits.pipeline->PendingFor(original);
}

bool PassOverCommitsName(const platform::DirHandle& directory, const std::string& name) {
  if (!commits.started || commits.unnamed != Unnamed::kWorks) return false;
  if (name != commits.temp_host && name != support::ScratchFileName) return false;
  DrainCommits();
  platform::FileInfo file;
  if (int error = platform::StatAt(directory.fd(), name, file, false); error != 0)
    return error == ENOENT;
  return directory.identity() == commits.current_directory;
}

int NameCommitTemporary(const platform::HostFile& temp) {
  return platform::LinkUnnamedFile(temp, commits.temp_host);
}

void StopCommits() {
  commits.pipeline.reset();
  commits.spares.reset();
  commits.started = false;
  commits.unnamed = Unnamed::kUntested;
}

void NoteNoTemporaryFile(const std::string& path, int error) {
  NoteRunProblem(std::string("the temporary file ") + TempFileName +
                 " could not be created: " + ErrorText(error));
  NotePassedOver(path, "there was no temporary file to write the changes to");
}

void NoteCommitOutcome(const std::string& path, const CommitOutcome& outcome) {
  switch (outcome.step) {
    case CommitStep::kReplaced:
      NoteFileChanged();
      return;
    case CommitStep::kDropped:
      return;
    case CommitStep::kFlush:
      // As when the exchange itself puts the changed text on the disk.
      NotePassedOver(path, support::SwapFailureText(
                               {false, support::SwapFailure::kChangedUnusable, outcome.error}));
      return;
    case CommitStep::kName:
      NoteNoTemporaryFile(path, outcome.error);
      return;
    case CommitStep::kClose:
      NotePassedOver(path, "the changed text could not be written: " + ErrorText(outcome.error));
      return;
    case CommitStep::kSwap:
      NotePassedOver(path, support::SwapFailureText(outcome.swap));
      return;
  }
}

}  // namespace app
