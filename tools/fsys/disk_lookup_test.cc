// Whether a file is on disk, by stats of its spellings or from the names
// of its directory read once: both ways give the same answer, the
// import's, for every kind of entry and every spelling.
#include "disk_lookup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

using Reading = DiskLookup::Reading;

struct Spelling {
  const char* stored;
  std::optional<std::string> onDisk;
};

// A download directory with every kind of entry, and the names a record
// may carry with the file each one finds.
class DiskLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.file("EXACT.ZIP", 1);
    dir.file("UPPER.ZIP", 1);
    dir.file("lower.zip", 1);
    dir.file("mIxEd.ZiP", 1);
    // Three spellings of one name: the one in capitals comes first after
    // the name as stored, then the one in small letters.
    dir.file("dup.zip", 1);
    dir.file("DUP.ZIP", 1);
    dir.file("Dup.zip", 1);
    // None spelled as stored, in capitals or small letters: the first
    // in byte order.
    dir.file("tWO.zip", 1);
    dir.file("Two.zip", 1);
    // The name as stored is a directory, the small letters a file.
    dir.directory("CASE.ZIP");
    dir.file("case.zip", 1);
    dir.directory("SUBDIR.ZIP");
    dir.file("TARGET.BIN", 1);
    dir.symlink("LINK.ZIP", "TARGET.BIN");
    dir.symlink("BROKEN.ZIP", "NOWHERE.BIN");
    dir.symlink("broken2.zip", "NOWHERE.BIN");
    dir.file("BROKEN2.ZIP", 1);
    dir.symlink("DIRLINK.ZIP", "SUBDIR.ZIP");
    dir.fifo("PIPE.ZIP");
    dir.file(".HIDDEN", 1);
  }

  static std::vector<Spelling> spellings() {
    return {
        {"EXACT.ZIP", "EXACT.ZIP"},   {"exact.zip", "EXACT.ZIP"},   {"upper.zip", "UPPER.ZIP"},
        {"LOWER.ZIP", "lower.zip"},   {"Lower.Zip", "lower.zip"},   {"MiXeD.zIp", "mIxEd.ZiP"},
        {"mIxEd.ZiP", "mIxEd.ZiP"},   {"dUP.zip", "DUP.ZIP"},       {"Dup.zip", "Dup.zip"},
        {"dup.ZIP", "DUP.ZIP"},       {"two.ZIP", "Two.zip"},       {"CASE.ZIP", "case.zip"},
        {"SUBDIR.ZIP", std::nullopt}, {"LINK.ZIP", "LINK.ZIP"},     {"link.zip", "LINK.ZIP"},
        {"BROKEN.ZIP", std::nullopt}, {"broken2.zip", "BROKEN2.ZIP"}, {"DIRLINK.ZIP", std::nullopt},
        {"PIPE.ZIP", std::nullopt},   {".HIDDEN", std::nullopt},    {"GONE.ZIP", std::nullopt},
        {"", std::nullopt},           {"../EXACT.ZIP", std::nullopt}, {"SUBDIR.ZIP/X", std::nullopt},
        {"EXA*.ZIP", "EXACT.ZIP"},    {"?WO.ZIP", "Two.zip"},       {"*.NONE", std::nullopt},
    };
  }

  tarvick::testing::TempDir dir;
};

TEST_F(DiskLookupTest, StatsAndTheDirectoryReadOnceAnswerAlike) {
  for (Reading reading : {Reading::kNever, Reading::kAlways, Reading::kWhenWorthIt}) {
    DiskLookup disk(reading);
    for (const Spelling& s : spellings()) {
      SCOPED_TRACE(std::string(s.stored) + ", reading " + std::to_string(static_cast<int>(reading)));
      EXPECT_EQ(disk.present(dir.str(), s.stored), s.onDisk);
    }
    if (reading == Reading::kNever) {
      EXPECT_EQ(disk.readings(), 0u);
    }
    if (reading == Reading::kAlways) {
      EXPECT_EQ(disk.stats(), 0u);
    }
  }
}

// A few names cost a few stats; every name of a large directory one
// reading of it and the stats of a small part; a name not found as
// stored reads the directory at once, as the import's search would.
TEST(DiskLookup, ReadsADirectoryWhenItsStatsWouldCostMore) {
  tarvick::testing::TempDir dir;
  constexpr int kFiles = 2000;
  auto nameOf = [](int i) { return "FILE" + std::to_string(i) + ".ZIP"; };
  for (int i = 0; i < kFiles; ++i) dir.file(nameOf(i), 1);

  DiskLookup few;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(few.present(dir.str(), nameOf(i)), nameOf(i));
  EXPECT_EQ(few.readings(), 0u);
  EXPECT_EQ(few.stats(), 3u);

  DiskLookup every;
  for (int i = 0; i < kFiles; ++i) ASSERT_EQ(every.present(dir.str(), nameOf(i)), nameOf(i));
  EXPECT_EQ(every.readings(), 1u);
  EXPECT_LT(every.stats(), kFiles / 4u);

  dir.file("Mixed.Zip", 1);
  DiskLookup other;
  EXPECT_EQ(other.present(dir.str(), "MIXED.ZIP"), "Mixed.Zip");
  EXPECT_EQ(other.readings(), 1u);
  EXPECT_EQ(other.stats(), 3u);
  EXPECT_EQ(other.present(dir.str(), "GONE.ZIP"), std::nullopt);
  EXPECT_EQ(other.readings(), 1u) << "the directory is read once";
}

// A directory that may be read but not searched: its names are there, but
// a stat of any of them fails, and so the import finds none of its files.
TEST(DiskLookup, ADirectoryThatMayNotBeSearchedHoldsNoFile) {
  tarvick::testing::TempDir dir;
  dir.file("sub/FILE.ZIP", 1);
  const std::string sub = dir.at("sub");
  ASSERT_EQ(::chmod(sub.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir.str().c_str(), 0755), 0);
  // Root searches every directory: the lookups run as the unprivileged user.
  auto lookups = [&] {
    int wrong = 0;
    for (Reading reading : {Reading::kNever, Reading::kAlways, Reading::kWhenWorthIt}) {
      DiskLookup disk(reading);
      if (disk.present(sub, "FILE.ZIP") || disk.present(sub, "file.zip")) ++wrong;
    }
    return wrong;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(lookups(), 0);
  } else {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
      ::_exit(lookups());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "lookups that found the file (100: no unprivileged user)";
  }
  ::chmod(sub.c_str(), 0755);
}

}  // namespace
}  // namespace tarvick::fsys_tool
