// A run killed at any moment leaves the filebase as it was. tarvick is
// killed with SIGKILL at calls spread over both passes of a large import
// and over its commit; after each kill the filebase must pass SQLite's
// integrity check and hold exactly what it held before the run (or, for a
// kill inside the commit, either that or the whole import, never a part),
// and the next run must import normally.
//
// The kill points are exact: a preloaded shim (reliability_kill_shim.cc)
// counts the calls through which tarvick touches listings, disk and
// filebase, and kills the process just before the Nth. A first complete
// run writes the sequence of those calls, from which the points are taken.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

constexpr int kAreas = 10;
constexpr int kFilesPerArea = 400;

const char* const kParameters =
    "FILENAMESTART 1\r\nFILENAMELEN 12\r\nDLCOUNTERSTART 14\r\nDLCOUNTERLEN 5\r\nFDESCSTART 20\r\n";

// A listing line: name in 1-12, counter in brackets at 14-18, description from 20.
std::string listingLine(const std::string& name, int downloads, const std::string& description) {
  char counter[16];
  std::snprintf(counter, sizeof counter, "[%3d]", downloads % 1000);
  std::string line = name;
  line.resize(13, ' ');
  return line + counter + " " + description + "\r\n";
}

// A board whose filebase already holds a small earlier import (Old_Areas),
// and a large new one (File_Areas): ten areas of 400 files, each with a
// header, continuation lines and a line naming a file that is not there.
void writeBoard(const TempDir& board) {
  board.write("tarvick.prm", kParameters);
  std::string oldAreas;
  for (int area = 0; area < 2; ++area) {
    std::string directory = "OLD/A" + std::to_string(area);
    std::string listing;
    for (int i = 0; i < 20; ++i) {
      std::string name = "OLD" + std::to_string(i) + ".ZIP";
      board.write(directory + "/" + name, std::string(static_cast<std::size_t>(i + 1), 'o'));
      listing += listingLine(name, i, "An older file, number " + std::to_string(i) + ".");
    }
    board.write(directory + "/FILES.BBS", listing);
    oldAreas += testing::areaBlock("Old" + std::to_string(area), "OLD\\A" + std::to_string(area), "\r\n");
  }
  board.write("Old_Areas", oldAreas);

  std::string areas;
  for (int area = 0; area < kAreas; ++area) {
    std::string directory = "FILES/AREA" + std::to_string(area);
    std::string listing = " Area " + std::to_string(area) + " - uploads welcome\r\n\r\n";
    for (int i = 0; i < kFilesPerArea; ++i) {
      std::string name = "F" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      board.write(directory + "/" + name, std::string(static_cast<std::size_t>(i % 97), 'x'));
      listing += listingLine(name, i, "File " + std::to_string(i) + " of area " + std::to_string(area) +
                                          ", a description long enough to be reflowed into more than one "
                                          "line by the description pass of the import.");
      if (i % 50 == 0) listing += "                   | a continuation line\r\n";
    }
    listing += listingLine("MISSING.ZIP", 1, "Listed, but not on disk.");
    board.write(directory + "/FILES.BBS", listing + "\x1a");
    areas += testing::areaBlock("Area" + std::to_string(area), "FILES\\AREA" + std::to_string(area), "\r\n");
  }
  board.write("File_Areas", areas);
}

ProcessResult runTarvick(const TempDir& board, std::vector<std::pair<std::string, std::string>> variables,
                         const std::string& areaFile = "File_Areas") {
  return testing::runTarvickInBoard(board.path(), std::move(variables), areaFile);
}

// The sequence of counted calls of one complete run, one letter per call.
std::string traceOfCompleteRun(const TempDir& board) {
  std::string tracePath = (board.path() / "trace").string();
  ProcessResult result = runTarvick(board, {{"TARVICK_TRACE", tracePath}});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  return testing::takeTrace(tracePath);
}

