// fsys toss killed at any moment, then run again, ends with every file of
// the inbound directory exactly once: in its area, registered once with
// its index entry and listed once, or in bad with its TIC and reason —
// never lost, never doubled, never a listing line without a record or a
// record without its file. The preloaded shim (reliability_kill_shim.cc)
// kills the run with SIGKILL just before its Nth counted call (the reads
// of the payloads' sums, the writes of the listings and reason files, the
// syncs after the moves, the filebase's steps), at each call of the trace
// of a complete run in turn.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;

constexpr int kAreas = 2;
constexpr int kTossedPerArea = 6;

std::string crcOf(const std::string& bytes) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lX",
                ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return text;
}

std::string tic(const std::string& area, const std::string& file, const std::string& payload,
                const std::string& extra = "") {
  return "Area " + area + "\r\nFile " + file + "\r\nLdesc Tossed file " + file + "\r\nSize " +
         std::to_string(payload.size()) + "\r\nCrc " + crcOf(payload) + "\r\nOrigin 2:2/0\r\n" + extra;
}

// Two echo areas, each with listed files (area 0's NODEDIFF.Z03 replaced
// by a TIC of the run), and an inbound directory of good pairs, a bad one
// and one whose file has not come.
void writeBoard(const TempDir& board) {
  board.write("tarvick.prm", "FILENAMESTART 1\r\nFILENAMELEN 12\r\nFDESCSTART 14\r\n");
  std::string areas;
  for (int area = 0; area < kAreas; ++area) {
    const std::string directory = "FILES/A" + std::to_string(area) + "/";
    board.write(directory + "OLD.ZIP", "an old file");
    board.write(directory + "NODEDIFF.Z03", "old diff of area " + std::to_string(area));
    board.write(directory + "FILES.BBS", "OLD.ZIP      An old file\r\nNODEDIFF.Z03 The old diff\r\n");
    areas += "AREABEGIN\r\nNAME Area" + std::to_string(area) + "\r\nDLPATH FILES\\A" + std::to_string(area) +
             "\r\nTAG ECHO" + std::to_string(area) + "\r\nAREAEND\r\n";
    for (int i = 0; i < kTossedPerArea; ++i) {
      const std::string name = "T" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      const std::string payload(static_cast<std::size_t>(2000 + 300 * i), static_cast<char>('a' + i));
      board.write("inbound/" + name, payload);
      board.write("inbound/" + name + ".TIC",
                  tic("ECHO" + std::to_string(area), name, payload,
                      area == 0 && i == 2 ? "Replaces NODEDIFF.*\r\n" : ""));
    }
  }
  board.write("File_Areas", areas);
  board.write("inbound/BADCRC.ZIP", "bad");
  board.write("inbound/BADCRC.TIC", tic("ECHO1", "BADCRC.ZIP", "not these bytes"));
  board.write("inbound/LATE.TIC", tic("ECHO0", "LATE.ZIP", "not yet"));
}

ProcessResult runToss(const TempDir& board, const std::vector<std::pair<std::string, std::string>>& environment) {
  return testing::runInBoard({FSYS_BINARY, "toss", "--insecure"}, board.path(), environment);
}

// The names below `directory`, backups and hidden files aside.
std::vector<std::string> filesIn(const fs::path& directory) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.' || name.find(".bak") != std::string::npos || entry.is_directory()) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What a sysop would look at after the runs: the records with their
// descriptions and index entries (not their dates: the board is copied
// anew for each run), the listings, and what lies in each directory.
std::string boardState(const TempDir& board) {
  std::string state = testing::sqlite3(
      board.str(),
      "SELECT f.area, CAST(f.name AS TEXT), f.size, CAST(f.uploader AS TEXT), "
      "CAST(coalesce(d.description, '') AS TEXT), (SELECT count(*) FROM index_entries i WHERE i.file_id = f.id) "
      "FROM files f LEFT JOIN descriptions d ON d.file_id = f.id ORDER BY f.area, f.name, f.id;");
  for (int area = 0; area < kAreas; ++area) {
    const fs::path directory = board.path() / ("FILES/A" + std::to_string(area));
    state += "-- area " + std::to_string(area) + "\n" + testing::readFile(directory / "FILES.BBS");
    for (const std::string& name : filesIn(directory)) state += name + "\n";
  }
  for (const char* place : {"inbound", "inbound/bad"}) {
    state += std::string("-- ") + place + "\n";
    for (const std::string& name : filesIn(board.path() / place)) state += name + "\n";
  }
  return state;
}

