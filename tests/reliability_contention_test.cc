// The filebase in use by another program. A writer that keeps its write
// transaction makes tarvick wait, then give up with a message and exit code
// 1, losing nothing of either side; a writer that finishes within the wait
// only delays the import; a reader (the board, or the sqlite3 program) does
// not hinder it at all, and keeps seeing the filebase as it was until its
// own read transaction ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

using testing::SqliteSession;

class Contention : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to hold the filebase";
    board_.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
    board_.write("Old_Areas", "AREABEGIN\nNAME Old\nDLPATH OLD\nAREAEND\n");
    board_.write("OLD/OLD.ZIP", "old");
    board_.write("OLD/FILES.BBS", "OLD.ZIP      an earlier import\n");
    board_.write("File_Areas", "AREABEGIN\nNAME New\nDLPATH NEW\nAREAEND\n");
    board_.write("NEW/NEW.ZIP", "new");
    board_.write("NEW/FILES.BBS", "NEW.ZIP      this import\n");
    ProcessResult old = run("Old_Areas");
    ASSERT_EQ(old.exitCode, 0) << old.out;
  }

  ProcessResult run(const std::string& areaFile = "File_Areas") {
    return testing::runProcess({TARVICK_BINARY, "-f" + areaFile}, board_.str());
  }

  std::string names() { return testing::sqlite3(board_.str(), "SELECT CAST(name AS TEXT) FROM files ORDER BY id;"); }

  TempDir board_;
};

TEST_F(Contention, AWriterThatKeepsItsTransactionTurnsTheImportAway) {
  SqliteSession writer(board_.str());
  writer.send("BEGIN IMMEDIATE;\nINSERT INTO paths VALUES (99, 'HELD');\n.print locked\n");
  ASSERT_NE(writer.readUntil("locked").find("locked"), std::string::npos);

  auto start = std::chrono::steady_clock::now();
  ProcessResult turnedAway = run();
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(turnedAway.exitCode, 1);
  EXPECT_NE(turnedAway.out.find("\ncheck Areas ... can't open the filebase in the current directory\n"
                                "./filebase.db: another program is writing to the filebase; try again when it "
                                "has finished\n"),
            std::string::npos)
      << turnedAway.out;
  EXPECT_TRUE(turnedAway.err.empty()) << turnedAway.err;
  std::printf("[ contention ] tarvick gave up after %.1f s\n", waited);

  // The other writer's work is kept, and nothing of the refused import is in.
  writer.send("COMMIT;\n.print committed\n");
  EXPECT_NE(writer.readUntil("committed").find("committed"), std::string::npos);
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(names(), "OLD.ZIP\n");
  EXPECT_EQ(testing::sqlite3(board_.str(), "SELECT path_index, CAST(path AS TEXT) FROM paths ORDER BY 1;"),
            "0|OLD\n99|HELD\n");

  ProcessResult later = run();
  EXPECT_EQ(later.exitCode, 0) << later.out;
  EXPECT_EQ(names(), "OLD.ZIP\nNEW.ZIP\n");
}

// A filebase another program holds locked is busy, not broken: fsys says
// so, as tarvick does, and check does not claim that tarvick would refuse
// to import into it.
TEST_F(Contention, FsysCallsAFilebaseHeldLockedBusy) {
  SqliteSession holder(board_.str());
  holder.send("PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\nSELECT count(*) FROM sqlite_schema;\n.print locked\n");
  ASSERT_NE(holder.readUntil("locked").find("locked"), std::string::npos);
  ProcessResult checked = testing::runProcess({FSYS_BINARY, "check"}, board_.str());
  EXPECT_EQ(checked.exitCode, 1);
  EXPECT_NE(checked.err.find("./filebase.db: another program holds the filebase locked; try again when it has "
                             "finished\n"),
            std::string::npos)
      << checked.err;
  EXPECT_EQ(checked.err.find("refuse"), std::string::npos) << checked.err;
  EXPECT_EQ(checked.err.find("cannot be read"), std::string::npos) << checked.err;
  holder.send("COMMIT;\n.print done\n");
  EXPECT_NE(holder.readUntil("done").find("done"), std::string::npos);
  EXPECT_EQ(holder.finish(), 0);
  ProcessResult later = testing::runProcess({FSYS_BINARY, "check"}, board_.str());
  EXPECT_EQ(later.err.find("locked"), std::string::npos) << later.err;
}

TEST_F(Contention, AWriterThatFinishesWithinTheWaitOnlyDelaysTheImport) {
  SqliteSession writer(board_.str());
  // The session lets go of its transaction by itself, two seconds after it
  // took it, while tarvick is waiting for the filebase.
  writer.send("BEGIN IMMEDIATE;\nINSERT INTO paths VALUES (99, 'HELD');\n.print locked\n.shell sleep 2\nCOMMIT;\n");
  ASSERT_NE(writer.readUntil("locked").find("locked"), std::string::npos);

  ProcessResult delayed = run();
  EXPECT_EQ(delayed.exitCode, 0) << delayed.out;
  EXPECT_EQ(writer.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(names(), "OLD.ZIP\nNEW.ZIP\n");
  EXPECT_EQ(testing::sqlite3(board_.str(), "SELECT path_index, CAST(path AS TEXT) FROM paths ORDER BY 1;"),
            "0|NEW\n99|HELD\n");
}

TEST_F(Contention, AReaderDoesNotHinderTheImportAndKeepsItsView) {
  SqliteSession reader(board_.str());
  reader.send("BEGIN;\nSELECT count(*) FROM files;\n.print reading\n");
  EXPECT_EQ(reader.readUntil("reading"), "1\nreading\n");

  ProcessResult imported = run();
  EXPECT_EQ(imported.exitCode, 0) << imported.out;
  EXPECT_TRUE(imported.err.empty()) << imported.err;

  // Inside its read transaction the reader still sees the filebase as it
  // was; once it ends it, it sees the import.
  reader.send("SELECT count(*) FROM files;\nCOMMIT;\nSELECT count(*) FROM files;\n.print done\n");
  EXPECT_EQ(reader.readUntil("done"), "1\n2\ndone\n");
  EXPECT_EQ(reader.finish(), 0);
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(names(), "OLD.ZIP\nNEW.ZIP\n");
}

TEST_F(Contention, FsysSeesAnImportThatAReaderKeptInTheLog) {
  // The open read transaction keeps the commit from being copied out of the
  // write-ahead log; fsys must read it from there.
  SqliteSession reader(board_.str());
  reader.send("BEGIN;\nSELECT count(*) FROM files;\n.print reading\n");
  EXPECT_EQ(reader.readUntil("reading"), "1\nreading\n");
  ProcessResult imported = run();
  EXPECT_EQ(imported.exitCode, 0) << imported.out;
  ProcessResult listed = testing::runProcess({FSYS_BINARY, "export", "--format", "json"}, board_.str());
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("NEW.ZIP"), std::string::npos) << listed.out;
  EXPECT_EQ(reader.finish(), 0);
}

}  // namespace
}  // namespace tarvick