struct KillPlan {
  std::size_t calls[3] = {};       // calls counted in each of the three parts
  std::vector<long> registration;  // in the registration pass
  std::vector<long> descriptions;  // in the description pass, up to its last filebase call
  std::vector<long> commit;        // the writes and syncs after the last filebase call
};

// Splits the trace into the two passes by the listing openings (each pass
// opens every listing once) and the commit (what follows the last step).
KillPlan planKills(const std::string& trace, int listings, int perPass, int inCommit) {
  KillPlan plan;
  std::vector<long> opens;
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i] == 'L') opens.push_back(static_cast<long>(i) + 1);
  std::size_t lastStep = trace.rfind('S');
  if (opens.size() != static_cast<std::size_t>(2 * listings) || lastStep == std::string::npos) return plan;
  long secondPass = opens[static_cast<std::size_t>(listings)];
  long lastCall = static_cast<long>(lastStep) + 1;
  std::vector<long> first, second, commit = testing::commitCalls(trace);
  for (long call = opens.front(); call < secondPass; ++call) first.push_back(call);
  for (long call = secondPass; call <= lastCall; ++call) second.push_back(call);
  plan.calls[0] = first.size();
  plan.calls[1] = second.size();
  plan.calls[2] = commit.size();
  plan.registration = testing::spread(first, perPass);
  plan.descriptions = testing::spread(second, perPass);
  plan.commit = testing::spread(commit, inCommit);
  return plan;
}

class CrashSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
    writeBoard(board_);
  }

  // Kills a run at `call`, checks the filebase against `before` (or, when
  // `afterAllowed`, against `after` too), then runs again without a kill.
  // Returns whether the killed run had left the whole import.
  bool killAndRecover(long call, const std::string& before, const std::string& after, bool afterAllowed) {
    std::string held = testing::killedAt(call, saved_, board_.path(),
                                         [&](const auto& variables) { return runTarvick(board_, variables); });
    bool whole = afterAllowed && held == after;
    if (!whole) {
      EXPECT_EQ(held, before) << "call " << call << ": the filebase changed";
    }

    ProcessResult next = runTarvick(board_, {});
    EXPECT_EQ(next.exitCode, 0) << "call " << call << ": the run after the kill failed\n" << next.out << next.err;
    EXPECT_TRUE(next.err.empty()) << next.err;
    // A listing imported twice is registered twice: a kill after the commit
    // point leaves the whole import, and the next run adds it once more.
    std::string afterNext = testing::dumpFilebase(board_.str());
    EXPECT_EQ(afterNext, whole ? importedTwice() : after) << "call " << call << ": the run after the kill";
    return whole;
  }

  const std::string& importedTwice() {
    if (twice_.empty()) {
      saved_.restore(board_.path());
      EXPECT_EQ(runTarvick(board_, {}).exitCode, 0);
      EXPECT_EQ(runTarvick(board_, {}).exitCode, 0);
      twice_ = testing::dumpFilebase(board_.str());
    }
    return twice_;
  }

  TempDir board_;
  SavedFilebase saved_;
  std::string twice_;
};

