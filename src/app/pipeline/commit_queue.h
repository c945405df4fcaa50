// The commit pipeline of a run. Once a changed file's text is written and the user agreed, the
// run thread hands its temporary file (an O_TMPFILE file in the current directory) over and
// goes on with the next file, while flush threads put several temporary files on the disk at
// once. As each is flushed, the run thread itself, strictly one at a time and in the order they
// were handed over, gives it the temporary file's name "ZARN.$$$" and exchanges it with its
// original, which must still be as it was read, exactly as a replace without the pipeline does
// it; so what a commit could not do is noted in the order of the hand-over. The directory of
// the exchange reaches the disk before the old text is closed. An interrupt drops every
// commit whose turn has not come. A bounded number of commits is pending at once. Where the
// current directory cannot hold an O_TMPFILE file, the run replaces its files itself.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/journal/journal.h"
#include "app/run/run_tally.h"
#include "platform/dir_handle.h"
#include "platform/file_identity.h"
#include "platform/host_file.h"
#include "platform/host_thread.h"
#include "support/file_operations.h"

namespace app {

struct Commit {
  platform::HostFile temp;      // written and flushed from its buffer, with the original's owner
                                // and mode
  std::string path;             // the original as the run shows and reports it
  std::string host_path;        // and as the user's messages name it
  support::FilePlace original;  // where it is: its directory's handle and its name there
  platform::FileInfo as_read;   // what the original was when it was read
  // The original's former text once its last name is gone, held open until the turn has passed
  // on: freeing a file's blocks takes the file system a while.
  platform::HostFile former;
  std::uint64_t checksum = 0;            // of the changed text, for the journal
  std::shared_ptr<JournalNote> journal;  // its record there, written ahead of its turn
  // Where the notes of it belong in the walk (passed_over.h): the turn that handed it over.
  std::uint64_t note_sequence = 0;
};

// How a commit ended: the original replaced, the commit dropped by an interrupt, or the step at
// which it failed (with the host's error, and the swap's result for a failed swap).
enum class CommitStep : std::uint8_t { kReplaced, kDropped, kFlush, kName, kClose, kSwap };
struct CommitOutcome {
  CommitStep step = CommitStep::kReplaced;
  int error = 0;
  support::SwapResult swap;
};

// The functions of the run; every one is called by the run thread alone.

// Lets the run's changed files go through the pipeline, from now until StopCommits; each file
// replaced is counted in tally.
void StartCommits(RunTally& tally);
// An O_TMPFILE temporary file for the changed text of a file in the directory beside: one made
// ahead in the current directory where the run has more than one CPU and one is ready, else one
// made now in beside, where that lies on the current directory's mount (the commits name it
// there), else in the current directory. False when the pipeline is not running or cannot be
// used here (the file then goes the named way). Made beside its original, a new file takes its
// inode where that directory takes its files, as a file written anew there would: made in the
// current directory, every one comes from one block group, whose allocator passes over each
// inode freed there lately (ext4 without a journal: for a minute or more) before it hands one
// out. The first call tests that such a file can be made in the current directory and named,
// and clears the name of what an earlier run left there.
bool CreateCommitTemporary(platform::HostFile& temp, const platform::DirHandle& beside);
// Hands the commit over, its notes to carry the calling thread's note sequence number; waits
// while the most commits allowed are pending.
void QueueCommit(Commit commit);
// Waits for every pending commit and notes what each could not do, in order. Called before the
// run uses the temporary file's name itself, and wherever a file must wait for the changes
// before it; never for the order of the notes, which carry the sequence number of the turn that
// handed their commit over.
void DrainCommits();
// True when a pending commit's original is this file (it must not be read for a rewrite
// before the commit is done).
bool CommitPendingFor(const platform::FileIdentity& original);
// For a file met by the walk: a walk may meet the names the commits use for a moment (the
// temporary file's, and the scratch name where the host cannot exchange names) before they are
// gone again. For a file of such a name this waits for the pending commits, and then is true
// when the file is to be passed over without a word: it lies in the current directory, where
// the name is the run's own, or it is gone (as the walk passes over an entry gone by its turn).
bool PassOverCommitsName(const platform::DirHandle& directory, const std::string& name);
// Gives the temporary file the temporary file's name, for the run to use as its named
// temporary file (after DrainCommits); the host's error, 0 on success.
int NameCommitTemporary(const platform::HostFile& temp);
// Waits for every pending commit, notes what they could not do and ends the threads; the run
// replaces its files itself again. Also run on the exit chain, should the program end early.
void StopCommits();

// What a commit's original is told of when it was not replaced; nothing for kReplaced and
// kDropped, nor for kSwap, which PutInPlace told in the commit's turn.
void NoteCommitOutcome(const std::string& path, const CommitOutcome& outcome);
// The notes for a file whose changes had no temporary file to go to.
void NoteNoTemporaryFile(const std::string& path, int error);

// The pipeline itself, whatever its steps. A fixed number of threads flush the commits, several
// at once (a flush waits on the disk, and the file system folds flushes made together); the
// thread that calls Queue and Drain then takes each commit's turn itself, strictly in the order
// of Queue: in_turn once it is flushed, unless flush failed or an interrupt was requested
// (platform::InterruptRequested), which drops it; then finished. let_go (where given) runs on
// the flush threads once the turn has passed, since freeing a file's blocks takes the file
// system a while.
class CommitPipeline {
 public:
  using Step = std::function<CommitOutcome(Commit&)>;
  using Finished = std::function<void(Commit&, const CommitOutcome&)>;
  // With the number of turns taken up to this one's, and up to now.
  using LetGo = std::function<void(Commit&, std::uint64_t turn, std::uint64_t turns_now)>;

