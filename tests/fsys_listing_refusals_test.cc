// The listings fsys listing --in-place leaves as they are, on boards the
// real tarvick imported: one whose columns are not those of tarvick.prm,
// and one changed since the last import began, whose change the filebase
// does not hold. Each is named, the run exits 3, the other listings are
// written, and an option writes it all the same.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

namespace fs = std::filesystem;

void updateFilebase(const TempDir& dir, const std::string& sql) {
  ASSERT_EQ(sqlite3(dir.str(), sql).rfind("sqlite3 failed", 0), std::string::npos) << sql;
}

// When the last import began, as it noted beside the filebase.
timespec importBegan(const TempDir& dir) {
  const std::string note = readFile(dir.path() / "filebase.db-imported");
  timespec began{};
  EXPECT_EQ(std::sscanf(note.c_str(), "began %ld.%ld", &began.tv_sec, &began.tv_nsec), 2) << note;
  return began;
}

void setModified(const fs::path& path, timespec when) {
  const timespec times[2] = {{0, UTIME_OMIT}, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The listing: a size and a date after the name, where tarvick.prm
// puts the counter (DLCOUNTERSTART 14) and the description (FDESCSTART 20).
// The import reads "1" of the size as the count; the board counted four
// downloads since.
TEST_F(FsysEndToEnd, InPlaceLeavesAListingWhoseColumnsDoNotFit) {
  copyDemoBoard();
  const std::string listing = "BBSLIST.TXT      12345  01-15-95  List of the boards of the bay area\r\n";
  dir.write("FILES/LISTS/FILES.BBS", listing);
  dir.write("FILES/LISTS/BBSLIST.TXT", "the boards\r\n");
  {
    std::ofstream areas(dir.path() / "File_Areas", std::ios::app | std::ios::binary);
    areas << "AREABEGIN\r\nNAME Lists\r\nDLPATH FILES\\LISTS\r\nAREAEND\r\n";
  }
  import();
  updateFilebase(dir, "UPDATE files SET downloads = downloads + 4;");
  const fs::path lists = dir.path() / "FILES/LISTS/FILES.BBS";
  const std::string refusal =
      "fsys: area 5 Lists: FILES/LISTS/FILES.BBS: the columns of tarvick.prm do not fit it (1 download count "
      "is read wrong, line 1: reads 1 where there is no counter): ";

  ProcessResult dry = fsys({"listing", "--in-place", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 3) << dry.err;
  EXPECT_NE(dry.err.find(refusal + "--in-place would leave it as it is, so that no entry is written across its "
                                   "other fields; fsys check shows the columns that fit, --despite-layout writes "
                                   "it all the same\n"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(dry.out.find("FILES/LISTS"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("--- FILES/UTIL/FILES.BBS\n"), std::string::npos) << dry.out;

  ProcessResult run = fsys({"listing", "--in-place"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find(refusal + "left as it is"), std::string::npos) << run.err;
  EXPECT_EQ(readFile(lists), listing);
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/LISTS/FILES.BBS.bak"));
  EXPECT_EQ(run.out.find("area 5"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("area 1 Utilities: FILES/UTIL/FILES.BBS, 5 files: 5 updated"), std::string::npos)
      << run.out;

  // Asked for, the counter goes where tarvick.prm says, over the size.
  ProcessResult despite = fsys({"listing", "--in-place", "--despite-layout"});
  EXPECT_EQ(despite.exitCode, 0) << despite.err;
  EXPECT_EQ(readFile(lists), "BBSLIST.TXT  [  5]2345  01-15-95  List of the boards of the bay area\r\n");
  EXPECT_EQ(readFile(dir.path() / "FILES/LISTS/FILES.BBS.bak"), listing);
}

// The sysop gave DISKED.ZIP a new description in the listing after the
// import, while the board counted downloads into the filebase: the
// filebase's older description would be written over the new one. The
// listing is left until tarvick has taken it in; then it is written, the
// sysop's text kept and the count brought up to date.
TEST_F(FsysEndToEnd, InPlaceLeavesAListingChangedSinceTheImportBegan) {
  copyDemoBoard();
  import();
  updateFilebase(dir, "UPDATE files SET downloads = downloads + 1;");
  const fs::path util = dir.path() / "FILES/UTIL/FILES.BBS";
  std::string edited = readFile(util);
  const std::string before = "DISKED.ZIP   [  3] Sector-level disk editor with undo.\r\n";
  const std::string after = "DISKED.ZIP   [  3] Sector-level disk editor with undo and redo.\r\n";
  ASSERT_NE(edited.find(before), std::string::npos) << edited;
  edited.replace(edited.find(before), before.size(), after);
  dir.write("FILES/UTIL/FILES.BBS", edited);
  // Saved in the moment the import began: the latest time that counts as
  // a change the import may not have read.
  setModified(util, importBegan(dir));
  const std::string refusal = "fsys: area 1 Utilities: FILES/UTIL/FILES.BBS changed at ";

  ProcessResult dry = fsys({"listing", "--in-place", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 3) << dry.err;
  EXPECT_NE(dry.err.find(refusal), std::string::npos) << dry.err;
  EXPECT_NE(dry.err.find(", after the last import began ("), std::string::npos) << dry.err;
  EXPECT_NE(dry.err.find("): --in-place would leave it as it is, so that the change is not written over with "
                         "the filebase's older text; run tarvick first to take it in (--despite-changes writes "
                         "over it)\n"),
            std::string::npos)
      << dry.err;
  EXPECT_EQ(dry.out.find("FILES/UTIL"), std::string::npos) << dry.out;
  EXPECT_NE(dry.out.find("--- FILES/GAMES/files.bbs\n"), std::string::npos) << dry.out;
  // What writing it over would undo.
  ProcessResult over = fsys({"listing", "--in-place", "--dry-run", "--despite-changes"});
  EXPECT_EQ(over.exitCode, 0) << over.err;
  EXPECT_NE(over.out.find("\n-" + after), std::string::npos) << over.out;
  EXPECT_NE(over.out.find("\n+DISKED.ZIP   [  4] Sector-level disk editor with undo.\r\n"), std::string::npos)
      << over.out;

  ProcessResult run = fsys({"listing", "--in-place"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
  EXPECT_EQ(readFile(util), edited);
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/UTIL/FILES.BBS.bak"));
  EXPECT_TRUE(fs::exists(dir.path() / "FILES/GAMES/files.bbs.bak"));

  import();
  ASSERT_EQ(fsys({"prune", "--duplicates"}).exitCode, 0);
  ProcessResult taken = fsys({"listing", "--in-place"});
  EXPECT_EQ(taken.exitCode, 0) << taken.err;
  EXPECT_EQ(taken.err, "");
  EXPECT_NE(readFile(util).find("\r\nDISKED.ZIP   [  4] Sector-level disk editor with undo and redo.\r\n"),
            std::string::npos)
      << readFile(util);
  EXPECT_EQ(readFile(dir.path() / "FILES/UTIL/FILES.BBS.bak"), edited);
  // Written since the import, but as the filebase has them: nothing is refused.
  ProcessResult again = fsys({"listing", "--in-place"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.err, "");
}

// A filebase without the note of its last import (imported by an earlier
// tarvick, or copied without it) cannot tell a listing it took in from
// one changed since: every listing that would change is left, until an
// import notes its beginning.
TEST_F(FsysEndToEnd, InPlaceWithoutTheNoteOfAnImportWaitsForOne) {
  copyDemoBoard();
  import();
  updateFilebase(dir, "UPDATE files SET downloads = downloads + 1;");
  fs::remove(dir.path() / "filebase.db-imported");
  const std::string util = readFile(dir.path() / "FILES/UTIL/FILES.BBS");
  ProcessResult run = fsys({"listing", "--in-place"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  for (const char* listing :
       {"area 1 Utilities: FILES/UTIL/FILES.BBS", "area 2 Games: FILES/GAMES/files.bbs",
        "area 4 Texts: FILES/TEXTS/Files.Bbs"})
    EXPECT_NE(run.err.find(std::string("fsys: ") + listing + ": no import noted when it began (./filebase.db-imported"),
              std::string::npos)
        << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(readFile(dir.path() / "FILES/UTIL/FILES.BBS"), util);

  import();
  ProcessResult after = fsys({"listing", "--in-place"});
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_TRUE(fs::exists(dir.path() / "FILES/UTIL/FILES.BBS.bak"));
}

}  // namespace
}  // namespace tarvick::testing