void copyBoard(const fs::path& from, const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(to)) fs::remove_all(entry.path());
  fs::copy(from, to, fs::copy_options::recursive);
}

TEST(TossCrashSafety, ASecondRunAfterAKillEndsWithEveryFileOnce) {
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  TempDir pristine, board;
  writeBoard(pristine);
  ProcessResult import = testing::runProcess({TARVICK_BINARY}, pristine.str());
  ASSERT_EQ(import.exitCode, 0) << import.out;

  copyBoard(pristine.path(), board.path());
  const std::string tracePath = (pristine.path() / ".." / (pristine.path().filename().string() + ".trace")).string();
  ProcessResult complete = runToss(board, {{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(complete.exitCode, 3) << complete.out << complete.err;
  const std::string trace = testing::takeTrace(tracePath);
  const std::string after = boardState(board);
  // The whole run as it should end: each tossed file once in its area and
  // listing, the replaced diff gone from area 0 only, the bad pair in bad,
  // the late TIC waiting.
  for (int area = 0; area < kAreas; ++area)
    for (int i = 0; i < kTossedPerArea; ++i) {
      const std::string name = "T" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      ASSERT_NE(after.find(std::to_string(area + 1) + "|" + name + "|"), std::string::npos) << after;
    }
  ASSERT_EQ(after.find("1|NODEDIFF.Z03|"), std::string::npos) << after;
  ASSERT_NE(after.find("2|NODEDIFF.Z03|"), std::string::npos) << after;
  ASSERT_NE(after.find("-- inbound\nLATE.TIC\n-- inbound/bad\nBADCRC.TIC\nBADCRC.TIC.reason\nBADCRC.ZIP\n"),
            std::string::npos)
      << after;
  ASSERT_EQ(testing::integrityCheck(board.str()), "ok\n");

  const std::size_t lastStep = trace.rfind('S');
  ASSERT_NE(lastStep, std::string::npos) << "no filebase call traced; is the shim loaded?";
  std::vector<long> all, commit = testing::commitCalls(trace);
  for (long call = 1; call <= static_cast<long>(trace.size()); ++call) all.push_back(call);
  ASSERT_FALSE(commit.empty());
  // Every call of the run: the moves, the commit, the listings and the
  // removals lie between a few of them each.
  std::set<long> points(all.begin(), all.end());
  for (long call : points) {
    copyBoard(pristine.path(), board.path());
    ProcessResult killed = runToss(board, {{"TARVICK_KILL_AT", std::to_string(call)}});
    EXPECT_EQ(killed.signal, SIGKILL) << "call " << call << ": the run was not killed but ended with "
                                      << killed.exitCode << "\n" << killed.err;
    EXPECT_EQ(testing::integrityCheck(board.str()), "ok\n") << "call " << call;
    ProcessResult next = runToss(board, {});
    EXPECT_EQ(next.exitCode, 3) << "call " << call << ": " << next.out << next.err;
    EXPECT_EQ(boardState(board), after) << "call " << call << " of " << trace.size() << ": the run after the kill";
  }
  std::printf("[ kill points ] fsys toss: %zu calls, %zu writes and syncs in the commit, %zu kills\n", trace.size(),
              commit.size(), points.size());
}

}  // namespace
}  // namespace tarvick
