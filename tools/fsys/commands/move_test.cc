// fsys move over a table of cases on a board of two areas, the copy it
// makes across file systems, and a move a killed run left half done.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "commands/file_move.h"
#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"
#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

// The records, as "id:area:pathIndex:name=description".
std::vector<std::string> recordsOf(const tarvick::testing::TempDir& dir) {
  // Id, area, path index and name are read without a check, so a record lacking one of them cannot
  // be listed here. A missing description is shown as an empty one.
  return testing::recordLines(dir, [](const fsys::FileRecord& f) {
    return std::to_string(*f.id) + ":" + std::to_string(*f.area) + ":" + std::to_string(*f.pathIndex) + ":" +
           *f.name + "=" + f.description.value_or("");
  });
}

// The first entry spans two lines, so moving it has to take the continuation line too. No Ctrl-Z
// ends this listing, unlike the games' one, so an entry added here simply goes last.
const std::string kUtil =
    "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
    "             |     extracts ZIP archives.\r\n"
    "SAME.ZIP     [  1] In both areas.\r\n"
    "DISKED.ZIP   [  3] Sector-level disk editor.\r\n";
// A Ctrl-Z ends this listing: an entry moved in must land before it.
const std::string kGames =
    "SAME.ZIP     [  5] In both areas, the games' copy.\r\n"
    "CHESS.ZIP    [  9] Chess.\r\n"
    "\x1a";

// The element at index i is the record with id i + 1, which lets the cases below replace one
// record and reuse the rest. The path index is one less than the area, and PKZ204G.EXE's two
// listing lines are one description joined by a space.
const std::vector<std::string> kRecords = {
    "1:1:0:PKZ204G.EXE=PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives.",
    "2:1:0:SAME.ZIP=In both areas.", "3:1:0:DISKED.ZIP=Sector-level disk editor.",
    "4:2:1:SAME.ZIP=In both areas, the games' copy.", "5:2:1:CHESS.ZIP=Chess."};

// The defaults describe the untouched board, so a case that gives just name, arguments and exit
// code expects no change. It is filled by position: a case that sets `said` has to spell out the
// fields before it, even where they equal the defaults.
struct MoveCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> records = kRecords;
  // The names are in sorted order. A FILES.BBS.bak that turns up in a directory fails the
  // comparison, so these defaults also state that the listing was not rewritten.
  std::vector<std::string> util = {"DISKED.ZIP", "FILES.BBS", "PKZ204G.EXE", "SAME.ZIP"};
  std::vector<std::string> games = {"CHESS.ZIP", "FILES.BBS", "SAME.ZIP"};
  std::string utilListing = kUtil;
  std::string gamesListing = kGames;
  const char* said = "";
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

// The fixture serves TEST_P and TEST_F alike. SetUp() must not call GetParam(), which has no value
// in the TEST_F tests.
class Move : public ::testing::TestWithParam<MoveCase> {
 protected:
  void SetUp() override {
    // The areas are numbered in the order they stand here: Utilities is 1 and Games is 2, the
    // numbers used by --to, --from and the journal.
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH UTIL\nAREAEND\n"
              "AREABEGIN\nNAME Games\nDLPATH GAMES\nAREAEND\n");
    // Columns count from 1 and must fit the listings above: in "PKZ204G.EXE  [ 42] PKZIP" the
    // bracket opens at column 14, the counter fills 14 to 18 and the description starts at 20. The
    // continuation mark is at column 14 as well.
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\n"
                             "FDESCSTART 20\nFDESCCONT 14\n");
    // Names, areas, download counts and descriptions must agree with the two listings, for
    // instance 42 for PKZ204G.EXE and "[ 42]" in its entry.
    testing::writeFilebase(dir, {"UTIL", "GAMES"},
                           {{"PKZ204G.EXE", 1, 10, 42, 63581, 0,
                             "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives."},
                            {"SAME.ZIP", 1, 11, 1, 63581, 0, "In both areas."},
                            {"DISKED.ZIP", 1, 12, 3, 63581, 0, "Sector-level disk editor."},
                            {"SAME.ZIP", 2, 14, 5, 63581, 0, "In both areas, the games' copy."},
                            {"CHESS.ZIP", 2, 15, 9, 63581, 0, "Chess."}});
    dir.write("UTIL/FILES.BBS", kUtil);
    dir.write("GAMES/FILES.BBS", kGames);
    // The content of a file is its own name without the directory, so a test can tell which file
    // ended up where.
    for (const char* f : {"UTIL/PKZ204G.EXE", "UTIL/SAME.ZIP", "UTIL/DISKED.ZIP", "GAMES/SAME.ZIP", "GAMES/CHESS.ZIP"})
      dir.write(f, std::string(f).substr(std::string(f).find('/') + 1));
  }
  testing::Run move(std::vector<std::string> args) {
    args.insert(args.begin(), {"-d", dir.str(), "move"});
    return runTool(args);
  }
  // The framework builds a new fixture object per test, so a case starts on its own board and sees
  // no change made by another.
  tarvick::testing::TempDir dir;
};

