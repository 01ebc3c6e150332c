// fsys sum killed at any moment keeps every transaction it committed and
// nothing of the one it was in: each sum the filebase holds is the file's
// own, the filebase is intact, and the next run sums only what is left.
// The preloaded shim (reliability_kill_shim.cc) kills it with SIGKILL just
// before the Nth counted call; the points are taken from the trace of a
// complete run.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

using testing::ProcessResult;
using testing::SavedFilebase;
using testing::TempDir;

// More files than one of sum's transactions holds, so that a kill can
// fall between two of them.
constexpr int kAreas = 3;
constexpr int kFilesPerArea = 500;

ProcessResult runSum(const TempDir& board, const std::vector<std::pair<std::string, std::string>>& environment) {
  return testing::runInBoard({FSYS_BINARY, "sum", "--jobs", "2"}, board.path(), environment);
}

// The stored sums, a row a record (none before the first store made the
// table).
std::vector<std::string> storedRows(const TempDir& board) {
  if (testing::sqlite3(board.str(), "SELECT count(*) FROM sqlite_schema WHERE name = 'file_sums'") == "0\n") return {};
  std::istringstream rows(testing::sqlite3(
      board.str(), "SELECT file_id || ' ' || size || ' ' || crc32 || ' ' || hex(sha256) FROM file_sums ORDER BY file_id"));
  std::vector<std::string> all;
  for (std::string row; std::getline(rows, row);) all.push_back(row);
  return all;
}

TEST(SumCrashSafety, AKilledRunKeepsWhatItCommittedAndTheNextGoesOn) {
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  TempDir board;
  testing::writeSmallBoard(board, kAreas, kFilesPerArea);
  ProcessResult import = testing::runProcess({TARVICK_BINARY}, board.str());
  ASSERT_EQ(import.exitCode, 0) << import.out;
  SavedFilebase saved;
  saved.save(board.path());
  const std::string tracePath = (board.path() / "trace").string();
  ProcessResult complete = runSum(board, {{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(complete.exitCode, 0) << complete.err;
  const std::vector<std::string> all = storedRows(board);
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kAreas * kFilesPerArea));
  const std::set<std::string> right(all.begin(), all.end());
  const std::string trace = testing::takeTrace(tracePath);
  ASSERT_NE(trace.find('S'), std::string::npos) << "no filebase call traced; is the shim loaded?";
  std::vector<long> calls;
  for (long call = 1; call <= static_cast<long>(trace.size()); ++call) calls.push_back(call);

  std::size_t partial = 0;
  for (long call : testing::spread(calls, 24)) {
    testing::killedAt(call, saved, board.path(), [&](const auto& variables) { return runSum(board, variables); });
    const std::vector<std::string> held = storedRows(board);
    for (const std::string& row : held) EXPECT_TRUE(right.count(row)) << "call " << call << ": " << row;
    if (!held.empty() && held.size() < all.size()) ++partial;
    ProcessResult next = runSum(board, {});
    EXPECT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(next.out.rfind("fsys sum: summed " + std::to_string(all.size() - held.size()) + " files", 0), 0u)
        << "call " << call << ", " << held.size() << " stored: " << next.out;
    EXPECT_EQ(storedRows(board), all) << "call " << call << ": the run after the kill";
    EXPECT_EQ(testing::integrityCheck(board.str()), "ok\n") << "call " << call;
  }
  EXPECT_GT(partial, 0u) << "no kill fell between two transactions";
  std::printf("[ kill points ] fsys sum: %zu calls; %zu kills left a part of the sums stored\n", trace.size(), partial);
}

}  // namespace
}  // namespace tarvick
