// Threads the run starts for work it could also do without them. Starting one may fail (a limit
// on processes or on memory): that is a value, and the caller goes on with fewer. Each has a
// modest stack of its own, so that a limit on memory is met by the work, not by reserved stacks.
// The number of CPUs the process may run on comes from its affinity, not the machine's count,
// and the descriptors it may hold from its limit.
#pragma once

#include <pthread.h>

#include <functional>
#include <vector>

namespace platform {

// A lock held only for moments: a thread that finds it taken spins a little before it sleeps,
// since here a sleep and a wake-up cost more than the wait. Lockable as the standard library
// asks (for std::unique_lock and std::condition_variable_any).
class BriefLock {
 public:
  BriefLock();
  BriefLock(const BriefLock&) = delete;
  BriefLock& operator=(const BriefLock&) = delete;
  ~BriefLock();

  void lock() { pthread_mutex_lock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }
  void unlock() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};

class HostThread {
 public:
  HostThread() = default;
  HostThread(const HostThread&) = delete;
  HostThread& operator=(const HostThread&) = delete;
  HostThread(HostThread&& other) noexcept;
  HostThread& operator=(HostThread&& other) noexcept;
  // Joins a thread still running.
  ~HostThread();

  // Runs body on a new thread named name (at most 15 characters); false when none could start,
  // and body is then not run.
  bool Start(std::function<void()> body, const char* name);
  bool joinable() const { return started_; }
  void Join();

 private:
  unsigned long id_ = 0;
  bool started_ = false;
};

// Starts up to count threads running body into threads, which then holds those that started:
// where fewer could start than were asked for, fewer do the work. Their number.
unsigned StartThreads(std::vector<HostThread>& threads, unsigned count,
                      const std::function<void()>& body, const char* name);

// Once, before any thread starts: a pool of memory for every thread, or a few that the threads
// share where a limit on address space must be met by the work.
void ShareMemoryPools();

// Once, before any thread starts: the process's table of open files made as large as the run
// may need it. The host grows it as more files are open at once, and once threads share it,
// each growth waits until every CPU has passed a quiet point, which takes milliseconds.
void ReserveDescriptors();

// The CPUs the process may run on (at least 1).
unsigned UsableCpus();

// How many descriptors the run may have open: the soft limit, first raised as far as the hard
// limit allows, since every directory being walked holds one, less those open from before the
// run besides the standard streams.
unsigned DescriptorLimit();

// How many descriptors besides the standard streams were open before the run.
unsigned DescriptorsHeldAtStart();

}  // namespace platform
