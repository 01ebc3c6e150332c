#include "listing/listing_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

namespace fs = std::filesystem;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Every name in the directory, hidden ones too.
std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReplaceListing, KeepsTheNameOnDiskAndTheOldListingAsBak) {
  tarvick::testing::TempDir dir;
  fs::path old = dir.write("files.bbs", "old listing\n");
  dir.write("A.ZIP", "x");
  ::chmod(old.c_str(), 0640);
  ReplacedListing replaced;
  std::string error;
  FileReplacer run(1);
  ASSERT_TRUE(replaceListing(run, dir.str(), "new listing\n", replaced, error)) << error;
  EXPECT_EQ(replaced.path, (dir.path() / "files.bbs").string());
  EXPECT_EQ(replaced.backup, (dir.path() / "files.bbs.bak").string());
  EXPECT_EQ(contentOf(dir.path() / "files.bbs"), "new listing\n");
  EXPECT_EQ(contentOf(dir.path() / "files.bbs.bak"), "old listing\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "files.bbs").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // Nothing else is left, no temporary file either.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"A.ZIP", "files.bbs", "files.bbs.bak"}));

  // The next run's backup is this run's listing.
  FileReplacer next(1);
  ASSERT_TRUE(replaceListing(next, dir.str(), "newer\n", replaced, error)) << error;
  EXPECT_EQ(contentOf(dir.path() / "files.bbs"), "newer\n");
  EXPECT_EQ(contentOf(dir.path() / "files.bbs.bak"), "new listing\n");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"A.ZIP", "files.bbs", "files.bbs.bak"}));
}

TEST(ReplaceListing, ADirectoryWithoutAListingGetsFilesBbs) {
  tarvick::testing::TempDir dir;
  ReplacedListing replaced;
  std::string error;
  FileReplacer run(3);
  ASSERT_TRUE(replaceListing(run, dir.str(), "first\n", replaced, error)) << error;
  EXPECT_FALSE(replaced.backup);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(contentOf(dir.path() / "FILES.BBS"), "first\n");
}

TEST(ReplaceListing, AMissingDirectoryIsAnErrorThatSaysWhere) {
  tarvick::testing::TempDir dir;
  ReplacedListing replaced;
  std::string error;
  std::string missing = (dir.path() / "NOPE").string();
  FileReplacer run(3);
  EXPECT_FALSE(replaceListing(run, missing, "x\n", replaced, error));
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvick::fsys_tool
