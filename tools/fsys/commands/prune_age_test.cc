// fsys prune --older-than and --max-files over a table of cases: which
// files go (record, listing entry, file), and which stay.
#include <gtest/gtest.h>

#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::daysAgo;
using testing::runTool;

// Each record as "area:name", in the order the filebase gives them; the comparisons below depend
// on that order.
std::vector<std::string> namesOf(const tarvick::testing::TempDir& dir) {
  return testing::recordLines(dir, [](const fsys::FileRecord& f) {
    return std::to_string(*f.area) + ":" + *f.name;
  });
}

// Two areas: files of every age, downloaded or not, one not on disk.
class PruneByAgeTest : public ::testing::Test {
 protected:
  // The board is built by a static function, so that the table test can build a fresh one for each
  // case while the other test uses the fixture's own.
  void SetUp() override { board(dir); }
  static void board(const tarvick::testing::TempDir& dir) {
    dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH UTIL\nAREAEND\n"
                            "AREABEGIN\nNAME Games\nDLPATH GAMES\nAREAEND\n");
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n");
    // The fields are name, area, size, downloads, date, time and description. Dates count back
    // from today, so the ages stay the same whenever the test runs.
    testing::writeFilebase(dir, {"UTIL", "GAMES"},
                           {{"ANCIENT.ZIP", 1, 1, 4, daysAgo(400), 0, "Old, downloaded."},
                            {"UNLOVED.ZIP", 1, 1, 0, daysAgo(200), 0, "Old, never downloaded."},
                            {"OFFLINE.ZIP", 1, 1, 0, daysAgo(500), 0, "Old, not on disk."},
                            {"MONTH.ZIP", 1, 1, 0, daysAgo(30), 0, "A month old."},
                            {"TODAY.ZIP", 1, 1, 2, daysAgo(0), 0, "New."},
                            {"OLDGAME.ZIP", 2, 1, 9, daysAgo(365), 0, "An old game."},
                            {"NEWGAME.ZIP", 2, 1, 0, daysAgo(1), 0, "A new game."}});
    // Only Utilities gets a listing, so removals in Games also cover an area with no FILES.BBS to
    // edit.
    dir.write("UTIL/FILES.BBS", "ANCIENT.ZIP  [  4] Old, downloaded.\n"
                                "UNLOVED.ZIP  [  0] Old, never downloaded.\n"
                                "OFFLINE.ZIP  [  0] Old, not on disk.\n"
                                "MONTH.ZIP    [  0] A month old.\n"
                                "TODAY.ZIP    [  2] New.\n");
    // OFFLINE.ZIP is left out on purpose: it has a record and a listing entry but no file. Each
    // file holds its own path as content, which the --keep-file test reads back.
    for (const char* f : {"UTIL/ANCIENT.ZIP", "UTIL/UNLOVED.ZIP", "UTIL/MONTH.ZIP", "UTIL/TODAY.ZIP",
                          "GAMES/OLDGAME.ZIP", "GAMES/NEWGAME.ZIP"})
      dir.write(f, f);
  }
  tarvick::testing::TempDir dir;
};

// In the order written to the filebase, so that what is left after a case can be compared as a
// list.
const std::vector<std::string> kAll = {"1:ANCIENT.ZIP", "1:UNLOVED.ZIP", "1:OFFLINE.ZIP", "1:MONTH.ZIP",
                                       "1:TODAY.ZIP",   "2:OLDGAME.ZIP", "2:NEWGAME.ZIP"};

