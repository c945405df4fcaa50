#include "app/pipeline/commit_queue.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "app/journal/journal.h"
#include "app/pipeline/put_in_place.h"
#include "app/pipeline/temporary_stock.h"
#include "app/run/passed_over.h"
#include "app/run/run_settings.h"
#include "platform/background_removal.h"
#include "platform/display.h"
#include "platform/dos_path.h"
#include "platform/host_thread.h"
#include "platform/journal_host.h"
#include "support/program_end.h"

namespace app {
namespace {

// A flush waits on the disk, not on a core, and the file system folds flushes made together:
// enough of them at once that the run seldom waits for one. Each pending commit holds an open
// file.
constexpr unsigned kMostPending = 64;
// Flush threads: a flush waits on the disk, and more at once seldom go faster.
constexpr unsigned kFlushThreads = 16;
// Descriptors kept for the walk, the run's own files and the pool: the commits take a
// share of what the process may hold, three a commit (its text, then its former text, and one
// to spare for its directory's handle).
constexpr unsigned kKeptForTheRest = 24;
// A former text at least this large is closed in a process of its own.
constexpr std::uint64_t kLargeFormerText = 16 << 20;
// O_TMPFILE files made ahead for the changed texts, taken from the commits' share of the
// descriptors, and the threads that make them: a few at once keep ahead of the run on the
// dense case of bench/run, where each takes the file system up to half a millisecond.
constexpr unsigned kMostStocked = 16;
constexpr unsigned kStockThreads = 4;

unsigned MostPending() {
  unsigned limit = platform::DescriptorLimit();
  unsigned share = limit > kKeptForTheRest ? (limit - kKeptForTheRest) / 4 / 3 : 0;
  return std::clamp(share, 1u, kMostPending);
}

enum class Unnamed : std::uint8_t { kUntested, kWorks, kUnavailable };

struct CommitRun {
  bool started = false;
  Unnamed unnamed = Unnamed::kUntested;
  std::string temp_host;  // the temporary file's name on the host
  platform::FileIdentity current_directory;
  std::unique_ptr<CommitPipeline> pipeline;
  RunTally* tally = nullptr;              // the run's, from StartCommits to StopCommits
  std::unique_ptr<TemporaryStock> stock;  // from the second temporary file on
  // Directories known on the disk as they were after so many turns, for the flush threads.
  std::mutex synced_mutex;
  std::vector<std::pair<platform::FileIdentity, std::uint64_t>> synced;
};

CommitRun commits;
bool exit_routine_installed = false;
support::ExitRoutine previous_exit_routine = nullptr;

void CommitsExit() {
  support::SetExitRoutine(previous_exit_routine);
  exit_routine_installed = false;
  StopCommits();
}

// Whether the current directory takes an O_TMPFILE file that can then be named, tried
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
// turn that exchanges the names: written before the changed text is flushed, so that the records
// of the commits flushed meanwhile go on the disk with one flush of the journal.
CommitOutcome FlushToDisk(Commit& commit, const std::string& temp_host) {
  int flushed = 0;
  commit.journal =
      AnnounceCommit(commit.host_path, commit.original, commit.as_read, commit.temp, temp_host,
                     commit.checksum, [&] { return flushed = commit.temp.Sync(); });
  if (flushed != 0) return {CommitStep::kFlush, flushed, {}};
  return {};
}

// On the run thread, in the commit's turn: the temporary file named, closed, and put in its
// original's place. The temporary file's name is free again afterwards: it held the original's
// former text, or the changed text that did not take its place.
CommitOutcome TakeTurn(RunTally& tally, Commit& commit, const std::string& temp_host) {
  // Named in the journal's folder already, where the journal took it.
  const bool held_in_run =
      commit.journal != nullptr && commit.journal->active && commit.journal->held_in_run;
  support::FilePlace held = held_in_run
                                ? commit.journal->held
                                : support::FilePlace{platform::CurrentDirectory(), temp_host};
  if (!held_in_run) {
    if (int error = platform::LinkUnnamedFile(commit.temp, temp_host); error != 0)
      return {CommitStep::kName, error, {}};
  }
  if (int error = commit.temp.Close(); error != 0) {
    platform::DeleteAt(held.directory->fd(), held.name);
    return {CommitStep::kClose, error, {}};
  }
  bool old_text_taken = false;
  support::SwapResult result =
      PutInPlace(tally, commit.host_path, commit.original, held, commit.as_read, commit.checksum,
                 commit.journal, old_text_taken);
  // Only an exchange that could not be undone may have left someone else's text there.
  if (!old_text_taken && result.failure != support::SwapFailure::kUndoFailed) {
    (void)platform::OpenToHold(temp_host, commit.former);
    platform::DeletePath(temp_host);
  }
  if (!result.swapped) return {CommitStep::kSwap, 0, result};
  return {};
}

// On a flush thread, before a commit's former text is closed: the exchange that took it
// out of the original's place is on the disk, by a flush of the original's directory, unless
// one begun after that exchange (after turn turns) already put it there. turns_now: the turns
// taken before this flush begins, which it puts on the disk.
void SyncDirectoryOf(const support::FilePlace& original, std::uint64_t turn,
                     std::uint64_t turns_now) {
  const platform::FileIdentity& directory = original.directory->identity();
  {
    std::lock_guard lock(commits.synced_mutex);
    for (const auto& [synced, after] : commits.synced)
      if (synced == directory && after >= turn) return;
  }
  std::uint64_t covered = turns_now;
  (void)platform::SyncFolder(original.directory->fd());
  std::lock_guard lock(commits.synced_mutex);
  for (auto& [synced, after] : commits.synced) {
    if (synced == directory) {
      after = std::max(after, covered);
      return;
    }
  }
  commits.synced.emplace_back(directory, covered);
}

}  // namespace

CommitPipeline::CommitPipeline(unsigned slots, Step flush, Step in_turn, Finished finished,
                               LetGo let_go)
    : slots_(std::max(slots, 1u)),
      flush_(std::move(flush)),
      in_turn_(std::move(in_turn)),
      finished_(std::move(finished)),
      let_go_(std::move(let_go)) {
  // A fixed number, started here by the run: where none can start (a limit on threads or
  // memory), Queue does every step itself.
  platform::StartThreads(
      threads_, std::min(slots_, kFlushThreads), [this] { FlushAndLetGo(); }, "zarn-flush");
}

CommitPipeline::~CommitPipeline() {
  Drain();
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (auto& thread : threads_) thread.Join();
}

CommitOutcome CommitPipeline::Turn(Commit& commit, const CommitOutcome& flushed) {
  CommitOutcome outcome = flushed;
  if (platform::InterruptRequested()) {
    outcome = {CommitStep::kDropped, 0, {}};
  } else if (outcome.step == CommitStep::kReplaced) {
    outcome = in_turn_(commit);
  }
  turns_taken_.fetch_add(1, std::memory_order_release);
  finished_(commit, outcome);
  return outcome;
}

void CommitPipeline::Queue(Commit commit) {
  if (threads_.empty()) {
    CommitOutcome flushed{CommitStep::kDropped, 0, {}};
    if (!platform::InterruptRequested()) flushed = flush_(commit);
    Turn(commit, flushed);
    if (let_go_) let_go_(commit, turns_taken(), turns_taken());
    return;
  }
  std::unique_lock lock(mutex_);
  TakeTurns(lock, false);
  while (entries_.size() >= slots_) {
    front_awaited_ = true;
    flushed_.wait(lock, [&] { return entries_.front().flushed; });
    front_awaited_ = false;
    TakeTurns(lock, false);
  }
  pending_.push_back(commit.as_read.identity);
  entries_.push_back(Entry{std::move(commit), {}, false});
  lock.unlock();
  work_.notify_one();
}

void CommitPipeline::Drain() {
  std::unique_lock lock(mutex_);
  TakeTurns(lock, true);
}

bool CommitPipeline::PendingFor(const platform::FileIdentity& original) const {
  return std::find(pending_.begin(), pending_.end(), original) != pending_.end();
}

void CommitPipeline::TakeTurns(std::unique_lock<platform::BriefLock>& lock, bool wait) {
  while (!entries_.empty()) {
    if (!entries_.front().flushed) {
      if (!wait) return;
      front_awaited_ = true;
      flushed_.wait(lock, [&] { return entries_.front().flushed; });
      front_awaited_ = false;
    }
    Entry entry = std::move(entries_.front());
    entries_.pop_front();
    pending_.pop_front();
    ++base_;
    lock.unlock();
    Turn(entry.commit, entry.outcome);
    std::uint64_t turn = turns_taken();
    lock.lock();
    if (let_go_) {
      to_let_go_.push_back({std::move(entry.commit), turn});
      work_.notify_one();
    }
  }
}

void CommitPipeline::FlushAndLetGo() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] {
      return stopping_ || !to_let_go_.empty() || next_claim_ < base_ + entries_.size();
    });
    // A flush first: the run may be waiting for it.
    if (next_claim_ < base_ + entries_.size()) {
      // Entries stay where they are until flushed: a deque keeps its elements in place.
      Entry& entry = entries_[next_claim_ - base_];
      ++next_claim_;
      lock.unlock();
      CommitOutcome outcome;
      if (!platform::InterruptRequested()) outcome = flush_(entry.commit);
      lock.lock();
      entry.outcome = outcome;
      entry.flushed = true;
      if (front_awaited_ && entries_.front().flushed) flushed_.notify_one();
    } else if (!to_let_go_.empty()) {
      Passed passed = std::move(to_let_go_.front());
      to_let_go_.pop_front();
      lock.unlock();
      let_go_(passed.commit, passed.turn, turns_taken());
      lock.lock();
    } else {
      return;
    }
  }
}

