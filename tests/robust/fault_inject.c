/* A fault injector for the robustness tests, preloaded into the zarn binary (LD_PRELOAD). It
 * wraps a few C library calls and, as its environment asks, makes them fail, runs a command
 * just before one, or holds the process still after one so that a test can kill it exactly
 * there. Without its variables it changes nothing.
 *
 *   ZARN_FAULT_WRITE=NAME:AFTER:ERRNO  writes to a regular file whose last path component is
 *                                      NAME ("*": any regular file) fail with ERRNO once AFTER
 *                                      bytes have gone to such files
 *   ZARN_FAULT_FSYNC=ERRNO             fsync and fdatasync fail
 *   ZARN_FAULT_CLOSE=NAME:ERRNO        close of a regular file named NAME closes it, then fails
 *   ZARN_FAULT_EXCHANGE=ERRNO          renameat2 with RENAME_EXCHANGE fails, doing nothing
 *   ZARN_FAULT_NOREPLACE=ERRNO         renameat2 with RENAME_NOREPLACE fails, doing nothing
 *   ZARN_FAULT_LINK=ERRNO              link and linkat fail, doing nothing
 *   ZARN_FAULT_BEFORE_LINK=COMMAND     runs COMMAND through the shell before every link and
 *                                      linkat
 *   ZARN_FAULT_SETXATTR=ERRNO          fsetxattr fails, doing nothing
 *   ZARN_FAULT_HOLD_WRITE=NAME:AFTER:FILE once AFTER bytes have been written to regular files
 *                                      named NAME, creates FILE and waits there for a signal
 *                                      that ends the process
 *   ZARN_FAULT_PAUSE_WRITE=NAME:AFTER:FILE once AFTER bytes have been written to regular files
 *                                      named NAME, creates FILE and waits there, once, until
 *                                      FILE is removed; then goes on
 *   ZARN_FAULT_RENAME=N:ERRNO          the Nth renaming call (renameat2, renameat, rename;
 *                                      every call counted from 1, failed ones too) fails,
 *                                      doing nothing
 *   ZARN_FAULT_BEFORE_EXCHANGE=COMMAND runs COMMAND through the shell before every exchange
 *   ZARN_FAULT_HOLD_AFTER_RENAME=N:FILE after the Nth renaming call has been made, creates FILE
 *                                      and waits there for a signal that ends the process
 *   ZARN_FAULT_HOLD_BEFORE_RENAME=N:FILE the same right before the Nth renaming call
 *
 * ERRNO is a name (ENOSPC, EIO, EXDEV, EINVAL, ...) or a number. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

static int ErrnoNamed(const char* text) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG},
                {"EXDEV", EXDEV},   {"EINVAL", EINVAL}, {"ENOSYS", ENOSYS}, {"EPERM", EPERM},
                {"EACCES", EACCES}, {"EROFS", EROFS},   {"EBUSY", EBUSY},   {"ENOENT", ENOENT}};
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    if (strcmp(kNames[i].name, text) == 0) return kNames[i].value;
  }
  int value = atoi(text);
  return value > 0 ? value : EIO;
}

static void* Real(const char* name) { return dlsym(RTLD_NEXT, name); }

/* True when fd is a regular file whose last path component is name (or name is "*"). A file
 * made without a name (O_TMPFILE) is Zarn's temporary file: its descriptor shows as
 * "DIR/#INODE (deleted)" in /proc, also once a name is given to it, and counts as ZARN.$$$,
 * or as ZARN.RPT where it is the file of that name. */
static int FdNamed(int fd, const char* name) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  if (strcmp(name, "*") == 0) return 1;
  char link[64], path[PATH_MAX + 1];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t length = readlink(link, path, PATH_MAX);
  if (length <= 0) return 0;
  path[length] = '\0';
  const char* base = strrchr(path, '/');
  base = base != NULL ? base + 1 : path;
  static const char kDeleted[] = " (deleted)";
  size_t base_length = strlen(base);
  if (base[0] == '#' && base_length > sizeof kDeleted - 1 &&
      strcmp(base + base_length - (sizeof kDeleted - 1), kDeleted) == 0) {
    /* The report is made that way too, and bears its name in the current directory. */
    struct stat report;
    const int is_report =
        stat("ZARN.RPT", &report) == 0 && report.st_dev == st.st_dev && report.st_ino == st.st_ino;
    base = is_report ? "ZARN.RPT" : "ZARN.$$$";
  }
  return strcmp(base, name) == 0;
}

