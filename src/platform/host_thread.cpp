#include "platform/host_thread.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

namespace platform {
namespace {

// Enough for the deepest work a helper thread does (a directory's listing buffer, a scan);
// the run thread keeps the host's default.
constexpr std::size_t kStackSize = 1 << 20;

void* RunBody(void* argument) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

}  // namespace

HostThread::HostThread(HostThread&& other) noexcept
    : id_(other.id_), started_(std::exchange(other.started_, false)) {}

HostThread& HostThread::operator=(HostThread&& other) noexcept {
  if (this != &other) {
    Join();
    id_ = other.id_;
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

HostThread::~HostThread() { Join(); }

bool HostThread::Start(std::function<void()> body, const char* name) {
  Join();
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setstacksize(&attributes, kStackSize);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, RunBody, owned.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) return false;
  owned.release();  // the thread owns it now
  pthread_setname_np(thread, name);
  id_ = static_cast<unsigned long>(thread);
  started_ = true;
  return true;
}

void HostThread::Join() {
  if (!started_) return;
  pthread_join(static_cast<pthread_t>(id_), nullptr);
  started_ = false;
}

unsigned StartThreads(std::vector<HostThread>& threads, unsigned count,
                      const std::function<void()>& body, const char* name) {
  threads.resize(count);
  unsigned started = 0;
  for (auto& thread : threads) {
    if (!thread.Start(body, name)) break;
    ++started;
  }
  threads.resize(started);
  return started;
}

BriefLock::BriefLock() {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ADAPTIVE_NP);
  pthread_mutex_init(&mutex_, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

BriefLock::~BriefLock() { pthread_mutex_destroy(&mutex_); }

void ShareMemoryPools() {
  // The host's allocator reserves 64 MB of address space for each pool it adds for a thread:
  // only a limit on address space asks for few. Otherwise a pool for every thread, since memory
  // given back to a pool another thread shares waits on its lock.
  struct rlimit limit {};
  bool limited = getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
  constexpr int kFewPools = 4;
  constexpr int kManyPools = 64;
  mallopt(M_ARENA_MAX, limited ? kFewPools : kManyPools);
}

void ReserveDescriptors() {
  // More than the pool, the walk and the commits hold at once.
  constexpr unsigned kReserved = 2048;
  const int highest =
      static_cast<int>(std::min(kReserved, DescriptorLimit() + DescriptorsHeldAtStart())) - 1;
  int any = open("/", O_PATH | O_CLOEXEC);
  if (any < 0) return;
  int high = fcntl(any, F_DUPFD_CLOEXEC, highest);
  if (high >= 0) close(high);
  close(any);
}

unsigned UsableCpus() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

}  // namespace platform

namespace platform {
namespace {

struct Descriptors {
  unsigned limit = 0;  // the soft limit, raised
  unsigned held = 0;   // open below it from before the run, besides the standard streams
};

// A shell or a parent may leave descriptors open for the program it starts; they take room
// under the limit all the same.
unsigned HeldBelow(unsigned limit) {
  unsigned held = 0;
  if (DIR* listing = opendir("/proc/self/fd")) {
    const int own = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      if (end == entry->d_name || *end != '\0') continue;
      if (fd > 2 && fd != own && fd < static_cast<long>(limit)) ++held;
    }
    closedir(listing);
    return held;
  }
  constexpr unsigned kMostAsked = 1u << 16;
  for (unsigned fd = 3; fd < std::min(limit, kMostAsked); ++fd)
    if (fcntl(static_cast<int>(fd), F_GETFD) >= 0) ++held;
  return held;
}

// Once, before the run opens anything of its own.
const Descriptors& DescriptorsAtStart() {
  static const Descriptors descriptors = [] {
    Descriptors found;
    struct rlimit limits;
    if (getrlimit(RLIMIT_NOFILE, &limits) != 0) {
      found.limit = 1024u;
    } else {
      if (limits.rlim_cur < limits.rlim_max) {
        struct rlimit raised = limits;
        raised.rlim_cur = limits.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limits = raised;
      }
      constexpr rlim_t kMost = 1u << 20;
      found.limit = static_cast<unsigned>(
          limits.rlim_cur == RLIM_INFINITY || limits.rlim_cur > kMost ? kMost : limits.rlim_cur);
    }
    found.held = std::min(HeldBelow(found.limit), found.limit);
    return found;
  }();
  return descriptors;
}

}  // namespace

unsigned DescriptorLimit() { return DescriptorsAtStart().limit - DescriptorsAtStart().held; }

unsigned DescriptorsHeldAtStart() { return DescriptorsAtStart().held; }

}  // namespace platform
