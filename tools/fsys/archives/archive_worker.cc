#include "archives/archive_worker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "archives/libarchive_loader.h"

// AddressSanitizer, as GCC and Clang each tell it.
#if defined(__SANITIZE_ADDRESS__)
#define TARVICK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVICK_ADDRESS_SANITIZER 1
#endif
#endif

namespace tarvick::fsys_tool {
namespace {

// A request: the limits (three 64-bit numbers), then the path (a 32-bit
// length and its bytes). An answer: the outcome (one byte), then the text,
// the entry's name and the detail (each a 32-bit length and its bytes).
// Numbers in the machine's own order: both ends are the same program.
constexpr std::size_t kMaxField = std::size_t{1} << 20;

void putNumber(std::string& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putField(std::string& out, const std::string& field) {
  putNumber(out, field.size(), 4);
  out += field;
}

std::uint64_t number(const char* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return value;
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL: a worker that died is an answer, not a SIGPIPE.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads exactly `size` bytes, waiting at most until `deadline` when one is
// given; false on the end of the input, an error or the deadline.
enum class Got { kAll, kEnd, kLate };
Got readAll(int fd, char* out, std::size_t size, const std::chrono::steady_clock::time_point* deadline) {
  std::size_t done = 0;
  while (done < size) {
    if (deadline != nullptr) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Got::kLate;
      pollfd wait{fd, POLLIN, 0};
      int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Got::kEnd;
      if (ready == 0) return Got::kLate;
    }
    ssize_t n = ::read(fd, out + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Got::kEnd;
    done += static_cast<std::size_t>(n);
  }
  return Got::kAll;
}

Got readField(int fd, std::string& field, const std::chrono::steady_clock::time_point* deadline) {
  char length[4];
  Got got = readAll(fd, length, sizeof length, deadline);
  if (got != Got::kAll) return got;
  std::uint64_t size = number(length, sizeof length);
  if (size > kMaxField) return Got::kEnd;
  field.assign(size, '\0');
  return size == 0 ? Got::kAll : readAll(fd, field.data(), size, deadline);
}

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

std::string secondsText(std::chrono::milliseconds time) {
  const long long ms = time.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + (ms == 1000 ? " second" : " seconds");
}

DizResult bounded(DizResult::Outcome outcome, std::string detail) {
  DizResult result;
  result.outcome = outcome;
  result.detail = std::move(detail);
  return result;
}

}  // namespace

BoundedArchiveReader::BoundedArchiveReader(std::string worker, ArchiveBounds bounds, DizLimits limits)
    : worker_(std::move(worker)), bounds_(bounds), limits_(limits) {}

BoundedArchiveReader::~BoundedArchiveReader() { stop(false); }

bool BoundedArchiveReader::start(std::string& error) {
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls are allowed.
  std::vector<char> program(worker_.begin(), worker_.end());
  program.push_back('\0');
  std::string argument = kArchiveWorkerArgument;
  char* argv[] = {program.data(), argument.data(), nullptr};
  struct rlimit memory {};
  memory.rlim_cur = memory.rlim_max = bounds_.memoryBytes;
  struct rlimit noCore {};
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    error = std::strerror(errno);
    ::close(pair[0]);
    ::close(pair[1]);
    return false;
  }
  if (pid == 0) {
    // The worker does not outlive fsys, even when fsys is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(pair[1], STDIN_FILENO) < 0 || ::dup2(pair[1], STDOUT_FILENO) < 0) ::_exit(127);
    ::setrlimit(RLIMIT_CORE, &noCore);
#if !defined(TARVICK_ADDRESS_SANITIZER)
    // libarchive tells of an allocation it cannot survive on standard
    // error before it aborts; the answer is the reason fsys gives. (A
    // sanitizer build keeps it, for its own reports.)
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
    // AddressSanitizer reserves terabytes of address space for its shadow
    // memory: a sanitizer build reads under the time bound only.
    if (::setrlimit(RLIMIT_AS, &memory) != 0) ::_exit(127);
#else
    (void)memory;
#endif
    ::execv(program.data(), argv);
    ::_exit(127);
  }
  ::close(pair[1]);
  pid_ = pid;
  socket_ = pair[0];
  return true;
}

void BoundedArchiveReader::stop(bool kill) {
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
  if (pid_ > 0) {
    // Without kill, the end of its input ends the worker.
    if (kill) ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
}

DizResult BoundedArchiveReader::read(const std::string& path) {
  if (worker_.empty()) return readDizFile(path, limits_);
  std::string request;
  putNumber(request, limits_.maxEntryBytes, 8);
  putNumber(request, limits_.maxExpandedBytes, 8);
  putNumber(request, limits_.maxEntries, 8);
  putField(request, path);
  // A worker that died between two archives (it never should) is started
  // again once; one that cannot be started is this archive's reason.
  for (int attempt = 0;; ++attempt) {
    std::string error;
    if (socket_ < 0 && !start(error))
      return bounded(DizResult::Outcome::kCannotOpen, "cannot start a process to read it: " + error);
    if (writeAll(socket_, request)) break;
    stop(true);
    if (attempt == 1) return bounded(DizResult::Outcome::kCannotOpen, "its reading process did not start");
  }
  const auto deadline = std::chrono::steady_clock::now() + bounds_.time;
  char outcome = 0;
  DizResult result;
  Got got = readAll(socket_, &outcome, 1, &deadline);
  if (got == Got::kAll) got = readField(socket_, result.text, &deadline);
  if (got == Got::kAll) got = readField(socket_, result.entryName, &deadline);
  if (got == Got::kAll) got = readField(socket_, result.detail, &deadline);
  if (got == Got::kAll && static_cast<unsigned char>(outcome) <= static_cast<unsigned char>(DizResult::Outcome::kTooSlow)) {
    result.outcome = static_cast<DizResult::Outcome>(outcome);
    if (result.outcome == DizResult::Outcome::kTooMuchMemory)
      result.detail = "reading it needs more than " + mebibytes(bounds_.memoryBytes) + " of memory";
    return result;
  }
  if (got == Got::kLate) {
    stop(true);
    return bounded(DizResult::Outcome::kTooSlow, "reading it takes longer than " + secondsText(bounds_.time));
  }
  // The worker ended in the middle of the archive: a failed allocation
  // that libarchive did not survive, as a rule, or a crash.
  int status = 0;
  ::close(socket_);
  socket_ = -1;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL && WTERMSIG(status) != SIGABRT &&
      WTERMSIG(status) != SIGSEGV)
    return bounded(DizResult::Outcome::kDamaged,
                   std::string("its reading process ended with ") + ::strsignal(WTERMSIG(status)));
  return bounded(DizResult::Outcome::kTooMuchMemory,
                 "reading it needs more than " + mebibytes(bounds_.memoryBytes) + " of memory");
}

int runArchiveWorker() {
  // Loading libarchive is part of the worker's start, not of the reading
  // of its first archive. Should it fail, each request is answered with
  // the reason (readDizFile).
  libArchive();
  // Nothing but requests and answers on these two descriptors.
  for (;;) {
    char limits[24];
    if (readAll(STDIN_FILENO, limits, sizeof limits, nullptr) != Got::kAll) return 0;
    std::string path;
    if (readField(STDIN_FILENO, path, nullptr) != Got::kAll) return 0;
    DizLimits given;
    given.maxEntryBytes = static_cast<std::size_t>(number(limits, 8));
    given.maxExpandedBytes = number(limits + 8, 8);
    given.maxEntries = static_cast<std::size_t>(number(limits + 16, 8));
    DizResult result;
    try {
      result = readDizFile(path, given);
    } catch (const std::bad_alloc&) {
      result = bounded(DizResult::Outcome::kTooMuchMemory, {});
    }
    std::string answer;
    try {
      answer.push_back(static_cast<char>(result.outcome));
      putField(answer, result.text);
      putField(answer, result.entryName);
      putField(answer, result.detail);
    } catch (const std::bad_alloc&) {
      return 1;
    }
    if (!writeAll(STDOUT_FILENO, answer)) return 0;
  }
}

}  // namespace tarvick::fsys_tool
