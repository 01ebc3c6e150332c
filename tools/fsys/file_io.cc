/*
 * Wraps the POSIX calls for whole transfers, scratch files and reading a file into memory. The
 * three transfer functions share inFull, which repeats a call until all bytes are moved; they
 * report failure as false with the reason in errno, whereas readRegularFile gives a finished
 * message.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvick::fsys_tool {
namespace {

// All of `length` bytes, however many calls of `step` (a transfer of what
// is left, `done` bytes in) it takes.
template <typename Step>
bool inFull(std::size_t length, Step step) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = step(done, length - done);
    // A signal arrived before anything was moved, so the same part is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno. For readAt it means that the file ended before `length`
      // bytes, and EIO gives the caller a reason to report.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool writeAll(int fd, std::string_view bytes) {
  return inFull(bytes.size(), [&](std::size_t done, std::size_t left) {
    return ::write(fd, bytes.data() + done, left);
  });
}

// pread leaves the descriptor's own position alone, so reads at an offset do not disturb
// sequential use of it.
bool readAt(int fd, void* into, std::size_t length, std::uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  return inFull(length, [&](std::size_t done, std::size_t left) {
    return ::pread(fd, bytes + done, left, static_cast<off_t>(offset + done));
  });
}

bool writeAt(int fd, const void* from, std::size_t length, std::uint64_t offset) {
  const auto* bytes = static_cast<const char*>(from);
  return inFull(length, [&](std::size_t done, std::size_t left) {
    return ::pwrite(fd, bytes + done, left, static_cast<off_t>(offset + done));
  });
}

int unnamedFile(const std::string& directory) {
  // Any failure here leads to the named file below, so the errno a caller sees is that of the
  // second attempt.
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, unlinked at once.
  std::string pattern = directory + "/.scratch-XXXXXX";
  // mkostemp writes the chosen name into its argument, which therefore has to be a writable,
  // NUL-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.data());
  return fd;
}

bool readRegularFile(const std::string& path, std::string& bytes, std::string& error) {
  // Without O_NONBLOCK the open of a FIFO waits for a writer that may
  // never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // Asks the open descriptor and not the path, so the answer is about the very file that is read.
  // If it fails, the loop is skipped and its errno goes into the message at the end.
  bool done = ::fstat(fd, &info) == 0;
  if (done && !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = path + " is not a regular file";
    return false;
  }
  bytes.clear();
  char buffer[65536];
  while (done) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // 0 is the end of the file and a success; a negative result is an error, and `bytes` then
      // keeps what was read before it.
      done = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  // The message is built before the close, which may change errno.
  if (!done) error = "cannot read " + path + ": " + std::strerror(errno);
  ::close(fd);
  return done;
}

}  // namespace tarvick::fsys_tool
