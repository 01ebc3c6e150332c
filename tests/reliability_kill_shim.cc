// Preloaded (LD_PRELOAD) into tarvick by the crash-safety test, never linked
// into a program. It counts the calls through which an import touches its
// listings, the disk and the filebase: sqlite3_step (S), opening a FILES.BBS
// in any case (L), statx (X), read (R), write and pwrite (W), fsync and
// fdatasync (F), each on files other than the standard streams. With
// TARVICK_KILL_AT=N it ends the process with SIGKILL just before the Nth
// call, so that a kill point is the same call in every run; with
// TARVICK_SIGNAL_AT=N and TARVICK_SIGNAL=number it sends that signal to the
// process instead, just before the Nth call, and the run goes on if the
// signal does not end it; with
// TARVICK_TRACE=path it writes the letters of all calls to that file when
// the process ends, so that the test can choose its kill points from a
// complete run. In fsys's archive worker (fsys --archive-worker, started
// by fsys diz to read each archive under its bounds) nothing is counted:
// the calls of the run are those of the process that writes the
// filebase. With TARVICK_STALL_OPEN=name and TARVICK_STALL_UNTIL=path, an
// open of a file called `name` (in any process, the worker included)
// first creates path + ".waiting" and then waits until `path` exists (at
// most a minute): an archive whose reading takes as long as the test
// wants.
// The shim defines open() itself; a fortified inline open() would clash.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

struct sqlite3_stmt;

namespace {

struct Counter {
  bool ready = false;
  long killAt = 0;
  long signalAt = 0;
  int signal = 0;
  // The import reads its listings and directories on threads of its own
  // beside the main thread's filebase calls: every call is counted once,
  // whichever thread makes it.
  std::atomic<long> calls{0};
  const char* tracePath = nullptr;
  bool fullDisk = false;
  bool worker = false;
  // The trace of a large import fits easily; a longer one is cut, and the
  // test then sees fewer calls than the run made.
  char trace[1 << 22] = {};
  std::atomic<std::size_t> traced{0};
};

Counter counter;

bool isArchiveWorker() {
  int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char line[4096];
  ssize_t n = ::syscall(SYS_read, fd, line, sizeof line - 1);
  ::close(fd);
  if (n <= 0) return false;
  line[n] = '\0';
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(line + at)) + 1)
    if (std::strcmp(line + at, "--archive-worker") == 0) return true;
  return false;
}

void setUp() {
  if (counter.ready) return;
  counter.ready = true;
  if (isArchiveWorker()) {
    counter.worker = true;
    return;
  }
  if (const char* at = std::getenv("TARVICK_KILL_AT")) counter.killAt = std::atol(at);
  if (const char* at = std::getenv("TARVICK_SIGNAL_AT")) counter.signalAt = std::atol(at);
  if (const char* number = std::getenv("TARVICK_SIGNAL")) counter.signal = std::atoi(number);
  counter.tracePath = std::getenv("TARVICK_TRACE");
  counter.fullDisk = std::getenv("TARVICK_FULL_DISK") != nullptr;
}

void count(char kind) {
  setUp();
  if (counter.worker) return;
  const long call = ++counter.calls;
  if (counter.killAt > 0 && call == counter.killAt) ::kill(::getpid(), SIGKILL);
  if (counter.signalAt > 0 && call == counter.signalAt) ::kill(::getpid(), counter.signal);
  if (counter.tracePath) {
    std::size_t at = counter.traced++;
    if (at < sizeof counter.trace) counter.trace[at] = kind;
  }
}