TEST_F(CrashSafety, KillsDuringALargeImportLeaveTheEarlierFilebase) {
  ProcessResult old = runTarvick(board_, {}, "Old_Areas");
  ASSERT_EQ(old.exitCode, 0) << old.out << old.err;
  saved_.save(board_.path());
  const std::string before = testing::dumpFilebase(board_.str());
  ASSERT_EQ(testing::sqlite3(board_.str(), "SELECT count(*) FROM files;"), "40\n");

  saved_.restore(board_.path());
  const std::string trace = traceOfCompleteRun(board_);
  const std::string after = testing::dumpFilebase(board_.str());
  ASSERT_EQ(testing::sqlite3(board_.str(), "SELECT count(*) FROM files;"), std::to_string(40 + kAreas * kFilesPerArea) + "\n")
      << "the complete run did not import the board";
  ASSERT_NE(after, before);

  KillPlan plan = planKills(trace, kAreas, 12, 4);
  ASSERT_GE(plan.registration.size() + plan.descriptions.size(), 20u)
      << "too few kill points; is tarvick linked with a shared libc and the shim loaded? trace of "
      << trace.size() << " calls";
  ASSERT_GE(plan.registration.size(), 10u);
  ASSERT_GE(plan.descriptions.size(), 10u);
  ASSERT_FALSE(plan.commit.empty()) << "no write or sync after the last filebase call";

  for (long call : plan.registration) EXPECT_FALSE(killAndRecover(call, before, after, false));
  for (long call : plan.descriptions) EXPECT_FALSE(killAndRecover(call, before, after, false));
  int whole = 0;
  for (long call : plan.commit) whole += killAndRecover(call, before, after, true) ? 1 : 0;
  std::printf("[ kill points ] %zu calls in a complete run (registration pass %zu, description pass %zu, "
              "writes and syncs of the commit %zu); killed at %zu, %zu and %zu of them, %d of the last "
              "left the whole import\n",
              trace.size(), plan.calls[0], plan.calls[1], plan.calls[2], plan.registration.size(),
              plan.descriptions.size(), plan.commit.size(), whole);
}

// The disk fills up (here: the run may not write files beyond 128 KiB, and
// ignores the signal that would otherwise end it): the import cannot be
// stored, tarvick says so and ends with exit code 1, and the filebase holds
// what it held before.
TEST_F(CrashSafety, AFilebaseThatCannotGrowKeepsWhatItHeld) {
  ProcessResult old = runTarvick(board_, {}, "Old_Areas");
  ASSERT_EQ(old.exitCode, 0) << old.out << old.err;
  const std::string before = testing::dumpFilebase(board_.str());

  ProcessResult full = testing::runProcess(
      {"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 256; exec \"$0\" \"$@\"", TARVICK_BINARY, "-fFile_Areas"},
      board_.str());
  EXPECT_EQ(full.signal, 0);
  EXPECT_EQ(full.exitCode, 1) << full.out << full.err;
  EXPECT_NE(full.out.find("\nget Filedescriptions ... \ncan't store the import in the filebase: it is left as it was\n"),
            std::string::npos)
      << full.out;
  EXPECT_TRUE(full.err.empty()) << full.err;
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  EXPECT_EQ(testing::dumpFilebase(board_.str()), before);

  ProcessResult next = runTarvick(board_, {});
  EXPECT_EQ(next.exitCode, 0) << next.out;
  EXPECT_EQ(testing::sqlite3(board_.str(), "SELECT count(*) FROM files;"), std::to_string(40 + kAreas * kFilesPerArea) + "\n");
}

TEST_F(CrashSafety, KillsDuringAFirstImportLeaveNoFilebaseContent) {
  TempDir empty;
  const std::string nothing = testing::dumpFilebase(empty.str());
  saved_.save(board_.path());  // no filebase at all
  ASSERT_TRUE(saved_.empty());
  const std::string trace = traceOfCompleteRun(board_);
  const std::string after = testing::dumpFilebase(board_.str());
  ASSERT_EQ(testing::sqlite3(board_.str(), "SELECT count(*) FROM files;"), std::to_string(kAreas * kFilesPerArea) + "\n");

  // From the first call on: creating the filebase is part of the run.
  std::vector<long> calls;
  for (long call = 1; call <= static_cast<long>(trace.size()); ++call) calls.push_back(call);
  KillPlan plan = planKills(trace, kAreas, 3, 2);
  std::vector<long> points = testing::spread(calls, 3);
  for (const auto* part : {&plan.registration, &plan.descriptions}) points.insert(points.end(), part->begin(), part->end());
  ASSERT_GE(points.size(), 8u);
  for (long call : points) EXPECT_FALSE(killAndRecover(call, nothing, after, false));
  for (long call : plan.commit) killAndRecover(call, nothing, after, true);
  std::printf("[ kill points ] first import: %zu kills, %zu of them in the commit\n", points.size() + plan.commit.size(),
              plan.commit.size());
}

}  // namespace
}  // namespace tarvick
