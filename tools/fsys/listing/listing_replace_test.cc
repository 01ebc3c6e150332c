#include "listing/listing_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fsys_tool_test_support.h"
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

// Written whole, a listing that is a link to a file out of reach is
// refused as well, the link kept.
TEST(ReplaceListing, ALinkToAFileOutOfReachIsNotWrittenOver) {
  tarvick::testing::TempDir dir;
  dir.symlink("files.bbs", "/nonexistent-cd/FILES.BBS");
  ReplacedListing replaced;
  std::string error;
  FileReplacer run(3);
  EXPECT_FALSE(replaceListing(run, dir.str(), "new\n", replaced, error));
  EXPECT_NE(error.find("files.bbs is a symbolic link to /nonexistent-cd/FILES.BBS, which cannot be read"),
            std::string::npos)
      << error;
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"files.bbs"});
  EXPECT_TRUE(fs::is_symlink(dir.path() / "files.bbs"));
}

// A board whose listings (and DESCRIPT.ION) are symbolic links, to a CD
// that may not be mounted: what --in-place does with each.
class LinkedListing : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFilebase(dir, {"FILES"}, {{"A.ZIP", 1, 100, 5, 63581, 0, "The first file."}});
    dir.write("File_Areas", "AREABEGIN\nNAME Uploads\nDLPATH FILES\nAREAEND\n");
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\n"
                             "DLCOUNTERLEN 5\nFDESCSTART 20\n");
    dir.directory("FILES");
  }
  testing::Run inPlace(const std::string& format) {
    return testing::runTool({"-d", dir.str(), "listing", "--format", format, "--in-place"});
  }
  tarvick::testing::TempDir dir;
};

// A link whose file cannot be read (the CD not mounted, a loop) is no
// listing to write over: the run says so, exit 1, and the link stays
// where it is, leading where it led.
TEST_F(LinkedListing, ALinkToAFileThatCannotBeReadIsAnErrorAndStays) {
  struct Case {
    const char* format;
    const char* name;
    const char* target;
    const char* reason;
  } cases[] = {
      {"files-bbs", "FILES.BBS", "/nonexistent-cd/FILES.BBS", "No such file or directory"},
      {"files-bbs", "files.bbs", "/nonexistent-cd/FILES.BBS", "No such file or directory"},
      {"files-bbs", "FILES.BBS", "FILES.BBS", "Too many levels of symbolic links"},
      {"descript-ion", "DESCRIPT.ION", "/nonexistent-cd/DESCRIPT.ION", "No such file or directory"},
      {"descript-ion", "descript.ion", "/nonexistent-cd/DESCRIPT.ION", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target);
    fs::remove_all(dir.path() / "FILES");
    dir.directory("FILES");
    dir.symlink(std::string("FILES/") + c.name, c.target);
    testing::Run run = inPlace(c.format);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(std::string(c.name) + " is a symbolic link to " + c.target + ", which cannot be read (" +
                           c.reason + "); the link is left as it is"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(dir.names("FILES"), std::vector<std::string>{c.name});
    std::error_code notALink;
    EXPECT_EQ(fs::read_symlink(dir.path() / "FILES" / c.name, notALink), c.target) << notALink.message();
  }
}

// A FIFO or a directory under the listing's name is no listing: the run
// says what it is (not the reason of an earlier call), never waits for a
// FIFO's writer, and leaves the name as it found it.
TEST_F(LinkedListing, ANameThatIsNoRegularFileIsSaidToBeNone) {
  struct Case {
    const char* format;
    const char* name;
    bool fifo;
  } cases[] = {
      {"files-bbs", "FILES.BBS", true},       {"files-bbs", "files.bbs", false},
      {"descript-ion", "DESCRIPT.ION", true}, {"descript-ion", "descript.ion", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.fifo ? " as a FIFO" : " as a directory"));
    fs::remove_all(dir.path() / "FILES");
    dir.directory("FILES");
    const std::string name = std::string("FILES/") + c.name;
    if (c.fifo)
      dir.fifo(name);
    else
      dir.directory(name);
    testing::Run run = inPlace(c.format);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.err.find(std::string(c.name) + " is not a regular file\n"), std::string::npos) << run.err;
    EXPECT_EQ(dir.names("FILES"), std::vector<std::string>{c.name});
    EXPECT_EQ(fs::is_fifo(dir.path() / name), c.fifo);
  }
}

// A link to a listing that can be read is read through; the new listing
// takes the link's name as a file of its own, and the link is kept as
// the backup (with --backups 0 it goes). The file it leads to is never
// written: the CD's listing stays as it was.
TEST_F(LinkedListing, ALinkThatCanBeReadBecomesTheBackupAndItsFileStays) {
  struct Case {
    const char* format;
    const char* name;
    const char* old;
    const char* now;
  } cases[] = {
      {"files-bbs", "FILES.BBS", "A.ZIP        [  1] The first file.\n", "A.ZIP        [  5] The first file.\n"},
      {"descript-ion", "DESCRIPT.ION", "A.ZIP An old text.\r\n", "A.ZIP The first file.\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir.path() / "FILES");
    fs::remove_all(dir.path() / "CD");
    dir.directory("FILES");
    const fs::path target = dir.write(std::string("CD/") + c.name, c.old);
    testing::writtenBeforeTheImport(dir, std::string("CD/") + c.name);
    dir.symlink(std::string("FILES/") + c.name, target.string());
    testing::Run run = inPlace(c.format);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::is_symlink(dir.path() / "FILES" / c.name));
    EXPECT_EQ(dir.read(std::string("FILES/") + c.name), c.now);
    const fs::path backup = dir.path() / "FILES" / (std::string(c.name) + ".bak");
    std::error_code notALink;
    EXPECT_EQ(fs::read_symlink(backup, notALink), target) << notALink.message();
    EXPECT_EQ(dir.read(std::string("CD/") + c.name), c.old);
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
