// How the pool works on this machine: how far ahead of the run it goes, how many threads it
// starts, what its looks may keep for the run, and when a thread with nothing to do waits awake
// instead of sleeping. Every figure is here, each with the benchmark that set it or the bound it
// keeps; bench/README.md ("Figures behind the pool's constants") keeps their history.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "app/pipeline/file_look.h"

namespace app {

// How far ahead the pool may go, in items of the walk.
enum class PoolReach : std::uint8_t {
  kFar,   // an automatic run: nothing waits on the user
  kNear,  // an interactive run: what is seen ahead must not be long stale by its turn
};

// Each figure names the benchmark that set it, or says it is a bound that no benchmark moves;
// "no figures kept" marks one set before the measurements were written down, which bench/run's
// real tree would move.

// How far ahead of the run the walk may go, in items: enough to keep every worker busy, and
// little memory, since a look keeps only what it found (and the few files it keeps open).
// bench/run, real tree, all CPUs; no figures kept.
constexpr std::size_t kFarWindow = 4096;
// An interactive run's window: a file is looked at again when what was found is stale. A bound.
constexpr std::size_t kNearWindow = 64;
constexpr unsigned kMostWorkers = 16;  // a bound
// Threads that list directories ahead of the walk, one for every four CPUs: a tree of small
// directories is walked faster than one thread could list it. bench/run, real tree, 8 CPUs.
constexpr unsigned kCpusALister = 4;
constexpr unsigned kMostListers = 4;  // a bound
// A file up to this size is read once: found to hold an occurrence, it is changed from the
// buffer. bench/run, tree (files of 1 KB to 200 KB); no figures kept.
constexpr std::size_t kWorkerBuffer = 256 * 1024;
// Items the walk hands over at once: one lock and at most one wake-up for them all. bench/run,
// real tree; no figures kept.
constexpr std::size_t kBatch = 64;
// Files a worker takes at once: a few more than would give every worker its share, so that a
// worker woken serves many files. The run waiting for a look is woken for a stretch of the least
// of them done at the window's front. bench/scaling, real tree with no occurrence, 2 CPUs.
constexpr std::size_t kLeastClaimed = 8;
constexpr std::size_t kMostClaimed = 64;
constexpr std::size_t kMostTaken = 512;  // items the run takes at once; no figures kept
// Below this many descriptors, the run looks at every file itself: what the pool holds at once
// (its workers' files and io_urings, the directories it waits on, the files it keeps for the
// run) must leave room for the commits, the walk and the run's own files under any limit. A
// bound, checked by tests/robust/descriptor_limit_test.sh.
constexpr unsigned kLeastDescriptors = 256;
// The share of the descriptor limit that the directories the pool keeps open may take, and the
// share the looks may keep for the run: an eighth each. Bounds, checked as kLeastDescriptors.
constexpr unsigned kDescriptorShare = 8;
// Directories the walk has left and the run has not: each costs a descriptor while its files
// wait in the window. Enough for a full window of small directories (a real tree of 10,000
// directories has some five files in each). bench/run, real tree, 15 CPUs.
constexpr std::size_t kMostOpenDirectories = 1024;
// Waking a sleeping thread costs more here than the look at many files: a worker with nothing
// to do stays awake for a moment first, and so does the run, which every file waits on.
// bench/scaling, real tree with no occurrence, 2 to 8 CPUs (for staying awake at all); the
// lengths: no figures kept.
constexpr auto kStayAwake = std::chrono::microseconds(200);
constexpr auto kRunStaysAwake = std::chrono::microseconds(100);
// Descriptors the looks keep for the run: the files with an occurrence, and the temporary files
// made for their changed texts. A bound.
constexpr int kMostKept = 1024;
// Changed texts made ahead are kept in memory: so much for them all, and for one. Bounds.
constexpr std::size_t kChangedTextRoom = 24 << 20;
constexpr std::size_t kMostChangedText = 1 << 20;
// Files at least this large on average, over the last few hundred looked at, are looked at by
// every worker. bench/run, tree (large files) against real tree (small ones); no figures kept.
constexpr std::uint64_t kLargeFile = 24 << 10;
constexpr std::uint64_t kFilesWeighed = 512;
// On a few CPUs, the walk, its listers and the run take little of them: a worker on every CPU
// keeps them all busy. On more, those keep CPUs of their own, since the workers wait on them.
// Where files are small, looking at one is mostly opening and closing it, and more workers than
// two thirds of the rest only wait longer on the host's lock of the table of open files, which
// every open and close takes. Where files are large, it is reading and searching their bytes,
// and the rest join in. bench/scaling, real tree, 2 CPUs.
constexpr unsigned kFewCpus = 4;
// From this many workers on, the wait on that lock costs a worker more than looking a file's
// name up twice, once for its state and once to read it through an io_uring
// (platform::QuickReader), which puts nothing in the table. bench/run, real tree, 15 CPUs, and
// bench/scaling, real tree with no occurrence, 8 CPUs: from 8 CPUs here.
constexpr unsigned kQuickReadWorkers = 7;

// What the pool is on a machine with cpus usable CPUs and a limit of descriptors.
struct PoolPolicy {
  std::size_t window = kFarWindow;  // items ahead of the run
  std::size_t most_open_directories = kMostOpenDirectories;
  int most_kept = kMostKept;    // descriptors the looks keep for the run
  unsigned steady_workers = 1;  // the workers that look at files of any size
  unsigned workers = 1;         // with those that look at large files only
  unsigned listers = 1;
  // Threads wait awake for a moment before they sleep. Also where they share the CPUs: a thread
  // awake yields its CPU while it waits, and the wake-ups it spares cost more. bench/scaling, real
  // tree with no occurrence, 2 and 4 CPUs.
  bool stay_awake = true;
  bool quick_reads = false;  // files without an occurrence are read without a descriptor
};

// False where the pool would not serve: a single CPU, or too few descriptors.
bool PoolServes(unsigned cpus, unsigned descriptors);
PoolPolicy PoolPolicyFor(PoolReach reach, unsigned cpus, unsigned descriptors);

// What the looks made ahead keep for the run, within the policy's bounds: descriptors (a file
// with an occurrence, a changed text's temporary file) and the changed texts' bytes. Counted by
// the workers as they look and by the run as it takes each look; read without a lock, so the
// bounds are kept within what the workers look at the same moment.
class LookHoldings {
 public:
  explicit LookHoldings(int most_kept) : most_kept_(most_kept) {}

  // What the next look may keep.
  LookRoom Room() const;
  void Add(const FileLook& look);
  void Remove(const FileLook& look);

 private:
  const int most_kept_;
  std::atomic<int> kept_ = 0;
  std::atomic<std::size_t> changed_bytes_ = 0;
};

// Whether the files met of late are large, over the last few hundred looked at, so that one
// large file among small ones wakes nobody; the workers beyond the steady ones wait here while
// they are small.
class LargeFiles {
 public:
  bool now() const { return large_.load(std::memory_order_relaxed); }
  // From the files a worker has just looked at.
  void Note(std::uint64_t bytes, std::size_t files);
  // Returns once the files are large, or once the gauge is opened for good.
  void Await();
  // The walk is over or the pool stops: nobody waits here any more.
  void Open();

 private:
  std::mutex mutex_;
  std::condition_variable wanted_;
  std::atomic<bool> large_ = false;
  bool open_ = false;  // under mutex_, as are the two below
  std::uint64_t recent_bytes_ = 0;
  std::uint64_t recent_files_ = 0;
};

}  // namespace app
