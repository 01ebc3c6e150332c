// A board whose areas share one download directory, as a sysop sets up
// when one directory is offered under several names: the whole import
// reads and stat's that directory once, not once for every area that names
// it. The work is counted by the preloaded shim (reliability_kill_shim.cc),
// which counts every statx the program makes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

constexpr int kAreas = 40;
constexpr int kFiles = 500;

std::string fileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "F%05d.ZIP", number);
  return name;
}

// The area paths spell the directory in several ways; a few areas have
// their own directory between the shared ones, and the shared ones then
// come in runs.
void writeBoard(const TempDir& board) {
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\n");
  board.directory("FILES");
  board.directory("FILES/SHARED");
  for (int i = 0; i < kFiles; ++i) board.file("FILES/SHARED/" + fileName(i), static_cast<std::size_t>(i));
  std::string listing;
  for (int i = 0; i < kFiles; i += kFiles / 5) listing += fileName(i) + "  File " + std::to_string(i) + ".\r\n";
  listing += "F*.ARJ        No such file.\r\nSHARED*.ZIP   Nor this.\r\n";
  board.write("FILES/SHARED/FILES.BBS", listing);
  board.directory("FILES/OWN");
  board.write("FILES/OWN/FILES.BBS", "OWN.ZIP       Its own file.\r\n");
  board.write("FILES/OWN/OWN.ZIP", "own");
  const char* const spellings[] = {"FILES\\SHARED", "FILES\\SHARED\\", "FILES\\..\\FILES\\SHARED", ".\\FILES\\SHARED"};
  std::string areas;
  for (int area = 0; area < kAreas; ++area) {
    std::string path = area % 10 == 9 ? "FILES\\OWN" : spellings[area % 4];
    areas += "AREABEGIN\nNAME Area" + std::to_string(area) + "\nDLPATH " + path + "\nAREAEND\n";
  }
  board.write("File_Areas", areas);
  // Set up long before the import, as download directories are.
  const struct timespec longAgo[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, board.at("FILES/SHARED").c_str(), longAgo, 0), 0);
}

TEST(SharedDirectory, IsStatedOnceForAllTheAreasThatNameIt) {
  TempDir board;
  writeBoard(board);
  std::string tracePath = (board.path() / "trace").string();
  ProcessResult result = testing::runTarvickInBoard(board.path(), {{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  std::ifstream in(tracePath, std::ios::binary);
  std::stringstream read;
  read << in.rdbuf();
  const std::string trace = read.str();
  auto stats = static_cast<int>(std::count(trace.begin(), trace.end(), 'X'));
  ASSERT_GT(stats, kFiles) << "is tarvick linked with a shared libc and the shim loaded?";
  // Every run of shared areas after one of its own lists the directory
  // again (four runs), and every entry of it is stat'ed then; nothing else
  // comes near as many.
  EXPECT_LT(stats, 5 * (kFiles + 1) + kAreas * 4) << "statx calls";

  // Every area registered what its listing names: the five files of the
  // shared listing (its patterns find nothing), or its own one.
  ProcessResult listed = testing::runProcess({FSYS_BINARY, "-d", board.str(), "areas"}, board.str());
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  std::istringstream rows(listed.out);
  std::string row;
  int area = 0;
  while (std::getline(rows, row)) {
    SCOPED_TRACE(row);
    std::istringstream fields(row);
    std::string index, number, name, files;
    std::getline(fields, index, '\t');
    std::getline(fields, number, '\t');
    std::getline(fields, name, '\t');
    std::getline(fields, files, '\t');
    EXPECT_EQ(name, "Area" + std::to_string(area));
    EXPECT_EQ(files, area % 10 == 9 ? "1" : "5");
    ++area;
  }
  EXPECT_EQ(area, kAreas);
}

}  // namespace
}  // namespace tarvick
