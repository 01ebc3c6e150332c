// fsys diz killed at any moment leaves the filebase as it was, or (killed
// inside its commit) with every description of the run, never a part of
// them, whether it is killed while it reads the archives (without any
// lock) or while it stores what it read (one short transaction). And an
// import started while diz reads an archive is not held off. As for the
// import, a preloaded shim (reliability_kill_shim.cc)
// counts the calls through which the run reads the archives and writes the
// filebase and kills it with SIGKILL just before the Nth; the points are
// taken from the trace of a complete run.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "reliability_support.h"
#include "support/archive_maker.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

constexpr int kAreas = 6;
constexpr int kArchivesPerArea = 40;

// A board whose listings give the archives no description, so that fsys
// diz has one to take from each; every area also lists a file that is no
// archive, which is skipped.
void writeBoard(const TempDir& board) {
  board.write("tarvick.prm", "FILENAMESTART 1\r\nFILENAMELEN 12\r\nDLCOUNTERSTART 14\r\nDLCOUNTERLEN 5\r\n"
                             "FDESCSTART 20\r\n");
  std::string areas;
  for (int area = 0; area < kAreas; ++area) {
    std::string directory = "FILES/AREA" + std::to_string(area);
    std::string listing;
    for (int i = 0; i < kArchivesPerArea; ++i) {
      std::string name = "Z" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      std::string diz = "ARCHIVE " + std::to_string(i) + " OF AREA " + std::to_string(area) +
                        "\r\nA second line of its FILE_ID.DIZ.\r\n";
      board.write(directory + "/" + name,
                  testing::makeArchive({"zip", "", "", ""},
                                       {{"PROGRAM.EXE", std::string(2000 + static_cast<std::size_t>(i), 'p')},
                                        {"FILE_ID.DIZ", diz}}));
      std::string line = name;
      line.resize(13, ' ');
      listing += line + "[  0]\r\n";
    }
    board.write(directory + "/README.TXT", "not an archive\r\n");
    listing += "README.TXT   [  0]\r\n";
    board.write(directory + "/FILES.BBS", listing);
    areas += testing::areaBlock("Area" + std::to_string(area), "FILES\\AREA" + std::to_string(area), "\r\n");
  }
  board.write("File_Areas", areas);
}

ProcessResult runDiz(const TempDir& board, const std::vector<std::pair<std::string, std::string>>& environment) {
  return testing::runInBoard({FSYS_BINARY, "diz"}, board.path(), environment);
}

class DizCrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
    writeBoard(board_);
    ProcessResult import = testing::runProcess({TARVICK_BINARY}, board_.str());
    ASSERT_EQ(import.exitCode, 0) << import.out << import.err;
    saved_.save(board_.path());
    before_ = testing::dumpFilebase(board_.str());
  }

  // Kills a run at `call` and checks what it left; then a run without a
  // kill must give the complete result.
  bool killAndRecover(long call, bool afterAllowed) {
    std::string held = testing::killedAt(call, saved_, board_.path(),
                                         [&](const auto& variables) { return runDiz(board_, variables); });
    bool whole = afterAllowed && held == after_;
    if (!whole) {
      EXPECT_EQ(held, before_) << "call " << call << ": the filebase changed in part";
    }
    ProcessResult next = runDiz(board_, {});
    EXPECT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(testing::dumpFilebase(board_.str()), after_) << "call " << call << ": the run after the kill";
    return whole;
  }

  TempDir board_;
  SavedFilebase saved_;
  std::string before_;
  std::string after_;
};

