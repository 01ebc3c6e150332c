#include "file_replacer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "fsys_tool_test_support.h"
#include "listing/listing_replace.h"
#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

namespace fs = std::filesystem;

// One run of fsys that replaces `path` with `content`.
std::optional<std::string> replaceOnce(const fs::path& path, const std::string& content,
                                       std::size_t backups) {
  // A new replacer for each call: one that lived on would refuse the same path the second time.
  FileReplacer run(backups);
  NewVersion version;
  std::string error;
  std::optional<std::string> backup;
  // The chain stops at the first step that fails, so `error` is that step's message. EXPECT, since
  // ASSERT can't be used in a function that returns a value.
  EXPECT_TRUE(run.begin(path.string(), "listing", version, error) && version.write(content, error) &&
              version.commit(backup, error))
      << error;
  return backup;
}

TEST(FileReplacer, KeepsTheLastBackupsNewestFirstAndPushesOutTheOldest) {
  tarvick::testing::TempDir dir;
  const fs::path listing = dir.write("FILES.BBS", "version 0\n");
  // With room for three backups, run 5 puts version 4 in .bak, 3 in .bak.1 and 2 in .bak.2;
  // versions 0 and 1 have been pushed out.
  for (int v = 1; v <= 5; ++v) {
    std::optional<std::string> backup = replaceOnce(listing, "version " + std::to_string(v) + "\n", 3);
    EXPECT_EQ(backup, listing.string() + ".bak");
  }
  EXPECT_EQ(dir.read("FILES.BBS"), "version 5\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak"), "version 4\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak.1"), "version 3\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak.2"), "version 2\n");
  // The whole directory is compared, so a .bak.3 or a leftover temporary file would fail here too.
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{"FILES.BBS", "FILES.BBS.bak", "FILES.BBS.bak.1", "FILES.BBS.bak.2"}));
}

TEST(FileReplacer, NoBackupsLeavesTheOldOnesAsTheyAre) {
  tarvick::testing::TempDir dir;
  const fs::path listing = dir.write("FILES.BBS", "old\n");
  dir.write("FILES.BBS.bak", "older\n");
  EXPECT_EQ(replaceOnce(listing, "new\n", 0), std::nullopt);
  EXPECT_EQ(dir.read("FILES.BBS"), "new\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak"), "older\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"FILES.BBS", "FILES.BBS.bak"}));
}

// A run killed between two renames of the rotation leaves a gap; the next
// rotation goes on over it and loses none of the backups it still has.
TEST(FileReplacer, ARotationGoesOnOverAGapAKillLeft) {
  tarvick::testing::TempDir dir;
  const fs::path listing = dir.write("FILES.BBS", "current\n");
  dir.write("FILES.BBS.bak.1", "older\n");
  dir.write("FILES.BBS.bak.2", "oldest\n");
  // The current listing fills the free .bak. Shifting the others regardless would push "oldest"
  // out although there is room for it.
  replaceOnce(listing, "new\n", 3);
  EXPECT_EQ(dir.read("FILES.BBS.bak"), "current\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak.1"), "older\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak.2"), "oldest\n");
}

// The same file twice in one run (two areas that share a directory, say):
// the second is refused, so the backup stays the listing from before the run.
TEST(FileReplacer, OneRunReplacesAFileOnceAndKeepsItsBackup) {
  tarvick::testing::TempDir dir;
  const fs::path listing = dir.write("FILES.BBS", "the sysop's\n");
  // Has to exist, or the path through "same/.." below would not resolve.
  fs::create_directory(dir.path() / "same");
  FileReplacer run(3);
  std::string error;
  std::optional<std::string> backup;
  {
    // Gone before the second begin(), so the refusal can't come from a version still open.
    NewVersion version;
    ASSERT_TRUE(run.begin(listing.string(), "listing", version, error) &&
                version.write("first\n", error) && version.commit(backup, error))
        << error;
  }
  NewVersion again;
  // Also under another spelling of the same directory.
  const std::string other = (dir.path() / "same" / ".." / "FILES.BBS").string();
  EXPECT_FALSE(run.begin(other, "listing", again, error));
  EXPECT_NE(error.find("was written once in this run already"), std::string::npos) << error;
  EXPECT_EQ(dir.read("FILES.BBS"), "first\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak"), "the sysop's\n");
  // A second rotation would have moved the sysop's listing here and put "first" in .bak.
  EXPECT_FALSE(fs::exists(dir.path() / "FILES.BBS.bak.1"));
}