void StartCommits(RunTally& tally) {
  StopCommits();
  commits.started = true;
  commits.tally = &tally;
  if (!exit_routine_installed) {
    previous_exit_routine = support::InstallExitRoutine(CommitsExit);
    exit_routine_installed = true;
  }
}

namespace {

// Made by the run thread itself: beside the original, where only that directory's files take
// their inodes from the same block group, else in the current directory.
bool MakeCommitTemporaryNow(platform::HostFile& temp, const platform::DirHandle& beside) {
  std::uint64_t here = 0;
  std::uint64_t there = 0;
  // Only where it can be named in the current directory: a link cannot cross mounts.
  if (platform::CurrentDirectory()->MountId(here) == 0 && beside.MountId(there) == 0 &&
      here == there && platform::CreateUnnamedFileAt(beside.fd(), temp) == 0)
    return true;
  return platform::CreateUnnamedFile(".", temp) == 0;
}

}  // namespace

bool CreateCommitTemporary(platform::HostFile& temp, const platform::DirHandle& beside) {
  if (!commits.started || !UnnamedFilesWork()) return false;
  if (commits.stock != nullptr && commits.stock->Take(temp)) return true;
  const bool made = MakeCommitTemporaryNow(temp, beside);
  if (commits.stock == nullptr) {
    // Started once the first is made, so that its threads never take the last inodes from it.
    // On one CPU a thread that makes them only takes the run's turn.
    const unsigned cpus = platform::UsableCpus();
    const unsigned threads = cpus > 1 ? std::min(kStockThreads, cpus / 2) : 0;
    commits.stock =
        std::make_unique<TemporaryStock>(std::min(kMostStocked, MostPending() / 4), threads);
    return made;
  }
  // Refused (out of inodes, a quota): one the threads made meanwhile serves.
  return made || commits.stock->Take(temp);
}

