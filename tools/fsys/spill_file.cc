/*
 * Collects text in an unnamed file through an ostream and plays it back from the start. open makes
 * the descriptor, an OutputBuffer on it and a stream on that buffer, in this order; flush and
 * copyTo use them and need an open that succeeded.
 */
#include "spill_file.h"

#include "file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tarvick::fsys_tool {
namespace {

std::string temporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

}  // namespace

SpillFile::~SpillFile() {
  // Taken down in the reverse order of open: the stream points to the buffer, and the buffer
  // writes to the descriptor.
  stream_.reset();
  buffer_.reset();
  if (fd_ >= 0) ::close(fd_);
}

bool SpillFile::open(std::string& error) {
  directory_ = temporaryDirectory();
  fd_ = unnamedFile(directory_);
  if (fd_ < 0) {
    error = "cannot make a temporary file in " + directory_ + ": " + std::strerror(errno);
    return false;
  }
  buffer_ = std::make_unique<OutputBuffer>(fd_);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return true;
}

bool SpillFile::flush(std::string& error) {
  stream_->flush();
  // The buffer keeps the errno of a failed write, which the stream's own state could not name.
  if (buffer_->error() == 0) return true;
  error = "cannot write a temporary file in " + directory_ + ": " + std::strerror(buffer_->error());
  return false;
}

bool SpillFile::copyTo(std::ostream& out, std::string& error) {
  if (!flush(error)) return false;
  // Reading and writing share one file offset. Reading on to the end leaves it there, so text
  // written after a copy is appended.
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    error = "cannot read back a temporary file in " + directory_ + ": " + std::strerror(errno);
    return false;
  }
  std::vector<char> chunk(std::size_t{64} * 1024);
  for (;;) {
    ssize_t got = ::read(fd_, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read back a temporary file in " + directory_ + ": " + std::strerror(errno);
      return false;
    }
    if (got == 0) return true;
    out.write(chunk.data(), got);
  }
}

}  // namespace tarvick::fsys_tool
