// fsys add killed at any moment leaves the filebase as it was, or (killed
// inside its commit) with every file of the run added, never a part of
// them. The preloaded shim (reliability_kill_shim.cc) counts the calls
// through which the run reads the directories and archives and writes the
// filebase and kills it with SIGKILL just before the Nth; the points are
// taken from the trace of a complete run.
#include <gtest/gtest.h>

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

using testing::ProcessResult;
using testing::SavedFilebase;
using testing::TempDir;

constexpr int kAreas = 4;
constexpr int kListedPerArea = 20;
constexpr int kUnlistedPerArea = 30;

// Each area's listing names a few files; beside them lie archives that it
// does not name, every third one described in DESCRIPT.ION instead of by
// a FILE_ID.DIZ.
void writeBoard(const TempDir& board) {
  board.write("tarvick.prm", "FILENAMESTART 1\r\nFILENAMELEN 12\r\nFDESCSTART 14\r\n");
  std::string areas;
  for (int area = 0; area < kAreas; ++area) {
    const std::string directory = "FILES/AREA" + std::to_string(area) + "/";
    std::string listing, descriptIon;
    for (int i = 0; i < kListedPerArea; ++i) {
      std::string name = "L" + std::to_string(area) + "_" + std::to_string(i) + ".TXT";
      board.write(directory + name, std::string(static_cast<std::size_t>(i), 'l'));
      name.resize(13, ' ');
      listing += name + "A listed file\r\n";
    }
    for (int i = 0; i < kUnlistedPerArea; ++i) {
      const std::string name = "U" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      std::vector<testing::ArchiveMember> entries = {
          {"PROGRAM.EXE", std::string(500 + static_cast<std::size_t>(i), 'p')}};
      if (i % 3 == 0)
        descriptIon += name + " Described in DESCRIPT.ION, number " + std::to_string(i) + "\r\n";
      else
        entries.push_back({"FILE_ID.DIZ", "UPLOAD " + std::to_string(i) + " OF AREA " + std::to_string(area) + "\r\n"});
      board.write(directory + name, testing::makeArchive({"zip", "", "", ""}, entries));
    }
    board.write(directory + "FILES.BBS", listing);
    board.write(directory + "DESCRIPT.ION", descriptIon);
    areas += testing::areaBlock("Area" + std::to_string(area), "FILES\\AREA" + std::to_string(area), "\r\n");
  }
  board.write("File_Areas", areas);
}

ProcessResult runAdd(const TempDir& board, const std::vector<std::pair<std::string, std::string>>& environment) {
  return testing::runInBoard({FSYS_BINARY, "add"}, board.path(), environment);
}