TEST(FileReplacer, ANewFileGetsTheModeOfTheUmaskAndAnOldOneItsOwn) {
  tarvick::testing::TempDir dir;
  // A new file gets 0666 without the umask's bits: 0666 and 027 give 0640.
  struct Case {
    mode_t umask;
    mode_t expected;
  } cases[] = {{022, 0644}, {027, 0640}, {077, 0600}, {002, 0664}};
  for (const Case& c : cases) {
    // A name of its own for each umask (022 is 18 in decimal, so NEW18), or the later cases would
    // find an old file and keep its mode.
    const fs::path path = dir.path() / ("NEW" + std::to_string(c.umask));
    // The umask belongs to the whole process; it is put back before the assertions, which may
    // leave the test early.
    const mode_t before = ::umask(c.umask);
    replaceOnce(path, "x\n", 3);
    ::umask(before);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.expected) << "umask " << std::oct << c.umask;
  }
  const fs::path old = dir.write("OLD", "old\n");
  ::chmod(old.c_str(), 0604);
  // This umask would make a new file 0600, so the 0604 below can only come from the old file.
  const mode_t before = ::umask(077);
  replaceOnce(old, "new\n", 3);
  ::umask(before);
  struct stat info {};
  ASSERT_EQ(::stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
}

// Run as root, the board's user keeps its listing: owner, group and mode
// of the old one, and a new listing belongs to the directory's owner.
TEST(FileReplacer, RunAsRootKeepsTheBoardUsersOwnership) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files away";
  tarvick::testing::TempDir dir;
  const fs::path old = dir.write("area/FILES.BBS", "old\n");
  ASSERT_EQ(::chown(old.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(old.c_str(), 0664), 0);
  // DESCRIPT.ION has no old file to take an owner from; it gets the directory's.
  ASSERT_EQ(::chown((dir.path() / "area").c_str(), 4321, 4322), 0);
  replaceOnce(old, "new\n", 3);
  replaceOnce(dir.path() / "area/DESCRIPT.ION", "new\n", 3);
  for (const char* name : {"FILES.BBS", "DESCRIPT.ION"}) {
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() / "area" / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u) << name;
    EXPECT_EQ(info.st_gid, 4322u) << name;
  }
  struct stat info {};
  ASSERT_EQ(::stat(old.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST(FileReplacer, AnAbandonedVersionLeavesNothingBehind) {
  tarvick::testing::TempDir dir;
  const fs::path listing = dir.write("FILES.BBS", "old\n");
  FileReplacer run(3);
  std::string error;
  {
    // Leaves its scope without a commit(), which must drop what was written.
    NewVersion version;
    ASSERT_TRUE(run.begin(listing.string(), "listing", version, error)) << error;
    ASSERT_TRUE(version.write(std::string(200000, 'x'), error)) << error;
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(dir.read("FILES.BBS"), "old\n");
}

// The edited listing's file: untouched while nothing changes; from the
// first change on, the old bytes before it and the rest as handed over.
TEST(ListingFileOutput, WritesOnlyOnceSomethingChangedAndCopiesWhatCameBefore) {
  tarvick::testing::TempDir dir;
  const fs::path listing = dir.write("FILES.BBS", "one\ntwo\nthree\n");
  // Shared by both outputs: the first writes nothing, so it doesn't use up the one replacement
  // this run allows for the file.
  FileReplacer run(3);
  std::string error;
  std::optional<std::string> backup;
  {
    ListingFileOutput same(run, listing.string());
    ASSERT_TRUE(same.kept("one\ntwo\n", error) && same.kept("three\n", error));
    ASSERT_TRUE(same.commit(backup, error)) << error;
    EXPECT_FALSE(same.written());
  }
  EXPECT_EQ(backup, std::nullopt);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"FILES.BBS"});
  {
    ListingFileOutput edited(run, listing.string());
    // changed() takes the old text and the new: "two" gives way to "2", and an empty old text
    // makes "four" an insertion.
    ASSERT_TRUE(edited.kept("one\n", error) && edited.changed("two\n", "2\n", error) &&
                edited.kept("three\n", error) && edited.changed("", "four\n", error))
        << error;
    ASSERT_TRUE(edited.commit(backup, error)) << error;
  }
  EXPECT_EQ(dir.read("FILES.BBS"), "one\n2\nthree\nfour\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak"), "one\ntwo\nthree\n");
}

