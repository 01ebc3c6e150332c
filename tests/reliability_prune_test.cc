// fsys prune, the tool's one writer, held to what an import is held to.
// Killed with SIGKILL at calls spread over a large prune and over its
// commit, it leaves the filebase as it was or fully pruned, never in part,
// and it passes SQLite's integrity check; another writer keeps it waiting,
// then turned away with a clear message and nothing changed; a reader does
// not hinder it. A pruned filebase takes the next import.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

using testing::SqliteSession;

// Runs fsys against real filebases and judges it by exit code, messages, SQL counts and
// whole-filebase dumps. PruneReliability gives each test a doubled board of its own. Its kill test
// first records a complete prune, then uses that trace to choose the calls to die at and that dump
// as the one acceptable result besides the untouched state. The other three hold a second SQLite
// session open around a prune. PruneUnreadDirectory builds a small two-area board instead, spoils
// one area's directory after the import, and checks that the other area is still pruned.
constexpr int kAreas = 6;
constexpr int kFilesPerArea = 300;

// A board imported twice, so that every record is doubled, and with every
// tenth file gone from disk since.
void writeImportedBoard(const TempDir& board) {
  // File names take columns 1 to 12 and descriptions start at column 14, so the listing lines
  // built below must keep to these columns.
  board.write("tarvick.prm", "FILENAMESTART 1\r\nFILENAMELEN 12\r\nFDESCSTART 14\r\n");
  std::string areas;
  for (int area = 0; area < kAreas; ++area) {
    std::string directory = "FILES/AREA" + std::to_string(area);
    std::string listing;
    for (int i = 0; i < kFilesPerArea; ++i) {
      std::string name = "F" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      // Sizes run from 0 to 30 bytes and start again, so file 31 is empty like file 0.
      board.write(directory + "/" + name, std::string(static_cast<std::size_t>(i % 31), 'x'));
      // Padding to 13 characters puts the description in column 14: F0_5.ZIP has 8 characters and
      // gets 5 spaces. The name on disk was written above, before the padding.
      name.resize(13, ' ');
      listing += name + "File " + std::to_string(i) + " of area " + std::to_string(area) +
                 ", described at some length so that the description pass has work.\r\n";
    }
    board.write(directory + "/FILES.BBS", listing);
    areas += testing::areaBlock("Area" + std::to_string(area), "FILES\\AREA" + std::to_string(area), "\r\n");
  }
  board.write("File_Areas", areas);
  // The second run registers the same files again, which makes 2 * 6 * 300 = 3600 records for 1800
  // files.
  for (int run = 0; run < 2; ++run) {
    ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.str());
    ASSERT_EQ(imported.exitCode, 0) << imported.out;
  }
  // Removes files 0, 10, ... 290 of each area, 30 per area and 180 in all. This must follow the
  // imports, so that records exist for files that are gone; the listings keep naming them.
  for (int area = 0; area < kAreas; ++area)
    for (int i = 0; i < kFilesPerArea; i += 10)
      std::filesystem::remove(board.path() / ("FILES/AREA" + std::to_string(area)) /
                              ("F" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP"));
}

// The environment carries variables such as TARVICK_TRACE to the run; an empty list gives a plain
// prune. Both prune options are given, so older duplicates and records of absent files go in the
// same run.
ProcessResult runPrune(const TempDir& board,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
  return testing::runInBoard({FSYS_BINARY, "prune", "--duplicates", "--missing"}, board.path(), environment);
}

// Returns what the sqlite3 program prints, so the number comes with a newline and expected values
// need one too.
std::string count(const TempDir& board, const char* table) {
  return testing::sqlite3(board.str(), std::string("SELECT count(*) FROM ") + table + ";");
}

class PruneReliability : public ::testing::Test {
 protected:
  // A fatal failure here, or in the board writer it calls, makes gtest skip the test body, so no
  // test runs on a half-built board.
  void SetUp() override {
    ASSERT_FALSE(testing::sqlite3Program().empty())
        << "the sqlite3 program is needed to look into the filebase";
    writeImportedBoard(board_);
  }
  TempDir board_;
};

TEST_F(PruneReliability, KilledAtAnyMomentTheFilebaseIsAsBeforeOrFullyPruned) {
  SavedFilebase saved;
  // Saved before the first prune, because the complete run below uses up the doubled filebase and
  // each kill needs it back.
  saved.save(board_.path());
  const std::string before = testing::dumpFilebase(board_.str());
  ASSERT_EQ(count(board_, "files"), std::to_string(2 * kAreas * kFilesPerArea) + "\n");

  std::string tracePath = (board_.path() / "trace").string();
  // A prune without a kill. It yields the trace, which has one character for each counted call,
  // and the dump that a finished prune must match.
  ProcessResult complete = runPrune(board_, {{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(complete.exitCode, 0) << complete.err;
  std::string trace = testing::takeTrace(tracePath);
  const std::string after = testing::dumpFilebase(board_.str());
  // Half the records were older duplicates; of the rest, every tenth file
  // is gone from disk.
  ASSERT_EQ(count(board_, "files"), std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\n");
  // The index must shrink with the records: 6 * 300 * 9 / 10 = 1620 in both tables.
  ASSERT_EQ(count(board_, "index_entries"), std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\n");

  // The calls up to the last statement, and the writes and syncs after it
  // (the commit).
  std::size_t lastStep = trace.rfind('S');
  ASSERT_NE(lastStep, std::string::npos)
      << "no statement counted; is fsys linked with a shared SQLite and the shim loaded?";
  std::vector<long> work, commit = testing::commitCalls(trace);
  // Calls are numbered from 1 while the trace is indexed from 0, so the character at index 0 is
  // call 1 and the last statement is call lastStep + 1.
  for (std::size_t i = 0; i <= lastStep; ++i) work.push_back(static_cast<long>(i) + 1);
  ASSERT_FALSE(commit.empty()) << "no write or sync after the last statement";
  std::vector<long> points = testing::spread(work, 16);
  std::vector<long> commitPoints = testing::spread(commit, 4);

  int whole = 0;
  // Kills one prune at the given call and compares what is left. Up to the last statement only the
  // old state is accepted; within the commit either whole state is, since the kill may fall on
  // either side of the point where the transaction counts as stored.
  auto killAt = [&](long call, bool afterAllowed) {
    std::string held = testing::killedAt(call, saved, board_.path(),
                                         [&](const auto& variables) { return runPrune(board_, variables); });
    if (afterAllowed && held == after) {
      // Counted for the printed summary only; no particular number of finished commits is
      // required.
      ++whole;
    } else {
      EXPECT_EQ(held, before) << "call " << call << ": the filebase was pruned in part";
    }
    // A plain prune must then succeed on whatever the killed run left behind. From the old state
    // it does the whole work, from the pruned state it finds nothing to remove, and both must end
    // in the same dump.
    ProcessResult next = runPrune(board_, {});
    EXPECT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(testing::dumpFilebase(board_.str()), after) << "call " << call;
  };
  for (long call : points) killAt(call, false);
  for (long call : commitPoints) killAt(call, true);
  std::printf("[ kill points ] prune: %zu calls, %zu in the commit; killed at %zu and %zu of them, "
              "%d of the last left the pruned filebase\n",
              trace.size(), commit.size(), points.size(), commitPoints.size(), whole);

  // The pruned filebase takes the next import, which registers every file
  // still listed once more.
  ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board_.str());
  EXPECT_EQ(imported.exitCode, 0) << imported.out;
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  // The import adds 1620 records to the 1620 left, 3240 in all. The 180 files gone from disk are
  // still named in the listings but get no new record.
  EXPECT_EQ(count(board_, "files"), std::to_string(2 * kAreas * kFilesPerArea * 9 / 10) + "\n");
}

TEST_F(PruneReliability, AWriterThatKeepsItsTransactionTurnsPruneAway) {
  const std::string before = testing::dumpFilebase(board_.str());
  SqliteSession writer(board_.str());
  // BEGIN IMMEDIATE takes the write lock at once, and the uncommitted row would show in the final
  // dump if it were ever stored. The printed marker tells the test that the statements before it
  // have run, so prune cannot start ahead of the lock.
  writer.send("BEGIN IMMEDIATE;\nINSERT INTO paths VALUES (99, 'HELD');\n.print locked\n");
  ASSERT_NE(writer.readUntil("locked").find("locked"), std::string::npos);

  ProcessResult turnedAway = runPrune(board_, {});
  EXPECT_EQ(turnedAway.exitCode, 1);
  EXPECT_EQ(turnedAway.out, "");
  EXPECT_EQ(turnedAway.err,
            "fsys: ./filebase.db: another program is writing to the filebase; try again when it "
            "has finished\n");

  // The lock is released before the filebase is compared, and the last prune shows that the
  // refusal was due to the lock alone.
  writer.send("ROLLBACK;\n.print done\n");
  EXPECT_NE(writer.readUntil("done").find("done"), std::string::npos);
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(testing::dumpFilebase(board_.str()), before);
  EXPECT_EQ(runPrune(board_, {}).exitCode, 0);
}

TEST_F(PruneReliability, AWriterThatFinishesWithinTheWaitOnlyDelaysPrune) {
  SqliteSession writer(board_.str());
  // The whole script is sent in advance because runPrune blocks this test until prune ends. The
  // sqlite3 program itself sleeps for two seconds with the lock held and then commits, which has
  // to fit within the time prune is ready to wait.
  writer.send(
      "BEGIN IMMEDIATE;\nINSERT INTO paths VALUES (99, 'HELD');\n.print locked\n.shell sleep "
      "2\nCOMMIT;\n");
  ASSERT_NE(writer.readUntil("locked").find("locked"), std::string::npos);
  ProcessResult delayed = runPrune(board_, {});
  EXPECT_EQ(delayed.exitCode, 0) << delayed.err;
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(count(board_, "files"), std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\n");
  // The writer's row must still be there: its commit went through, and the prune that followed did
  // not undo it.
  EXPECT_EQ(testing::sqlite3(board_.str(), "SELECT CAST(path AS TEXT) FROM paths WHERE "
                                           "path_index = 99;"),
            "HELD\n");
}

TEST_F(PruneReliability, AReaderDoesNotHinderPruneAndKeepsItsView) {
  SqliteSession reader(board_.str());
  // A plain BEGIN takes no snapshot; the first SELECT does. Without that SELECT the reader would
  // start its view after the prune and see 1620 records instead of 3600.
  reader.send("BEGIN;\nSELECT count(*) FROM files;\n.print reading\n");
  const std::string all = std::to_string(2 * kAreas * kFilesPerArea);
  EXPECT_EQ(reader.readUntil("reading"), all + "\nreading\n");
  ProcessResult pruned = runPrune(board_, {});
  EXPECT_EQ(pruned.exitCode, 0) << pruned.err;
  // The first count still belongs to the old snapshot and gives 3600. COMMIT ends it, so the
  // second count sees the 1620 records left by prune.
  reader.send("SELECT count(*) FROM files;\nCOMMIT;\nSELECT count(*) FROM files;\n.print done\n");
  EXPECT_EQ(reader.readUntil("done"),
            all + "\n" + std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\ndone\n");
  EXPECT_EQ(reader.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
}

// prune --missing on a download directory it cannot read whole, or that
// is not there at all: as far as it can tell, every file of the area is
// gone, and yet the files may all be on disk. Their records are kept and
// the directory reported (exit code 3), while the rest of the board is
// pruned as usual; only --missing-directories removes the records of a
// directory that does not exist.
struct UnreadDirectoryCase {
  const char* name;
  bool asAnotherUser;  // the directory belongs to root; fsys runs as nobody
  // Called with FILES/KEEP once the import is done and the board has been handed to its user.
  std::function<void(const std::filesystem::path& directory)> change;
  bool optIn;  // --missing-directories
  // Must not be null, since the test reads its first character to choose between the two outcomes.
  const char* said;  // the end of the "kept" line; empty: the records go
};

// Found by gtest through the namespace of the type, so that a failure shows the case's name rather
// than the raw bytes of the struct.
void PrintTo(const UnreadDirectoryCase& c, std::ostream* out) { *out << c.name; }

class PruneUnreadDirectory : public ::testing::TestWithParam<UnreadDirectoryCase> {};

// Needs root. fsys runs as neither owner nor group of the directory, so the last digit of the mode
// decides what it may do: 0 nothing, 1 only pass through, 4 only list names.
void ownedByRoot(const std::filesystem::path& directory, mode_t mode) {
  ASSERT_EQ(::chown(directory.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(directory.c_str(), mode), 0);
}

const UnreadDirectoryCase kUnreadDirectoryCases[] = {
    {"OfAnotherUserMode700", true, [](const auto& d) { ownedByRoot(d, 0700); }, false,
     "cannot be read (Permission denied)"},
    {"SearchableOnlyMode711", true, [](const auto& d) { ownedByRoot(d, 0711); }, false,
     "cannot be read (Permission denied)"},
    {"ListableButNotSearchableMode744", true, [](const auto& d) { ownedByRoot(d, 0744); }, false,
     "cannot be read (Permission denied)"},
    {"ALoopOfSymbolicLinks", false,
     [](const auto& d) {
       // The link is named KEEP and points to the relative name KEEP, that is, to itself, so
       // resolving it never ends. The files survive in KEEP.away.
       std::filesystem::rename(d, d.string() + ".away");
       std::filesystem::create_symlink(d.filename(), d);
     },
     false, "cannot be read (Too many levels of symbolic links)"},
    {"MissingAltogether", false,
     [](const auto& d) { std::filesystem::rename(d, d.string() + ".away"); }, false,
     "does not exist (No such file or directory); --missing-directories removes them"},
    {"MissingAltogetherAndAskedFor", false,
     [](const auto& d) { std::filesystem::rename(d, d.string() + ".away"); }, true, ""},
    {"UnreadableEvenWhenAskedFor", true, [](const auto& d) { ownedByRoot(d, 0700); }, true,
     "cannot be read (Permission denied)"},
};

TEST_P(PruneUnreadDirectory, KeepsItsRecordsAndSaysWhy) {
  const UnreadDirectoryCase& c = GetParam();
  const std::string setpriv = testing::findProgram("setpriv");
  const bool root = ::geteuid() == 0;
  // Only root can give a directory away, so these cases cannot be set up by an ordinary user; the
  // rename and link cases still run.
  if (c.asAnotherUser && !root) GTEST_SKIP() << "needs root to give the directory to another user than fsys's";
  if (root && setpriv.empty()) GTEST_SKIP() << "running as root, and no setpriv to run fsys as the board's user";
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  TempDir top;
  const std::filesystem::path board = top.path() / "board";
  std::filesystem::create_directories(board / "FILES" / "KEEP");
  std::filesystem::create_directories(board / "FILES" / "OTHER");
  auto write = [&](const std::filesystem::path& file, const std::string& bytes) {
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr) << file;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  };
  write(board / "tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  write(board / "File_Areas", testing::areaBlock("Keep", "FILES\\KEEP") + testing::areaBlock("Other", "FILES\\OTHER"));
  write(board / "FILES/KEEP/FILES.BBS", "K1.ZIP       one\nK2.ZIP       two\nK3.ZIP       three\n");
  for (const char* name : {"K1.ZIP", "K2.ZIP", "K3.ZIP"}) write(board / "FILES/KEEP" / name, name);
  write(board / "FILES/OTHER/FILES.BBS", "GONE.ZIP     gone since\nHERE.ZIP     still here\n");
  write(board / "FILES/OTHER/GONE.ZIP", "gone");
  write(board / "FILES/OTHER/HERE.ZIP", "here");
  // Runs before any change of owner or mode, so the import sees both areas whole and registers all
  // five files.
  ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.string());
  ASSERT_EQ(imported.exitCode, 0) << imported.out;
  std::filesystem::remove(board / "FILES/OTHER/GONE.ZIP");

  std::vector<std::string> command;
  if (root) {
    // The board belongs to its own user, who runs fsys; root reads every
    // directory whatever its mode.
    ::chmod(top.path().c_str(), 0755);
    // Comes after the import so that the filebase it created changes owner too. The iterator does
    // not yield the board directory itself, which therefore gets its own chown below; fsys must be
    // able to create SQLite's side files there.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board))
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    ASSERT_EQ(::chown(board.c_str(), 65534, 65534), 0);
    // Dropping root's supplementary groups as well leaves fsys no group rights to a directory
    // owned by root.
    command = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  // Must follow the ownership loop, which would otherwise hand KEEP back to the user fsys runs as
  // and make it readable again.
  c.change(board / "FILES" / "KEEP");
  command.insert(command.end(), {FSYS_BINARY, "prune", "--missing"});
  if (c.optIn) command.emplace_back("--missing-directories");
  ProcessResult pruned = testing::runProcess(command, board.string());

  // Areas are numbered in the order of File_Areas: 1 is Keep, 2 is Other.
  const std::string keep = testing::sqlite3(board.string(), "SELECT count(*) FROM files WHERE area = 1;");
  const std::string other = testing::sqlite3(board.string(), "SELECT CAST(name AS TEXT) FROM files WHERE area = 2;");
  EXPECT_EQ(other, "HERE.ZIP\n") << "the readable area was not pruned as usual";
  EXPECT_EQ(testing::integrityCheck(board.string()), "ok\n");
  EXPECT_EQ(pruned.err, "");
  // With the records gone, the removed count is 4: the three of KEEP and GONE.ZIP.
  if (*c.said == '\0') {
    EXPECT_EQ(pruned.exitCode, 0) << pruned.out;
    EXPECT_EQ(keep, "0\n");
    EXPECT_NE(pruned.out.find("K1.ZIP  record 1"), std::string::npos) << pruned.out;
    EXPECT_NE(pruned.out.find("fsys prune: removed 4 records\n"), std::string::npos) << pruned.out;
  } else {
    // GONE.ZIP is the one record removed; the three of KEEP stay, and exit code 3 marks a prune
    // that succeeded but left records unchecked.
    EXPECT_EQ(pruned.exitCode, 3) << pruned.out;
    EXPECT_EQ(keep, "3\n") << "records of files that may well be on disk were removed";
    EXPECT_NE(pruned.out.find("kept  1 Keep  3 records: the download directory FILES/KEEP " +
                              std::string(c.said) + "\n"),
              std::string::npos)
        << pruned.out;
    EXPECT_NE(pruned.out.find("fsys prune: removed 1 record; 3 records in 1 download directory that "
                              "could not be read kept unchecked\n"),
              std::string::npos)
        << pruned.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Directories, PruneUnreadDirectory, ::testing::ValuesIn(kUnreadDirectoryCases),
                         testing::CaseNamer());

}  // namespace
}  // namespace tarvick
