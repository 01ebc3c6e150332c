// fsys prune, the tool's one writer, held to what an import is held to.
// Killed with SIGKILL at calls spread over a large prune and over its
// commit, it leaves the filebase as it was or fully pruned, never in part,
// and it passes SQLite's integrity check; another writer keeps it waiting,
// then turned away with a clear message and nothing changed; a reader does
// not hinder it. A pruned filebase takes the next import.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

using testing::ProcessResult;
using testing::SavedFilebase;
using testing::ScopedEnvironment;
using testing::SqliteSession;
using testing::TempDir;

constexpr int kAreas = 6;
constexpr int kFilesPerArea = 300;

// A board imported twice, so that every record is doubled, and with every
// tenth file gone from disk since.
void writeImportedBoard(const TempDir& board) {
  board.write("tarvick.prm", "FILENAMESTART 1\r\nFILENAMELEN 12\r\nFDESCSTART 14\r\n");
  std::string areas;
  for (int area = 0; area < kAreas; ++area) {
    std::string directory = "FILES/AREA" + std::to_string(area);
    std::string listing;
    for (int i = 0; i < kFilesPerArea; ++i) {
      std::string name = "F" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      board.write(directory + "/" + name, std::string(static_cast<std::size_t>(i % 31), 'x'));
      name.resize(13, ' ');
      listing += name + "File " + std::to_string(i) + " of area " + std::to_string(area) +
                 ", described at some length so that the description pass has work.\r\n";
    }
    board.write(directory + "/FILES.BBS", listing);
    areas += testing::areaBlock("Area" + std::to_string(area), "FILES\\AREA" + std::to_string(area), "\r\n");
  }
  board.write("File_Areas", areas);
  for (int run = 0; run < 2; ++run) {
    ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.str());
    ASSERT_EQ(imported.exitCode, 0) << imported.out;
  }
  for (int area = 0; area < kAreas; ++area)
    for (int i = 0; i < kFilesPerArea; i += 10)
      std::filesystem::remove(board.path() / ("FILES/AREA" + std::to_string(area)) /
                              ("F" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP"));
}

ProcessResult runPrune(const TempDir& board,
                       const std::vector<std::pair<std::string, std::string>>& environment) {
  return testing::runInBoard({FSYS_BINARY, "prune", "--duplicates", "--missing"}, board.path(), environment);
}

std::string count(const TempDir& board, const char* table) {
  return testing::sqlite3(board.str(), std::string("SELECT count(*) FROM ") + table + ";");
}

class PruneReliability : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::sqlite3Program().empty())
        << "the sqlite3 program is needed to look into the filebase";
    writeImportedBoard(board_);
  }
  TempDir board_;
};

TEST_F(PruneReliability, KilledAtAnyMomentTheFilebaseIsAsBeforeOrFullyPruned) {
  SavedFilebase saved;
  saved.save(board_.path());
  const std::string before = testing::dumpFilebase(board_.str());
  ASSERT_EQ(count(board_, "files"), std::to_string(2 * kAreas * kFilesPerArea) + "\n");

  std::string tracePath = (board_.path() / "trace").string();
  ProcessResult complete = runPrune(board_, {{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(complete.exitCode, 0) << complete.err;
  std::string trace = testing::takeTrace(tracePath);
  const std::string after = testing::dumpFilebase(board_.str());
  // Half the records were older duplicates; of the rest, every tenth file
  // is gone from disk.
  ASSERT_EQ(count(board_, "files"), std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\n");
  ASSERT_EQ(count(board_, "index_entries"), std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\n");

  // The calls up to the last statement, and the writes and syncs after it
  // (the commit).
  std::size_t lastStep = trace.rfind('S');
  ASSERT_NE(lastStep, std::string::npos)
      << "no statement counted; is fsys linked with a shared SQLite and the shim loaded?";
  std::vector<long> work, commit = testing::commitCalls(trace);
  for (std::size_t i = 0; i <= lastStep; ++i) work.push_back(static_cast<long>(i) + 1);
  ASSERT_FALSE(commit.empty()) << "no write or sync after the last statement";
  std::vector<long> points = testing::spread(work, 16);
  std::vector<long> commitPoints = testing::spread(commit, 4);

  int whole = 0;
  auto killAt = [&](long call, bool afterAllowed) {
    std::string held = testing::killedAt(call, saved, board_.path(),
                                         [&](const auto& variables) { return runPrune(board_, variables); });
    if (afterAllowed && held == after) {
      ++whole;
    } else {
      EXPECT_EQ(held, before) << "call " << call << ": the filebase was pruned in part";
    }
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
  EXPECT_EQ(count(board_, "files"), std::to_string(2 * kAreas * kFilesPerArea * 9 / 10) + "\n");
}

TEST_F(PruneReliability, AWriterThatKeepsItsTransactionTurnsPruneAway) {
  const std::string before = testing::dumpFilebase(board_.str());
  SqliteSession writer(board_.str());
  writer.send("BEGIN IMMEDIATE;\nINSERT INTO paths VALUES (99, 'HELD');\n.print locked\n");
  ASSERT_NE(writer.readUntil("locked").find("locked"), std::string::npos);

  ProcessResult turnedAway = runPrune(board_, {});
  EXPECT_EQ(turnedAway.exitCode, 1);
  EXPECT_EQ(turnedAway.out, "");
  EXPECT_EQ(turnedAway.err,
            "fsys: ./filebase.db: another program is writing to the filebase; try again when it "
            "has finished\n");

  writer.send("ROLLBACK;\n.print done\n");
  EXPECT_NE(writer.readUntil("done").find("done"), std::string::npos);
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(testing::dumpFilebase(board_.str()), before);
  EXPECT_EQ(runPrune(board_, {}).exitCode, 0);
}

TEST_F(PruneReliability, AWriterThatFinishesWithinTheWaitOnlyDelaysPrune) {
  SqliteSession writer(board_.str());
  writer.send(
      "BEGIN IMMEDIATE;\nINSERT INTO paths VALUES (99, 'HELD');\n.print locked\n.shell sleep "
      "2\nCOMMIT;\n");
  ASSERT_NE(writer.readUntil("locked").find("locked"), std::string::npos);
  ProcessResult delayed = runPrune(board_, {});
  EXPECT_EQ(delayed.exitCode, 0) << delayed.err;
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(count(board_, "files"), std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\n");
  EXPECT_EQ(testing::sqlite3(board_.str(), "SELECT CAST(path AS TEXT) FROM paths WHERE "
                                           "path_index = 99;"),
            "HELD\n");
}

TEST_F(PruneReliability, AReaderDoesNotHinderPruneAndKeepsItsView) {
  SqliteSession reader(board_.str());
  reader.send("BEGIN;\nSELECT count(*) FROM files;\n.print reading\n");
  const std::string all = std::to_string(2 * kAreas * kFilesPerArea);
  EXPECT_EQ(reader.readUntil("reading"), all + "\nreading\n");
  ProcessResult pruned = runPrune(board_, {});
  EXPECT_EQ(pruned.exitCode, 0) << pruned.err;
  reader.send("SELECT count(*) FROM files;\nCOMMIT;\nSELECT count(*) FROM files;\n.print done\n");
  EXPECT_EQ(reader.readUntil("done"),
            all + "\n" + std::to_string(kAreas * kFilesPerArea * 9 / 10) + "\ndone\n");
  EXPECT_EQ(reader.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
}

}  // namespace
}  // namespace tarvick