// A version made from the file as it was read is not put in place once
// the file changed: the file keeps what was written into it, the backups
// stay where they were, and nothing is left behind.
TEST(FileReplacer, AVersionOfAFileThatChangedSinceItWasReadIsRefused) {
  tarvick::testing::TempDir dir;
  const fs::path listing = dir.write("FILES.BBS", "as read\n");
  dir.write("FILES.BBS.bak", "the sysop's backup\n");
  const std::optional<FileIdentity> read = FileIdentity::of(listing.string());
  ASSERT_TRUE(read);
  std::ofstream(listing, std::ios::app) << "an upload\n";
  FileReplacer run(3);
  NewVersion version;
  std::string error;
  std::optional<std::string> backup;
  ASSERT_TRUE(run.begin(listing.string(), "listing", version, error) && version.write("made\n", error)) << error;
  version.basedOn(read);
  EXPECT_FALSE(version.commit(backup, error));
  EXPECT_TRUE(version.outdated());
  EXPECT_NE(error.find(listing.string()), std::string::npos) << error;
  EXPECT_EQ(dir.read("FILES.BBS"), "as read\nan upload\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak"), "the sysop's backup\n");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"FILES.BBS", "FILES.BBS.bak"}));

  // Made again from the file as it is now, it goes in.
  NewVersion again;
  ASSERT_TRUE(run.begin(listing.string(), "listing", again, error) && again.write("made again\n", error)) << error;
  again.basedOn(FileIdentity::of(listing.string()));
  ASSERT_TRUE(again.commit(backup, error)) << error;
  EXPECT_EQ(dir.read("FILES.BBS"), "made again\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak"), "as read\nan upload\n");
  EXPECT_EQ(dir.read("FILES.BBS.bak.1"), "the sysop's backup\n");
}

// The board writing its listing while fsys edits it: a line it adds (or a
// listing it makes) just before the rename, at the replacer's seam.
class BoardWritesAtTheRename : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFilebase(dir, {"FILES"}, {{"A.ZIP", 1, 100, 5, 63581, 0, "The first file."}});
    dir.write("File_Areas", "AREABEGIN\nNAME Uploads\nDLPATH FILES\nAREAEND\n");
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\n"
                             "DLCOUNTERLEN 5\nFDESCSTART 20\n");
  }
  void TearDown() override { FileReplacer::setBeforeRename({}); }

  // At each of the first `times` renames the board appends an upload's
  // line to `name` (making the file when there is none).
  void boardAppends(const std::string& name, int times) {
    FileReplacer::setBeforeRename([this, name, times](const std::string& path) {
      EXPECT_EQ(fs::path(path).filename(), name);
      if (appended_ >= times) return;
      ++appended_;
      std::ofstream(dir.path() / "FILES" / name, std::ios::app | std::ios::binary)
          << "UP" << appended_ << ".ZIP      [  0] uploaded while fsys ran\r\n";
    });
  }

  std::string uploads(int from, int to) const {
    std::string lines;
    for (int k = from; k <= to; ++k) lines += "UP" + std::to_string(k) + ".ZIP      [  0] uploaded while fsys ran\r\n";
    return lines;
  }

  tarvick::testing::TempDir dir;
  int appended_ = 0;
};

TEST_F(BoardWritesAtTheRename, ALineAddedBeforeTheRenameIsKeptOrTheRunRefuses) {
  const std::string descriptIon = "A.ZIP An old description.\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string name;
    std::optional<std::string> before;  // the file as fsys finds it
    int appends;
    int exitCode;
    std::string after;  // the file after the run
  } cases[] = {
      {"FILES.BBS appended once: edited again", {"listing", "--in-place"}, "FILES.BBS",
       "A.ZIP        [  1] The first file.\r\n", 1, 0,
       "A.ZIP        [  5] The first file.\r\n" + uploads(1, 1)},
      {"FILES.BBS appended at every try: refused", {"listing", "--in-place"}, "FILES.BBS",
       "A.ZIP        [  1] The first file.\r\n", kEditAttempts, 1,
       "A.ZIP        [  1] The first file.\r\n" + uploads(1, kEditAttempts)},
      {"FILES.BBS made by the board where there was none", {"listing", "--in-place"}, "FILES.BBS",
       std::nullopt, 1, 0, uploads(1, 1) + "A.ZIP        [  5] The first file.\r\n"},
      {"DESCRIPT.ION appended once: made again", {"listing", "--format", "descript-ion", "--in-place"},
       "DESCRIPT.ION", descriptIon, 1, 0, "A.ZIP The first file.\r\n" + uploads(1, 1)},
      {"DESCRIPT.ION appended at every try: refused",
       {"listing", "--format", "descript-ion", "--in-place"}, "DESCRIPT.ION", descriptIon, kEditAttempts, 1,
       descriptIon + uploads(1, kEditAttempts)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir.path() / "FILES");
    fs::create_directory(dir.path() / "FILES");
    if (c.before) {
      dir.write("FILES/" + c.name, *c.before);
      testing::writtenBeforeTheImport(dir, "FILES/" + c.name);
    }
    appended_ = 0;
    boardAppends(c.name, c.appends);
    std::vector<std::string> args = {"-d", dir.str()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testing::Run run = testing::runTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(appended_, c.appends);
    EXPECT_EQ(dir.read("FILES/" + c.name), c.after);
    if (c.exitCode == 1) {
      EXPECT_NE(run.err.find("was changed by another program while fsys edited it, " +
                             std::to_string(kEditAttempts) + " times; it is left as it is"),
                std::string::npos)
          << run.err;
    }
    for (const std::string& name : dir.names("FILES")) EXPECT_NE(name.front(), '.') << "left behind: " << name;
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
