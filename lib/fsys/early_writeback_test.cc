#include "early_writeback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace tarvick::fsys {
namespace {

// The writing goes through the descriptor this process already has on the
// file, never one of its own (closing it would drop SQLite's locks), and
// leaves it open; a file without one is not followed.
TEST(EarlyWriteback, FollowsOnlyThroughTheProcesssOwnDescriptorAndLeavesItOpen) {
  tarvick::testing::TempDir dir;
  const std::string path = (dir.path() / "filebase.db-wal").string();
  const std::string other = (dir.path() / "other").string();
  dir.write("other", "x");
  {
    EarlyWriteback writeback;
    writeback.follow(path.c_str());
    EXPECT_FALSE(writeback.following()) << "no such file";
    writeback.follow(other.c_str());
    EXPECT_FALSE(writeback.following()) << "a file this process does not have open";
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  {
    EarlyWriteback writeback;
    writeback.follow(path.c_str());
    EXPECT_TRUE(writeback.following());
    const std::string block(1 << 16, 'w');
    for (int i = 0; i < 40; ++i) {
      ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
      writeback.wrote(static_cast<std::int64_t>(block.size()));
    }
  }
  EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the descriptor is still open";
  EXPECT_EQ(::lseek(fd, 0, SEEK_END), 40 << 16);
  ::close(fd);
}

}  // namespace
}  // namespace tarvick::fsys