  // slots: the most commits pending at once, and the most flush threads.
  CommitPipeline(unsigned slots, Step flush, Step in_turn, Finished finished, LetGo let_go = {});
  CommitPipeline(const CommitPipeline&) = delete;
  CommitPipeline& operator=(const CommitPipeline&) = delete;
  // Drains, then ends the threads once every former text is closed.
  ~CommitPipeline();

  // Takes the turns due, then hands the commit over; waits while the most commits allowed are
  // pending.
  void Queue(Commit commit);
  // Takes every pending commit's turn, waiting for each flush.
  void Drain();
  // On the thread that calls Queue, like the two above: without the lock the flush threads
  // share.
  bool PendingFor(const platform::FileIdentity& original) const;
  // Turns taken so far (on any thread).
  std::uint64_t turns_taken() const { return turns_taken_.load(std::memory_order_acquire); }

 private:
  struct Entry {
    Commit commit;
    CommitOutcome outcome;
    bool flushed = false;
  };

  void FlushAndLetGo();
  // Takes the turn of every flushed commit at the front; with wait, of every commit. With the
  // lock held on entry and exit.
  void TakeTurns(std::unique_lock<platform::BriefLock>& lock, bool wait);
  CommitOutcome Turn(Commit& commit, const CommitOutcome& flushed);

  const unsigned slots_;
  const Step flush_;
  const Step in_turn_;
  const Finished finished_;
  const LetGo let_go_;
  platform::BriefLock mutex_;
  std::condition_variable_any work_;     // a flush or a former text to close, or the end
  std::condition_variable_any flushed_;  // the first pending commit is flushed
  std::deque<Entry> entries_;            // entries_[0] is commit number base_
  // The originals of the entries, in their order: only the queueing thread changes either.
  std::deque<platform::FileIdentity> pending_;
  std::uint64_t base_ = 0;
  std::uint64_t next_claim_ = 0;  // the first commit no thread has taken to flush
  struct Passed {
    Commit commit;
    std::uint64_t turn = 0;
  };
  std::deque<Passed> to_let_go_;
  bool stopping_ = false;
  bool front_awaited_ = false;
  std::atomic<std::uint64_t> turns_taken_ = 0;
  std::vector<platform::HostThread> threads_;  // none: Queue does every step itself
};

}  // namespace app
