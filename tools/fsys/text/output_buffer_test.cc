/*
 * Runs the buffer against real descriptors: a pipe, read back to check the order of the bytes, and
 * /dev/full, where the write must fail.
 */
#include "text/output_buffer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace tarvick::fsys_tool {
namespace {

TEST(OutputBuffer, WritesEverythingInOrder) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string big(100000, 'b');
  {
    OutputBuffer buffer(fds[1]);
    std::ostream out(&buffer);
    out << "small " << 42 << '\n';
    out.write(big.data(), static_cast<std::streamsize>(big.size() / 2));  // beside the pending bytes
    out << "tail";
    // 9 + 50000 + 4 bytes are pending here, less than the 64 KiB a Linux pipe holds by default, so
    // the flush does not block although nobody reads yet.
    out.flush();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.error(), 0);
  }
  ::close(fds[1]);
  std::string got;
  char chunk[65536];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) got.append(chunk, static_cast<std::size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(got, "small 42\n" + big.substr(0, big.size() / 2) + "tail");
}

TEST(OutputBuffer, KeepsTheReasonOfTheFirstFailedWrite) {
  int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  OutputBuffer buffer(fd);
  std::ostream out(&buffer);
  out << "a line\n";
  EXPECT_TRUE(out.good()) << "nothing is written before the buffer fills or is flushed";
  // sync returns -1, which makes the stream bad; the errno is kept in the buffer.
  out.flush();
  EXPECT_FALSE(out.good());
  EXPECT_EQ(buffer.error(), ENOSPC);
  ::close(fd);
}

}  // namespace
}  // namespace tarvick::fsys_tool
