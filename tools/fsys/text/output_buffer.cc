/*
 * Collects output in a 64 KiB area and hands it to write(2) when that area runs out of room, on a
 * flush and at destruction. Pending bytes and large pieces alike leave through writeAll, whose
 * first failure stays in error_ and stops every later write. The descriptor is borrowed: nothing
 * here closes it.
 */
#include "text/output_buffer.h"

#include <cerrno>

#include <unistd.h>

namespace tarvick::fsys_tool {
namespace {

constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

}  // namespace

OutputBuffer::OutputBuffer(int fd) : fd_(fd), buffer_(kBufferSize, '\0') {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

OutputBuffer::~OutputBuffer() { drain(); }

bool OutputBuffer::writeAll(const char* data, std::size_t size) {
  while (size > 0 && error_ == 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
    } else if (written == 0) {
      // A write that takes nothing sets no errno, and trying again could loop forever, so EIO
      // stands in as the reason.
      error_ = EIO;
    } else {
      data += written;
      size -= static_cast<std::size_t>(written);
    }
  }
  return error_ == 0;
}

bool OutputBuffer::drain() {
  bool ok = writeAll(pbase(), static_cast<std::size_t>(pptr() - pbase()));
  // The area is emptied after a failure too: bytes that could not be written are dropped.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return ok;
}

OutputBuffer::int_type OutputBuffer::overflow(int_type c) {
  if (!drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize OutputBuffer::xsputn(const char* data, std::streamsize size) {
  if (error_ != 0) return 0;
  auto length = static_cast<std::size_t>(size);
  if (length <= static_cast<std::size_t>(epptr() - pptr())) {
    traits_type::copy(pptr(), data, length);
    pbump(static_cast<int>(length));
    return size;
  }
  // A large piece goes straight out after what is pending.
  if (!drain() || !writeAll(data, length)) return 0;
  return size;
}

int OutputBuffer::sync() { return drain() ? 0 : -1; }

}  // namespace tarvick::fsys_tool