/* NAME:AFTER:ERRNO; false when the variable is not set. */
static int WriteFault(char* name, size_t size, unsigned long long* after, int* error) {
  const char* setting = getenv("ZARN_FAULT_WRITE");
  if (setting == NULL) return 0;
  const char* first = strchr(setting, ':');
  const char* second = first != NULL ? strchr(first + 1, ':') : NULL;
  if (second == NULL || (size_t)(first - setting) >= size) return 0;
  memcpy(name, setting, (size_t)(first - setting));
  name[first - setting] = '\0';
  *after = strtoull(first + 1, NULL, 10);
  *error = ErrnoNamed(second + 1);
  return 1;
}

static unsigned long long written_to_named = 0;

/* How many of count bytes may go to fd before the fault; -1 when the write must fail at once. */
static ssize_t Allowed(int fd, size_t count, int* error) {
  char name[256];
  unsigned long long after;
  if (!WriteFault(name, sizeof name, &after, error) || !FdNamed(fd, name)) return (ssize_t)count;
  if (written_to_named >= after) return -1;
  unsigned long long room = after - written_to_named;
  size_t allowed = room < count ? (size_t)room : count;
  written_to_named += allowed;
  return (ssize_t)allowed;
}

/* A setting NAME:BYTES:SIGNAL_FILE: true, with SIGNAL_FILE made, once the writes of count bytes
   to the file named NAME have come to BYTES (counted in written). */
static int ReachedAfterWrite(const char* variable, unsigned long long* written, int fd,
                             ssize_t count, const char** signal_file) {
  const char* setting = getenv(variable);
  if (setting == NULL || count <= 0) return 0;
  const char* first = strchr(setting, ':');
  const char* second = first != NULL ? strchr(first + 1, ':') : NULL;
  char name[256];
  if (second == NULL || (size_t)(first - setting) >= sizeof name) return 0;
  memcpy(name, setting, (size_t)(first - setting));
  name[first - setting] = '\0';
  if (!FdNamed(fd, name)) return 0;
  *written += (unsigned long long)count;
  if (*written < strtoull(first + 1, NULL, 10)) return 0;
  *signal_file = second + 1;
  int made = open(*signal_file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (made >= 0) close(made);
  return 1;
}

static unsigned long long written_before_hold = 0;

/* After a write of count bytes to fd: holds still there when ZARN_FAULT_HOLD_WRITE asks to. */
static void MaybeHoldAfterWrite(int fd, ssize_t count) {
  const char* signal_file;
  if (!ReachedAfterWrite("ZARN_FAULT_HOLD_WRITE", &written_before_hold, fd, count, &signal_file))
    return;
  for (;;) pause();
}

static unsigned long long written_before_pause = 0;
static int paused = 0;

/* After a write of count bytes to fd: pauses there once when ZARN_FAULT_PAUSE_WRITE asks to,
   until the signal file is removed. */
static void MaybePauseAfterWrite(int fd, ssize_t count) {
  const char* signal_file;
  if (paused ||
      !ReachedAfterWrite("ZARN_FAULT_PAUSE_WRITE", &written_before_pause, fd, count, &signal_file))
    return;
  paused = 1;
  struct stat st;
  while (stat(signal_file, &st) == 0) usleep(10000);
}

ssize_t write(int fd, const void* buffer, size_t count) {
  static ssize_t (*real)(int, const void*, size_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t))Real("write");
  int error = 0;
  ssize_t allowed = Allowed(fd, count, &error);
  if (allowed < 0) {
    errno = error;
    return -1;
  }
  ssize_t result = real(fd, buffer, (size_t)allowed);
  MaybeHoldAfterWrite(fd, result);
  MaybePauseAfterWrite(fd, result);
  return result;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off_t))Real("pwrite");
  int error = 0;
  ssize_t allowed = Allowed(fd, count, &error);
  if (allowed < 0) {
    errno = error;
    return -1;
  }
  return real(fd, buffer, (size_t)allowed, offset);
}

static int SyncFault(void) {
  const char* setting = getenv("ZARN_FAULT_FSYNC");
  return setting != NULL ? ErrnoNamed(setting) : 0;
}

int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))Real("fsync");
  int error = SyncFault();
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))Real("fdatasync");
  int error = SyncFault();
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(fd);
}

int close(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))Real("close");
  const char* setting = getenv("ZARN_FAULT_CLOSE");
  const char* colon = setting != NULL ? strchr(setting, ':') : NULL;
  int fail = 0;
  if (colon != NULL && (size_t)(colon - setting) < 256) {
    char name[256];
    memcpy(name, setting, (size_t)(colon - setting));
    name[colon - setting] = '\0';
    fail = FdNamed(fd, name) ? ErrnoNamed(colon + 1) : 0;
  }
  int result = real(fd);
  if (result == 0 && fail != 0) {
    errno = fail;
    return -1;
  }
  return result;
}

static int renames_made = 0;