// The whole board is compared whatever the exit code, so a refused move is also shown to have left
// records, directories and listings alone.
TEST_P(Move, MovesTheFileItsRecordAndItsEntry) {
  const MoveCase& c = GetParam();
  auto run = move(c.args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  // An empty `said` is found at position 0, so cases without a message pass here.
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  EXPECT_EQ(recordsOf(dir), c.records);
  EXPECT_EQ(dir.names("UTIL"), c.util);
  EXPECT_EQ(dir.names("GAMES"), c.games);
  EXPECT_EQ(dir.read("UTIL/FILES.BBS"), c.utilListing);
  EXPECT_EQ(dir.read("GAMES/FILES.BBS"), c.gamesListing);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "fsys-move.journal"));
}

// A FILES.BBS.bak is expected on both sides of a completed move, since both listings are
// rewritten. The refusals exit with 3 and the dry run with 0, and none of them leaves a backup or
// any other change.
INSTANTIATE_TEST_SUITE_P(
    Cases, Move,
    ::testing::Values(
        MoveCase{"an_entry_with_continuation_lines_before_the_ctrl_z",
                 {"PKZ204G.EXE", "--to", "Games"},
                 0,
                 {"1:2:1:PKZ204G.EXE=PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives.",
                  kRecords[1], kRecords[2], kRecords[3], kRecords[4]},
                 {"DISKED.ZIP", "FILES.BBS", "FILES.BBS.bak", "SAME.ZIP"},
                 {"CHESS.ZIP", "FILES.BBS", "FILES.BBS.bak", "PKZ204G.EXE", "SAME.ZIP"},
                 "SAME.ZIP     [  1] In both areas.\r\nDISKED.ZIP   [  3] Sector-level disk editor.\r\n",
                 // on one line, as the entries of the games' listing are
                 "SAME.ZIP     [  5] In both areas, the games' copy.\r\nCHESS.ZIP    [  9] Chess.\r\n"
                 "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives.\r\n"
                 "\x1a"},
        MoveCase{"back_the_other_way_by_number",
                 {"CHESS.ZIP", "--to", "1"},
                 0,
                 {kRecords[0], kRecords[1], kRecords[2], kRecords[3], "5:1:0:CHESS.ZIP=Chess."},
                 {"CHESS.ZIP", "DISKED.ZIP", "FILES.BBS", "FILES.BBS.bak", "PKZ204G.EXE", "SAME.ZIP"},
                 {"FILES.BBS", "FILES.BBS.bak", "SAME.ZIP"},
                 kUtil + "CHESS.ZIP    [  9] Chess.\r\n",
                 "SAME.ZIP     [  5] In both areas, the games' copy.\r\n\x1a"},
        MoveCase{"a_name_the_target_area_has", {"SAME.ZIP", "--from", "1", "--to", "2"}, 3, kRecords,
                 {"DISKED.ZIP", "FILES.BBS", "PKZ204G.EXE", "SAME.ZIP"}, {"CHESS.ZIP", "FILES.BBS", "SAME.ZIP"}, kUtil,
                 kGames, "has a file of that name already"},
        MoveCase{"into_its_own_area", {"DISKED.ZIP", "--to", "Utilities"}, 3, kRecords,
                 {"DISKED.ZIP", "FILES.BBS", "PKZ204G.EXE", "SAME.ZIP"}, {"CHESS.ZIP", "FILES.BBS", "SAME.ZIP"}, kUtil,
                 kGames, "is in area 1 Utilities already"},
        MoveCase{"a_name_in_two_areas", {"SAME.ZIP", "--to", "2"}, 3, kRecords,
                 {"DISKED.ZIP", "FILES.BBS", "PKZ204G.EXE", "SAME.ZIP"}, {"CHESS.ZIP", "FILES.BBS", "SAME.ZIP"}, kUtil,
                 kGames, "is in 2 areas"},
        MoveCase{"the_dry_run", {"--dry-run", "DISKED.ZIP", "--to", "2"}, 0}),
    tarvick::testing::CaseNamer());