TEST_F(DizCrashSafety, KillsLeaveTheFilebaseBeforeOrAfterTheWholeRun) {
  std::string tracePath = (board_.path() / "trace").string();
  ProcessResult complete = runDiz(board_, {{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(complete.exitCode, 0) << complete.err;
  std::string summary = "fsys diz: " + std::to_string(kAreas * (kArchivesPerArea + 1)) + " files, took " +
                        std::to_string(kAreas * kArchivesPerArea) + " descriptions, skipped " +
                        std::to_string(kAreas) + "\n";
  ASSERT_NE(complete.out.find(summary), std::string::npos) << complete.out;
  after_ = testing::dumpFilebase(board_.str());
  ASSERT_NE(after_, before_);
  std::string trace = testing::takeTrace(tracePath);

  // Reading the archives and storing the descriptions: every call up to the
  // last filebase step. The commit: the writes and syncs after it.
  std::size_t lastStep = trace.rfind('S');
  ASSERT_NE(lastStep, std::string::npos) << "no filebase call traced; is the shim loaded?";
  std::vector<long> working, commit = testing::commitCalls(trace);
  for (long call = 1; call <= static_cast<long>(lastStep) + 1; ++call) working.push_back(call);
  std::size_t reads = static_cast<std::size_t>(std::count(trace.begin(), trace.end(), 'R'));
  ASSERT_GE(reads, static_cast<std::size_t>(kAreas * kArchivesPerArea)) << "the archives' reads were not traced";
  ASSERT_FALSE(commit.empty()) << "no write or sync after the last filebase call";

  for (long call : testing::spread(working, 16)) EXPECT_FALSE(killAndRecover(call, false));
  // The second phase on its own: after the answer of the last archive
  // (its last read), the transaction that stores what was read, up to
  // its commit.
  const std::size_t lastRead = trace.rfind('R', lastStep);
  ASSERT_NE(lastRead, std::string::npos);
  ASSERT_NE(trace.find('S', lastRead), std::string::npos) << "no filebase step after the archives were read";
  std::vector<long> storing;
  for (long call = static_cast<long>(lastRead) + 2; call <= static_cast<long>(lastStep) + 1; ++call)
    storing.push_back(call);
  for (long call : testing::spread(storing, 6)) EXPECT_FALSE(killAndRecover(call, false));
  int whole = 0;
  for (long call : testing::spread(commit, 5)) whole += killAndRecover(call, true) ? 1 : 0;
  std::printf("[ kill points ] fsys diz: %zu calls (%zu reads), %zu after the archives were read, %zu writes and "
              "syncs in the commit; %d kills in the commit left the whole run\n",
              trace.size(), reads, storing.size(), commit.size(), whole);
}

// While diz reads an archive (held there by the shim until the test lets
// it go) it holds no lock: an import goes through at once, and a sysop's
// own description set meanwhile is kept, for diz stores only into records
// that are still as it read them.
TEST(DizTwoPhases, AnImportGoesThroughWhileTheArchivesAreRead) {
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  TempDir board;
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  // NEW's listing comes while diz reads: the second import registers it,
  // and the files of FILES once more.
  board.write("File_Areas", testing::areaBlock("Area", "FILES") + testing::areaBlock("New", "NEW"));
  board.write("FILES/FILES.BBS", "EDITED.ZIP\nSLOW.ZIP\n");
  for (const char* name : {"EDITED.ZIP", "SLOW.ZIP"})
    board.write(std::string("FILES/") + name,
                testing::makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", std::string("diz of ") + name + "\n"}}));
  ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.str());
  ASSERT_EQ(imported.exitCode, 0) << imported.out;

  const std::string go = (board.path() / "go").string();
  ProcessResult diz;
  std::thread running([&] {
    diz = testing::runInBoard({FSYS_BINARY, "diz"}, board.path(),
                              {{"TARVICK_STALL_OPEN", "SLOW.ZIP"}, {"TARVICK_STALL_UNTIL", go}});
  });
  for (int i = 0; i < 3000 && !std::filesystem::exists(go + ".waiting"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool reading = std::filesystem::exists(go + ".waiting");
  ProcessResult import;
  std::string edited;
  if (reading) {
    board.write("NEW/FILES.BBS", "NEW.ZIP      a new upload\n");
    board.write("NEW/NEW.ZIP", "new");
    import = testing::runProcess({TARVICK_BINARY}, board.str());
    edited = testing::sqlite3(board.str(), "INSERT OR REPLACE INTO descriptions VALUES (1, CAST('the sysop''s own' AS "
                                           "BLOB)); SELECT 'edited';");
  }
  board.write("go", "");
  running.join();
  ASSERT_TRUE(reading) << "diz never got to SLOW.ZIP\n" << diz.out << diz.err;
  EXPECT_EQ(import.exitCode, 0) << import.out;
  EXPECT_EQ(import.out.find("another program is writing"), std::string::npos) << import.out;
  EXPECT_EQ(edited, "edited\n");
  EXPECT_EQ(diz.exitCode, 0) << diz.err;
  EXPECT_NE(diz.out.find("1 Area  EDITED.ZIP  record 1: skipped: the record changed while its archive was read\n"),
            std::string::npos)
      << diz.out;
  EXPECT_NE(diz.out.find("fsys diz: 2 files, took 1 description, skipped 1\n"), std::string::npos) << diz.out;
  EXPECT_EQ(testing::sqlite3(board.str(), "SELECT f.id, CAST(f.name AS TEXT), CAST(coalesce(d.description, '') AS "
                                          "TEXT) FROM files f LEFT JOIN descriptions d ON d.file_id = f.id ORDER BY "
                                          "f.id;"),
            "1|EDITED.ZIP|the sysop's own\n2|SLOW.ZIP|diz of SLOW.ZIP\n3|EDITED.ZIP|\n4|SLOW.ZIP|\n"
            "5|NEW.ZIP|a new upload\n");
  EXPECT_EQ(testing::integrityCheck(board.str()), "ok\n");
}

}  // namespace
}  // namespace tarvick
