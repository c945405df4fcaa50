#include "platform/background_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/host_file.h"

namespace platform {
namespace {

// The forked process shares the state of threads that no longer run in it (locks held, memory
// being handed out), so what it does is made of system calls alone: no allocation, no stream.

constexpr int kDeepest = 16;  // deeper than any folder the journal makes
constexpr int kBestEffortClass = 2;
constexpr int kLowestLevel = 7;
constexpr int kClassShift = 13;

void RemoveEntries(int fd, int depth) {
  alignas(dirent64) char listing[8192];
  for (;;) {
    ssize_t got = getdents64(fd, listing, sizeof listing);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      if (unlinkat(fd, name, 0) == 0 || errno != EISDIR || depth >= kDeepest) continue;
      int below = openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (below < 0) continue;
      RemoveEntries(below, depth + 1);
      close(below);
      unlinkat(fd, name, AT_REMOVEDIR);
    }
  }
}

void CloseRange(unsigned first, unsigned last) {
  if (syscall(SYS_close_range, first, last, 0) == 0 || errno != ENOSYS) return;
  // An older kernel: one by one, up to the limit.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) limit.rlim_cur = 1024;
  const auto end = static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, 1 << 16));
  for (unsigned fd = first; fd <= last && fd < end; ++fd) close(static_cast<int>(fd));
}

// Every descriptor but those the removal needs goes, the terminal's too, so that nothing waits
// on this process for an end of file.
void CloseAllBut(const int* kept, std::size_t count) {
  unsigned from = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto fd = static_cast<unsigned>(kept[i]);
    if (fd > from) CloseRange(from, fd - 1);
    from = fd + 1;
  }
  CloseRange(from, ~0U);
}

// The run's own handlers would restore a terminal or finish a journal that are not this
// process's: a signal does here what it does to any process.
void DefaultSignals() {
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int number = 1; number < NSIG; ++number) sigaction(number, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void Finish(const int* let_go, std::size_t let_go_count, const int* fds,
                         const char* const* names, std::size_t count, const int* kept,
                         std::size_t kept_count) {
  DefaultSignals();
  CloseAllBut(kept, kept_count);
  if (chdir("/") != 0) {
    // Holding no current directory only spares a file system from staying busy.
  }
  // Named for whoever looks at the processes running.
  prctl(PR_SET_NAME, "zarn-cleanup");
  // The lowest priority that still gets its turn: the host may hold locks of the file system
  // while it frees blocks, and a process kept waiting for the disk would keep others waiting.
  syscall(SYS_ioprio_set, 1 /* a process */, 0, kBestEffortClass << kClassShift | kLowestLevel);
  setpriority(PRIO_PROCESS, 0, 10);
  for (std::size_t i = 0; i < let_go_count; ++i) close(let_go[i]);
  for (std::size_t i = 0; i < count; ++i) {
    int folder = openat(fds[i], names[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) continue;
    RemoveEntries(folder, 0);
    close(folder);
    unlinkat(fds[i], names[i], AT_REMOVEDIR);
  }
  _exit(0);
}

// Everything the process reads is made ready before the fork.
bool FinishInBackground(const std::vector<int>& let_go,
                        const std::vector<FolderToRemove>& folders) {
  std::vector<int> fds;
  std::vector<const char*> names;
  for (const FolderToRemove& folder : folders) {
    fds.push_back(folder.dir_fd);
    names.push_back(folder.name.c_str());
  }
  std::vector<int> kept = fds;
  kept.insert(kept.end(), let_go.begin(), let_go.end());
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());

  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    // A process of its own session, and its parent gone at once: no terminal's signal reaches
    // it, and it is nobody's child to wait for.
    setsid();
    pid_t worker = fork();
    if (worker != 0) _exit(worker < 0 ? 1 : 0);
    Finish(let_go.data(), let_go.size(), fds.data(), names.data(), fds.size(), kept.data(),
           kept.size());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool RemoveInBackground(const std::vector<FolderToRemove>& folders) {
  return folders.empty() || FinishInBackground({}, folders);
}

bool LetGoInBackground(HostFile& file) {
  if (!file.is_open() || !FinishInBackground({file.fd()}, {})) return false;
  (void)file.Close();
  return true;
}

}  // namespace platform