TEST_F(Move, AFileAlreadyInTheTargetDirectoryIsNeverWrittenOver) {
  // The spelling differs in case from DISKED.ZIP, so a check for the exact name alone would miss
  // it on a case-sensitive file system.
  dir.write("GAMES/disked.zip", "someone else's");
  auto run = move({"DISKED.ZIP", "--to", "Games"});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.err.find("GAMES/disked.zip is there already"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("GAMES/disked.zip"), "someone else's");
  EXPECT_EQ(recordsOf(dir), kRecords);
}

// The copy across file systems, forced here on one: the bytes, the
// permission bits and the modification time go with it, the source stays
// for the caller, and nothing is left under the temporary name.
TEST_F(Move, ACopyKeepsBytesModeAndModificationTime) {
  std::string bytes;
  // As 7 is odd, the pattern runs through all 256 byte values before it repeats, NUL and Ctrl-Z
  // among them. The length is no multiple of 256, so a copy in larger power-of-two blocks ends on
  // a partial one.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7);
  dir.write("UTIL/BIG.ZIP", bytes);
  const std::string from = dir.at("UTIL/BIG.ZIP"), to = dir.at("GAMES/BIG.ZIP");
  // Set explicitly, because the mode a new file gets depends on the umask.
  ASSERT_EQ(::chmod(from.c_str(), 0640), 0);
  // Access time first, then modification time. The odd nanoseconds catch a copy that carries over
  // whole seconds only.
  const timespec times[2] = {{1000000000, 5}, {1234567890, 123456789}};
  // This has to follow the write, which would set the modification time anew.
  ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), times, 0), 0);
  bool copied = false;
  std::string error;
  // The third argument forces the copy. `copied` starts false, so the check after this shows that
  // the call set it.
  ASSERT_TRUE(moveFileTo(from, to, true, copied, error)) << error;
  EXPECT_TRUE(copied);
  EXPECT_EQ(dir.read("GAMES/BIG.ZIP"), bytes);
  EXPECT_EQ(dir.read("UTIL/BIG.ZIP"), bytes);
  struct stat info {};
  ASSERT_EQ(::stat(to.c_str(), &info), 0);
  // The mask drops the file type bits, which st_mode holds beside the permissions.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
  EXPECT_FALSE(std::filesystem::exists(copyingName(to)));
  // Never over a file that is there.
  EXPECT_FALSE(moveFileTo(from, to, true, copied, error));
  EXPECT_NE(error.find("is there already"), std::string::npos) << error;
}