TEST_F(PruneByAgeTest, RemovesTheOldFilesOnDiskAndKeepsTheRest) {
  // MONTH.ZIP is exactly 30 days old: it stays at --older-than 30 and goes at 29, so the limit
  // itself is not yet too old. With --max-files 2, Utilities has four files on disk and loses two,
  // while Games has two and loses none. With --never-downloaded and a limit of 1, only UNLOVED.ZIP
  // and MONTH.ZIP compete in Utilities, and the older goes.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> gone;
  } cases[] = {
      {{"--older-than", "100"}, {"1:ANCIENT.ZIP", "1:UNLOVED.ZIP", "2:OLDGAME.ZIP"}},
      {{"--older-than", "100", "--never-downloaded"}, {"1:UNLOVED.ZIP"}},
      {{"--older-than", "100", "--area", "Games"}, {"2:OLDGAME.ZIP"}},
      {{"--older-than", "30"}, {"1:ANCIENT.ZIP", "1:UNLOVED.ZIP", "2:OLDGAME.ZIP"}},
      {{"--older-than", "29"}, {"1:ANCIENT.ZIP", "1:UNLOVED.ZIP", "1:MONTH.ZIP", "2:OLDGAME.ZIP"}},
      {{"--max-files", "2"}, {"1:ANCIENT.ZIP", "1:UNLOVED.ZIP"}},
      {{"--max-files", "1", "--never-downloaded"}, {"1:UNLOVED.ZIP"}},
      {{"--max-files", "0", "--area", "2"}, {"2:OLDGAME.ZIP", "2:NEWGAME.ZIP"}},
      {{"--older-than", "100", "--dry-run"}, {}},
  };
  for (const Case& c : cases) {
    // A board of its own for each case, since a run removes files for good.
    tarvick::testing::TempDir fresh;
    board(fresh);
    std::vector<std::string> args = {"-d", fresh.str(), "prune"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = runTool(args);
    SCOPED_TRACE(run.out + run.err);
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::string> left;
    // What should be left is everything not named as gone, OFFLINE.ZIP included.
    for (const std::string& f : kAll)
      if (std::find(c.gone.begin(), c.gone.end(), f) == c.gone.end()) left.push_back(f);
    EXPECT_EQ(namesOf(fresh), left);
    for (const std::string& f : c.gone) {
      // "1:ANCIENT.ZIP" becomes "UTIL/ANCIENT.ZIP": the first character is the area, the name
      // starts at the third.
      const std::string path = (f[0] == '1' ? "UTIL/" : "GAMES/") + f.substr(2);
      EXPECT_FALSE(std::filesystem::exists(fresh.path() / path)) << path;
      EXPECT_EQ(fresh.read("UTIL/FILES.BBS").find(f.substr(2)), std::string::npos) << f;
    }
    // An entry whose file is gone is prune --missing's.
    EXPECT_NE(fresh.read("UTIL/FILES.BBS").find("OFFLINE.ZIP"), std::string::npos);
  }
}

TEST_F(PruneByAgeTest, KeepFileAndTheOptionsThatDoNotGoTogether) {
  // Only ANCIENT.ZIP, 400 days old, is past 380 and on disk; OLDGAME.ZIP at 365 days stays.
  auto kept = runTool({"-d", dir.str(), "prune", "--older-than", "380", "--keep-file"});
  EXPECT_EQ(kept.exitCode, 0) << kept.err;
  EXPECT_EQ(namesOf(dir), (std::vector<std::string>{"1:UNLOVED.ZIP", "1:OFFLINE.ZIP", "1:MONTH.ZIP", "1:TODAY.ZIP",
                                                    "2:OLDGAME.ZIP", "2:NEWGAME.ZIP"}));
  // The content is unchanged, though the record is gone.
  EXPECT_EQ(dir.read("UTIL/ANCIENT.ZIP"), "UTIL/ANCIENT.ZIP");
  EXPECT_NE(kept.out.find("fsys prune: removed 1 record, 1 listing entry, 0 files"), std::string::npos) << kept.out;
  // The age options do not mix with --duplicates or --missing, nor --keep-file with --duplicates:
  // each pair is bad usage, exit code 2.
  for (std::vector<std::string> args : {std::vector<std::string>{"--older-than", "1", "--duplicates"},
                                        {"--missing", "--never-downloaded"},
                                        {"--duplicates", "--keep-file"}}) {
    args.insert(args.begin(), {"-d", dir.str(), "prune"});
    EXPECT_EQ(runTool(args).exitCode, 2);
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