TEST(AddCrashSafety, KillsLeaveTheFilebaseBeforeOrAfterTheWholeRun) {
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  TempDir board;
  writeBoard(board);
  ProcessResult import = testing::runProcess({TARVICK_BINARY}, board.str());
  ASSERT_EQ(import.exitCode, 0) << import.out;
  SavedFilebase saved;
  saved.save(board.path());
  const std::string before = testing::dumpFilebase(board.str());

  const std::string tracePath = (board.path() / "trace").string();
  ProcessResult complete = runAdd(board, {{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(complete.exitCode, 0) << complete.err;
  const std::string summary = "fsys add: added " + std::to_string(kAreas * kUnlistedPerArea) + " files (" +
                              std::to_string(kAreas * (kUnlistedPerArea - kUnlistedPerArea / 3)) +
                              " described from FILE_ID.DIZ, " + std::to_string(kAreas * kUnlistedPerArea / 3) +
                              " from DESCRIPT.ION, 0 without a description); " +
                              std::to_string(kAreas * kListedPerArea) + " files already in the filebase\n";
  ASSERT_NE(complete.out.find(summary), std::string::npos) << complete.out;
  const std::string after = testing::dumpFilebase(board.str());
  ASSERT_NE(after, before);
  const std::string trace = testing::takeTrace(tracePath);

  // Reading the directories and archives and adding the records: every
  // call up to the last filebase step. The commit: the writes and syncs
  // after it.
  const std::size_t lastStep = trace.rfind('S');
  ASSERT_NE(lastStep, std::string::npos) << "no filebase call traced; is the shim loaded?";
  std::vector<long> working, commit = testing::commitCalls(trace);
  for (long call = 1; call <= static_cast<long>(lastStep) + 1; ++call) working.push_back(call);
  const auto reads = static_cast<std::size_t>(std::count(trace.begin(), trace.end(), 'R'));
  ASSERT_GE(reads, static_cast<std::size_t>(kAreas * kUnlistedPerArea * 2 / 3)) << "the archives' reads were not traced";
  ASSERT_FALSE(commit.empty()) << "no write or sync after the last filebase call";

  int whole = 0;
  auto killAt = [&](long call, bool afterAllowed) {
    const std::string held = testing::killedAt(call, saved, board.path(),
                                               [&](const auto& variables) { return runAdd(board, variables); });
    if (afterAllowed && held == after)
      ++whole;
    else
      EXPECT_EQ(held, before) << "call " << call << ": the files were added in part";
    ProcessResult next = runAdd(board, {});
    EXPECT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(testing::dumpFilebase(board.str()), after) << "call " << call << ": the run after the kill";
  };
  for (long call : testing::spread(working, 16)) killAt(call, false);
  for (long call : testing::spread(commit, 5)) killAt(call, true);
  std::printf("[ kill points ] fsys add: %zu calls (%zu reads), %zu writes and syncs in the commit; %d kills in "
              "the commit left the whole run\n",
              trace.size(), reads, commit.size(), whole);
}

// While add reads an archive (held there by the shim until the test lets
// it go) it holds no lock: an import goes through at once. A file that the
// import registered meanwhile is not added a second time, and the report
// says so.
TEST(AddTwoPhases, AnImportGoesThroughWhileTheArchivesAreRead) {
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  TempDir board;
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  board.write("File_Areas", testing::areaBlock("Area", "FILES"));
  board.write("FILES/FILES.BBS", "OLD.ZIP      listed\n");
  for (const char* name : {"OLD.ZIP", "EXTRA.ZIP", "SLOW.ZIP"})
    board.write(std::string("FILES/") + name,
                testing::makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", std::string("diz of ") + name + "\n"}}));
  ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.str());
  ASSERT_EQ(imported.exitCode, 0) << imported.out;

  const std::string go = (board.path() / "go").string();
  ProcessResult add;
  std::thread running([&] {
    add = testing::runInBoard({FSYS_BINARY, "add", "--descriptions", "diz"}, board.path(),
                              {{"TARVICK_STALL_OPEN", "SLOW.ZIP"}, {"TARVICK_STALL_UNTIL", go}});
  });
  for (int i = 0; i < 3000 && !std::filesystem::exists(go + ".waiting"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool reading = std::filesystem::exists(go + ".waiting");
  ProcessResult import;
  if (reading) {
    board.write("FILES/FILES.BBS", "OLD.ZIP      listed\nEXTRA.ZIP    listed meanwhile\n");
    import = testing::runProcess({TARVICK_BINARY}, board.str());
  }
  board.write("go", "");
  running.join();
  ASSERT_TRUE(reading) << "add never got to SLOW.ZIP\n" << add.out << add.err;
  EXPECT_EQ(import.exitCode, 0) << import.out;
  EXPECT_EQ(import.out.find("another program is writing"), std::string::npos) << import.out;
  EXPECT_EQ(add.exitCode, 3) << add.err;
  EXPECT_NE(add.out.find("1 Area  EXTRA.ZIP: not added: it was registered while fsys add read the directory\n"
                         "fsys add: added 1 file (1 described from FILE_ID.DIZ, 0 from DESCRIPT.ION, 0 without a "
                         "description); 1 file could not be added; 1 file already in the filebase\n"),
            std::string::npos)
      << add.out;
  EXPECT_EQ(testing::sqlite3(board.str(), "SELECT f.id, CAST(f.name AS TEXT), CAST(coalesce(d.description, '') AS "
                                          "TEXT) FROM files f LEFT JOIN descriptions d ON d.file_id = f.id ORDER BY "
                                          "f.id;"),
            "1|OLD.ZIP|listed\n2|OLD.ZIP|listed\n3|EXTRA.ZIP|listed meanwhile\n4|SLOW.ZIP|diz of SLOW.ZIP\n");
  EXPECT_EQ(testing::integrityCheck(board.str()), "ok\n");
}

}  // namespace
}  // namespace tarvick
