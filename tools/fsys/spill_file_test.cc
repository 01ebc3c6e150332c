#include "spill_file.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "support/environment_variable.h"
#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

// More than the stream's buffer, in pieces small and large, comes back
// byte for byte and in order, and as often as asked; the file has no
// name that could be left behind.
TEST(SpillFile, GivesBackEveryByteInOrder) {
  tarvick::testing::TempDir dir;
  tarvick::testing::EnvironmentVariable here("TMPDIR", dir.str());
  SpillFile spill;
  std::string error;
  ASSERT_TRUE(spill.open(error)) << error;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "line " + std::to_string(i) + (i % 997 == 0 ? std::string(70000, 'x') : "") + '\n';
    spill.stream() << line;
    expected += line;
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  std::ostringstream first, second;
  ASSERT_TRUE(spill.copyTo(first, error)) << error;
  EXPECT_EQ(first.str(), expected);
  ASSERT_TRUE(spill.copyTo(second, error)) << error;
  EXPECT_EQ(second.str(), expected);
}

TEST(SpillFile, WithoutATemporaryDirectorySaysWhere) {
  tarvick::testing::TempDir dir;
  const std::string gone = (dir.path() / "gone").string();
  tarvick::testing::EnvironmentVariable here("TMPDIR", gone);
  SpillFile spill;
  std::string error;
  EXPECT_FALSE(spill.open(error));
  EXPECT_EQ(error, "cannot make a temporary file in " + gone + ": No such file or directory");
}

}  // namespace
}  // namespace tarvick::fsys_tool