// A run killed after the file was moved and the target listing written,
// before the source listing and the filebase: the next command that
// writes the filebase, whichever it is (a remove of another file, a prune,
// a count), moves it to its end first, and says so.
TEST_F(Move, TheNextWriteFinishesAHalfMove) {
  // Area and path index change together: record 3 goes from 1:0 to 2:1 and record 5 from 2:1 to
  // 1:0.
  const std::string moved3 = "3:2:1:DISKED.ZIP=Sector-level disk editor.", moved5 = "5:1:0:CHESS.ZIP=Chess.";
  const std::string pkzip = kUtil.substr(0, kUtil.find("SAME.ZIP"));
  // Prune finds nothing to merge, as the two SAME.ZIP are in different areas, and count sets the 5
  // that the games' SAME.ZIP has already. Of the three, just remove changes records or listings
  // itself.
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> records;
    std::string utilBefore;  // what the listing keeps of the command's own change
  } cases[] = {
      {{"remove", "PKZ204G.EXE"}, {kRecords[1], moved3, kRecords[3], moved5}, ""},
      {{"prune", "--duplicates"}, {kRecords[0], kRecords[1], moved3, kRecords[3], moved5}, pkzip},
      {{"count", "SAME.ZIP", "--area", "2", "--set", "5"},
       {kRecords[0], kRecords[1], moved3, kRecords[3], moved5},
       pkzip},
  };
  // Each case on the board as SetUp() made it.
  const std::string util = dir.read("UTIL/FILES.BBS"), filebase = dir.read("filebase.db");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    // The write-ahead log has to go before the database file is put back, or SQLite could apply
    // its leftover pages to the restored copy. Removing a name that does not exist is no error, so
    // the first round passes too.
    for (const char* f : {"filebase.db-wal", "filebase.db-shm", "UTIL/DISKED.ZIP", "GAMES/DISKED.ZIP",
                          "UTIL/CHESS.ZIP", "GAMES/CHESS.ZIP", "UTIL/PKZ204G.EXE"})
      std::filesystem::remove(dir.path() / f);
    dir.write("filebase.db", filebase);
    dir.write("UTIL/PKZ204G.EXE", "PKZ204G.EXE");
    // Still the listing from before the move: it has DISKED.ZIP, whose file has left, and lacks
    // CHESS.ZIP, whose file has arrived.
    dir.write("UTIL/FILES.BBS", util);
    dir.write("GAMES/CHESS.ZIP", "CHESS.ZIP");
    // DISKED.ZIP moved and listed in Games; CHESS.ZIP copied between file
    // systems, killed before the source went.
    dir.write("GAMES/DISKED.ZIP", "DISKED.ZIP");
    dir.write("GAMES/FILES.BBS", "SAME.ZIP     [  5] In both areas, the games' copy.\r\n"
                                 "CHESS.ZIP    [  9] Chess.\r\n"
                                 "DISKED.ZIP   [  3] Sector-level disk editor.\r\n\x1a");
    // A line is record, source area, target area: "3 1 2" is DISKED.ZIP from Utilities to Games,
    // "5 2 1" CHESS.ZIP the other way.
    dir.write("fsys-move.journal", "3 1 2\n5 2 1\n");
    dir.write("UTIL/CHESS.ZIP", "CHESS.ZIP");
    // Both copies of CHESS.ZIP get one modification time, as a finished copy has its source's; two
    // separate writes could leave them apart. UTIME_OMIT leaves the access time as it is.
    const timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 0}};
    for (const char* f : {"UTIL/CHESS.ZIP", "GAMES/CHESS.ZIP"})
      ASSERT_EQ(::utimensat(AT_FDCWD, dir.at(f).c_str(), times, 0), 0);
    std::vector<std::string> args = {"-d", dir.str()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = runTool(args);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.err.find("an earlier fsys move was cut short"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("finished moving  1 Utilities  DISKED.ZIP  record 3 to 2 Games"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("finished moving  2 Games  CHESS.ZIP  record 5 to 1 Utilities"), std::string::npos)
        << run.out;
    EXPECT_EQ(recordsOf(dir), c.records);
    // DISKED.ZIP has lost its entry and CHESS.ZIP has gained one at the end, after whatever the
    // command itself kept.
    EXPECT_EQ(dir.read("UTIL/FILES.BBS"),
              c.utilBefore + "SAME.ZIP     [  1] In both areas.\r\nCHESS.ZIP    [  9] Chess.\r\n");
    // DISKED.ZIP was listed here before the run, so finishing the move must not add it a second
    // time.
    EXPECT_EQ(dir.read("GAMES/FILES.BBS"), "SAME.ZIP     [  5] In both areas, the games' copy.\r\n"
                                           "DISKED.ZIP   [  3] Sector-level disk editor.\r\n\x1a");
    EXPECT_EQ(dir.read("GAMES/DISKED.ZIP"), "DISKED.ZIP");
    EXPECT_EQ(dir.read("UTIL/CHESS.ZIP"), "CHESS.ZIP");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "GAMES/CHESS.ZIP"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "UTIL/DISKED.ZIP"));
    // With the journal gone, a later command has no move left to finish.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "fsys-move.journal"));
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