void QueueCommit(Commit commit) {
  if (commits.pipeline == nullptr) {
    commits.pipeline = std::make_unique<CommitPipeline>(
        MostPending(),
        [temp_host = commits.temp_host](Commit& flushed) {
          NotesOfSequence notes(flushed.note_sequence);
          return FlushToDisk(flushed, temp_host);
        },
        [temp_host = commits.temp_host, tally = commits.tally](Commit& turn) {
          NotesOfSequence notes(turn.note_sequence);
          return TakeTurn(*tally, turn, temp_host);
        },
        [](Commit& done, const CommitOutcome& outcome) {
          NotesOfSequence notes(done.note_sequence);
          NoteCommitOutcome(done.host_path, outcome);
        },
        [](Commit& passed, std::uint64_t turn, std::uint64_t turns_now) {
          if (passed.former.is_open()) SyncDirectoryOf(passed.original, turn, turns_now);
          // The host frees a large text's blocks as it is closed, and the run's end would
          // wait for that.
          if (passed.as_read.size < kLargeFormerText || !platform::LetGoInBackground(passed.former))
            passed.former.Close();
          passed.temp.Close();
        });
  }
  commit.note_sequence = NoteSequence();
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
  commits.stock.reset();
  commits.synced.clear();
  commits.started = false;
  commits.tally = nullptr;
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
    case CommitStep::kDropped:
    case CommitStep::kSwap:  // told by PutInPlace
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
  }
}

}  // namespace app
