#include "platform/terminal_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

constexpr std::size_t kMaxSequence = 512;

struct Sequence {
  char bytes[kMaxSequence];
  std::size_t length = 0;
};

// Written by the program only while disarmed; read by the handlers only while armed.
Sequence leave_sequence;
Sequence enter_sequence;
Sequence style_reset_sequence;
termios saved_shell_mode;
termios saved_program_mode;

volatile std::sig_atomic_t armed = 0;
volatile std::sig_atomic_t stopped_while_armed = 0;
volatile std::sig_atomic_t style_changed = 0;
// Read by other threads too (the commit threads look at it before each exchange): a lock-free
// atomic, which a signal handler may set as well.
std::atomic<int> interrupt_pending = 0;
static_assert(std::atomic<int>::is_always_lock_free);
volatile std::sig_atomic_t ctrl_c_pending = 0;
volatile std::sig_atomic_t resize_pending = 0;
volatile std::sig_atomic_t resume_pending = 0;

int wake_read_end = -1;
int wake_write_end = -1;
bool installed = false;

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};
struct sigaction previous_fatal_actions[std::size(kFatalSignals)];

// Cancels an escape sequence that the program's output may have been cut off in.
constexpr char kCancel[] = "\x18";

void Copy(Sequence& to, std::string_view from) {
  to.length = std::min(from.size(), kMaxSequence);
  std::memcpy(to.bytes, from.data(), to.length);
}

void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void Wake() {
  if (wake_write_end < 0) return;
  char byte = 1;
  // A full pipe already wakes the reader.
  [[maybe_unused]] ssize_t ignored = write(wake_write_end, &byte, 1);
}

// Async-signal-safe.
void LeaveFullScreen() {
  if (!armed) return;
  armed = 0;
  WriteAll(kCancel, 1);
  WriteAll(leave_sequence.bytes, leave_sequence.length);
  if (style_changed) WriteAll(style_reset_sequence.bytes, style_reset_sequence.length);
  tcsetattr(STDOUT_FILENO, TCSANOW, &saved_shell_mode);
}

void SetAction(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

bool IsIgnored(int signal_number) {
  struct sigaction current {};
  sigaction(signal_number, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void OnInterrupt(int signal_number) {
  int saved_errno = errno;
  if (signal_number == SIGINT && ctrl_c_pending) {
    LeaveFullScreen();
    SetAction(SIGINT, SIG_DFL, 0);
    raise(SIGINT);  // delivered, with the default action, when this handler returns
  } else {
    if (signal_number == SIGINT) ctrl_c_pending = 1;
    interrupt_pending = 1;
    Wake();
  }
  errno = saved_errno;
}

void OnResize(int) {
  int saved_errno = errno;
  resize_pending = 1;
  Wake();
  errno = saved_errno;
}

// Back into the full-screen display after a stop (async-signal-safe).
void ReenterFullScreen() {
  if (!stopped_while_armed) return;
  stopped_while_armed = 0;
  tcsetattr(STDOUT_FILENO, TCSANOW, &saved_program_mode);
  WriteAll(enter_sequence.bytes, enter_sequence.length);
  armed = 1;
}

void OnContinue(int) {
  int saved_errno = errno;
  ReenterFullScreen();
  resume_pending = 1;
  Wake();
  errno = saved_errno;
}

void OnStop(int) {
  int saved_errno = errno;
  if (armed) {
    LeaveFullScreen();
    stopped_while_armed = 1;
  }
  SetAction(SIGTSTP, SIG_DFL, 0);
  sigset_t stop_only;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop_only, nullptr);
  raise(SIGTSTP);  // the program stops here; OnContinue runs before raise returns
  SetAction(SIGTSTP, OnStop, SA_RESTART);
  // An orphaned process group is not stopped, and no SIGCONT comes.
  ReenterFullScreen();
  resume_pending = 1;
  Wake();
  errno = saved_errno;
}

void OnFatal(int signal_number, siginfo_t* info, void*) {
  int saved_errno = errno;
  LeaveFullScreen();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (kFatalSignals[i] == signal_number) {
      sigaction(signal_number, &previous_fatal_actions[i], nullptr);
    }
  }
  // A fault raised by an instruction happens again when the handler returns, now for the
  // handler before; a signal that was sent is sent again.
  bool from_instruction =
      info != nullptr && info->si_code > 0 && signal_number != SIGABRT && signal_number != SIGQUIT;
  if (!from_instruction) raise(signal_number);
  errno = saved_errno;
}

// A stack overflow must still reach the fatal handler.
void EnsureAlternateStack() {
  stack_t current{};
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
}

}  // namespace

void InstallTerminalSignals() {
  if (installed) return;
  installed = true;
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read_end = ends[0];
    wake_write_end = ends[1];
  }
  EnsureAlternateStack();
  for (int signal_number : kInterruptSignals) {
    if (!IsIgnored(signal_number)) SetAction(signal_number, OnInterrupt, SA_RESTART);
  }
  SetAction(SIGXFSZ, SIG_IGN, 0);
  SetAction(SIGWINCH, OnResize, SA_RESTART);
  if (!IsIgnored(SIGTSTP)) SetAction(SIGTSTP, OnStop, SA_RESTART);
  SetAction(SIGCONT, OnContinue, SA_RESTART);
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    if (IsIgnored(kFatalSignals[i])) continue;
    struct sigaction action {};
    action.sa_sigaction = OnFatal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(kFatalSignals[i], &action, &previous_fatal_actions[i]);
  }
}

void LeaveFullScreenNow() { LeaveFullScreen(); }

bool InterruptPending() { return interrupt_pending != 0; }

void SetInterruptPending(bool pending) {
  interrupt_pending = pending ? 1 : 0;
  if (!pending) ctrl_c_pending = 0;
}

bool TakeResizeNotice() {
  if (!resize_pending) return false;
  resize_pending = 0;
  return true;
}

bool TakeResumeNotice() {
  if (!resume_pending) return false;
  resume_pending = 0;
  return true;
}

int WakeUpDescriptor() { return wake_read_end; }

void DrainWakeUps() {
  if (wake_read_end < 0) return;
  char bytes[64];
  while (read(wake_read_end, bytes, sizeof bytes) > 0) {
  }
}

void ArmTerminalRestore(const TerminalRestore& restore) {
  armed = 0;
  Copy(leave_sequence, restore.leave);
  Copy(enter_sequence, restore.enter);
  Copy(style_reset_sequence, restore.cursor_style_reset);
  saved_shell_mode = restore.shell_mode;
  saved_program_mode = restore.program_mode;
  style_changed = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  armed = 1;
}

void NoteCursorStyleChanged() { style_changed = 1; }

void DisarmTerminalRestore() {
  armed = 0;
  stopped_while_armed = 0;
}

}  // namespace platform