/* Before or after a renaming call: hold still here when the variable asks to. */
static void MaybeHold(const char* variable) {
  const char* setting = getenv(variable);
  const char* colon = setting != NULL ? strchr(setting, ':') : NULL;
  if (colon == NULL || atoi(setting) != renames_made) return;
  int fd = open(colon + 1, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  for (;;) pause();
}

/* The error a renaming call with these renameat2 flags must fail with, 0 for none. */
static int RenameFault(unsigned int flags) {
  int number = ++renames_made;
  const char* setting = getenv("ZARN_FAULT_RENAME");
  const char* colon = setting != NULL ? strchr(setting, ':') : NULL;
  if (colon != NULL && atoi(setting) == number) return ErrnoNamed(colon + 1);
  setting = NULL;
  if (flags & RENAME_EXCHANGE) setting = getenv("ZARN_FAULT_EXCHANGE");
  if (flags & RENAME_NOREPLACE) setting = getenv("ZARN_FAULT_NOREPLACE");
  return setting != NULL ? ErrnoNamed(setting) : 0;
}

/* Makes the call unless it must fail, then holds when asked to; errno as the call left it. */
static int Renaming(unsigned int flags, int (*call)(const void*), const void* arguments) {
  if (flags & RENAME_EXCHANGE) {
    const char* command = getenv("ZARN_FAULT_BEFORE_EXCHANGE");
    if (command != NULL && system(command) != 0) {
      fprintf(stderr, "fault_inject: '%s' failed\n", command);
    }
  }
  int error = RenameFault(flags);
  MaybeHold("ZARN_FAULT_HOLD_BEFORE_RENAME");
  int result = -1;
  if (error == 0) {
    result = call(arguments);
    error = result == 0 ? 0 : errno;
  }
  MaybeHold("ZARN_FAULT_HOLD_AFTER_RENAME");
  errno = error;
  return result;
}

struct RenameArguments {
  int old_dir;
  const char* old_path;
  int new_dir;
  const char* new_path;
  unsigned int flags;
};

static int CallRenameat2(const void* raw) {
  static int (*real)(int, const char*, int, const char*, unsigned int);
  if (real == NULL) {
    real = (int (*)(int, const char*, int, const char*, unsigned int))Real("renameat2");
  }
  const struct RenameArguments* a = raw;
  return real(a->old_dir, a->old_path, a->new_dir, a->new_path, a->flags);
}

static int CallRenameat(const void* raw) {
  static int (*real)(int, const char*, int, const char*);
  if (real == NULL) real = (int (*)(int, const char*, int, const char*))Real("renameat");
  const struct RenameArguments* a = raw;
  return real(a->old_dir, a->old_path, a->new_dir, a->new_path);
}

static int CallRename(const void* raw) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))Real("rename");
  const struct RenameArguments* a = raw;
  return real(a->old_path, a->new_path);
}

int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path,
              unsigned int flags) {
  struct RenameArguments a = {old_dir, old_path, new_dir, new_path, flags};
  return Renaming(flags, CallRenameat2, &a);
}

int renameat(int old_dir, const char* old_path, int new_dir, const char* new_path) {
  struct RenameArguments a = {old_dir, old_path, new_dir, new_path, 0};
  return Renaming(0, CallRenameat, &a);
}

int rename(const char* old_path, const char* new_path) {
  struct RenameArguments a = {AT_FDCWD, old_path, AT_FDCWD, new_path, 0};
  return Renaming(0, CallRename, &a);
}

static int LinkFault(void) {
  const char* command = getenv("ZARN_FAULT_BEFORE_LINK");
  if (command != NULL && system(command) != 0) {
    fprintf(stderr, "fault_inject: '%s' failed\n", command);
  }
  const char* setting = getenv("ZARN_FAULT_LINK");
  return setting != NULL ? ErrnoNamed(setting) : 0;
}

int link(const char* old_path, const char* new_path) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))Real("link");
  int error = LinkFault();
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(old_path, new_path);
}

int linkat(int old_dir, const char* old_path, int new_dir, const char* new_path, int flags) {
  static int (*real)(int, const char*, int, const char*, int);
  if (real == NULL) real = (int (*)(int, const char*, int, const char*, int))Real("linkat");
  int error = LinkFault();
  if (error != 0) {
    errno = error;
    return -1;
  }
  return real(old_dir, old_path, new_dir, new_path, flags);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  static int (*real)(int, const char*, const void*, size_t, int);
  if (real == NULL) real = (int (*)(int, const char*, const void*, size_t, int))Real("fsetxattr");
  const char* setting = getenv("ZARN_FAULT_SETXATTR");
  if (setting != NULL) {
    errno = ErrnoNamed(setting);
    return -1;
  }
  return real(fd, name, value, size, flags);
}