__attribute__((destructor)) void writeTrace() {
  const char* path = counter.tracePath;
  if (!path) return;
  // The writes below pass through this shim too; they are not part of the run.
  counter.tracePath = nullptr;
  const std::size_t length = counter.traced < sizeof counter.trace ? counter.traced.load() : sizeof counter.trace;
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, counter.trace + done, length - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool isListing(const char* path) {
  if (path == nullptr) return false;
  const char* slash = std::strrchr(path, '/');
  return ::strcasecmp(slash ? slash + 1 : path, "FILES.BBS") == 0;
}

void stallIfAsked(const char* path) {
  const char* name = std::getenv("TARVICK_STALL_OPEN");
  const char* until = std::getenv("TARVICK_STALL_UNTIL");
  if (path == nullptr || name == nullptr || until == nullptr) return;
  const char* slash = std::strrchr(path, '/');
  if (std::strcmp(slash ? slash + 1 : path, name) != 0) return;
  char waiting[4096];
  std::snprintf(waiting, sizeof waiting, "%s.waiting", until);
  int marker = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, waiting, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  if (marker >= 0) ::close(marker);
  struct stat info {};
  for (int i = 0; i < 6000 && ::stat(until, &info) != 0; ++i) ::usleep(10000);
}

// What each of the four opens does before the real one, the plain and the
// directory-relative alike: a listing's open counts and may be stalled
// whatever call made it. The mode follows the flags only when they create
// a file; any other call passed none to read.
mode_t beforeOpen(const char* path, int flags, va_list& arguments) {
  const mode_t mode =
      (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
  if (isListing(path)) count('L');
  stallIfAsked(path);
  return mode;
}

}  // namespace

extern "C" {

int sqlite3_step(sqlite3_stmt* statement) {
  static auto real = next<int (*)(sqlite3_stmt*)>("sqlite3_step");
  count('S');
  return real(statement);
}

#define TARVICK_SHIM_OPEN(name)                                       \
  int name(const char* path, int flags, ...) {                        \
    static auto real = next<int (*)(const char*, int, ...)>(#name);   \
    va_list arguments;                                                \
    va_start(arguments, flags);                                       \
    const mode_t mode = beforeOpen(path, flags, arguments);           \
    va_end(arguments);                                                \
    return real(path, flags, mode);                                   \
  }
TARVICK_SHIM_OPEN(open)
TARVICK_SHIM_OPEN(open64)

#define TARVICK_SHIM_OPENAT(name)                                         \
  int name(int directory, const char* path, int flags, ...) {             \
    static auto real = next<int (*)(int, const char*, int, ...)>(#name);  \
    va_list arguments;                                                    \
    va_start(arguments, flags);                                           \
    const mode_t mode = beforeOpen(path, flags, arguments);               \
    va_end(arguments);                                                    \
    return real(directory, path, flags, mode);                            \
  }
TARVICK_SHIM_OPENAT(openat)
TARVICK_SHIM_OPENAT(openat64)

int statx(int directory, const char* path, int flags, unsigned mask, struct statx* result) {
  static auto real = next<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
  count('X');
  return real(directory, path, flags, mask, result);
}

ssize_t read(int fd, void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (fd > 2) count('R');
  return real(fd, buffer, size);
}

// With TARVICK_FULL_DISK set, a write to a file whose name holds
// "FILES.BBS" in any case (a listing, or one being written beside it)
// fails with ENOSPC, as on a full disk, for the listing tests where a small
// file system of their own cannot be mounted.

// Whether `fd` is open on a file whose name holds FILES.BBS.
bool writesListing(int fd) {
  char link[64];
  char target[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  const char* slash = std::strrchr(target, '/');
  return ::strcasestr(slash ? slash + 1 : target, "FILES.BBS") != nullptr;
}

ssize_t write(int fd, const void* buffer, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  if (fd > 2) count('W');
  if (fd > 2 && counter.fullDisk && writesListing(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return real(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (fd > 2) count('W');
  return real(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  static auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  if (fd > 2) count('W');
  return real(fd, buffer, size, offset);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  count('F');
  return real(fd);
}

int fdatasync(int fd) {
  static auto real = next<int (*)(int)>("fdatasync");
  count('F');
  return real(fd);
}

// The calls that put a name on a file, rename and link, count as N: fsys
// listing --in-place replaces a listing with them, and a site is swapped in
// with renameat2.
int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  count('N');
  return real(from, to);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  count('N');
  return real(fromDirectory, from, toDirectory, to);
}

int renameat2(int fromDirectory, const char* from, int toDirectory, const char* to, unsigned flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  count('N');
  return real(fromDirectory, from, toDirectory, to, flags);
}

int link(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("link");
  count('N');
  return real(from, to);
}

int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  count('N');
  return real(fromDirectory, from, toDirectory, to, flags);
}

}  // extern "C"
