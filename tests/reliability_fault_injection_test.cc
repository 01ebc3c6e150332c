// Faults of the disk, as SQLite tests itself: tarvick_faulty is tarvick
// with the fault VFS of support/fault_vfs.h installed from the environment.
// Every read, write, sync and truncate of a small import is failed in turn
// (as an I/O error and as a full disk), and every sync is turned into a
// power loss (all unsynced writes lost, or a random subset of their
// sectors kept). After each: the filebase, read with the real VFS, is
// intact and holds what it held or the whole import, and the run said
// which (exit code 1 with its reason, or 0). The same file checks the
// faults the library met before: a damaged filebase, a file with the
// filebase's stamp but not its tables, two first imports at once, a
// checkpoint that fails after the commit.
//
// The tool's writers (fsys prune, diz, add, sum, toss, remove, describe,
// count) are swept the same way, each on a small board made ready for it.
//
// Every call and every sync of the small import and of each writer is hit
// in every run (the sweeps take a few seconds). TARVICK_FULL_SWEEP=1 adds
// more random sector subsets per sync and more rounds of the two first
// imports (docs/reliability.md has the figures).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "reliability_support.h"
#include "support/archive_maker.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

constexpr int kPowerLossExit = 86;  // FaultPlan::exitCode
constexpr const char* kCantOpen = "can't open the filebase in the current directory\n";
constexpr const char* kCantStore = "\ncan't store the import in the filebase: it is left as it was\n";
constexpr const char* kLogKept = "the import is stored, but ./filebase.db-wal must stay with ./filebase.db";

bool fullSweep() {
  const char* value = std::getenv("TARVICK_FULL_SWEEP");
  return value && std::string(value) == "1";
}

using testing::areaBlock;

// An earlier import of one file (Old_Areas), and the small import the
// faults hit: two areas of six files with descriptions (File_Areas).
void writeBoard(const TempDir& board) { testing::writeSmallBoard(board, 2, 6); }

ProcessResult runWith(const char* program, const TempDir& board,
                      const std::vector<std::pair<std::string, std::string>>& variables,
                      const std::string& areaFile = "File_Areas") {
  ScopedEnvironment scoped(variables);
  return testing::runProcess({program, "-f" + areaFile}, board.str());
}

// "calls N syncs M injected I", as the VFS reports at exit.
struct Report {
  long calls = -1, syncs = -1;
  int injected = -1;
};
Report readReport(const std::filesystem::path& file) {
  Report report;
  std::istringstream in(testing::readFile(file));
  std::string word;
  in >> word >> report.calls >> word >> report.syncs >> word >> report.injected;
  return report;
}

bool holdsNothing(const std::string& dump) { return dump.find("CREATE TABLE") == std::string::npos; }

// The points of a sweep of `count`: every one.
std::vector<long> points(long count) {
  std::vector<long> chosen;
  for (long n = 1; n <= count; ++n) chosen.push_back(n);
  return chosen;
}

// The board in one of its two starting states, the dump of that state and
// of the same board after a complete, fault-free import.
class FaultTest : public ::testing::Test {
 protected:
  void prepare(bool earlierImport) {
    ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
    writeBoard(board_);
    if (earlierImport) {
      ProcessResult old = runWith(TARVICK_BINARY, board_, {}, "Old_Areas");
      ASSERT_EQ(old.exitCode, 0) << old.out;
    }
    saved_.save(board_.path());
    before_ = earlierImport ? testing::dumpFilebase(board_.str()) : std::string();
    ProcessResult complete = runWith(TARVICK_BINARY, board_, {});
    ASSERT_EQ(complete.exitCode, 0) << complete.out;
    after_ = testing::dumpFilebase(board_.str());
    ASSERT_FALSE(holdsNothing(after_));
    ASSERT_NE(after_, before_);
    restore();
  }

  void restore() {
    for (const char* suffix : testing::kFilebaseSuffixes)
      std::filesystem::remove(board_.path() / (std::string(testing::kFilebaseFile) + suffix));
    if (!saved_.empty()) saved_.restore(board_.path());
  }

  bool isBefore(const std::string& dump) const { return before_.empty() ? holdsNothing(dump) : dump == before_; }

  // The dump of filebase.db alone, copied away from its log.
  std::string dumpOfTheFileAlone() const {
    TempDir alone;
    std::filesystem::copy_file(board_.path() / testing::kFilebaseFile, alone.path() / testing::kFilebaseFile);
    return testing::dumpFilebase(alone.str());
  }

  // How the runs of a sweep ended.
  struct Outcomes {
    long stored = 0, kept = 0, refused = 0;
  };

  // What a run that met a failed call may leave, whether it was an import
  // or one of the tool's writers: exit code 1 and the filebase as before,
  // or 0 and the whole change, with filebase.db alone holding it unless the
  // run said its log must stay; intact either way. What the run said about
  // itself differs by program, and its caller checks that.
  void expectBeforeOrAll(const ProcessResult& result, bool logKept, const std::string& where, Outcomes& outcomes) {
    if (result.exitCode == 1) {
      ++outcomes.refused;
    } else {
      ASSERT_EQ(result.exitCode, 0) << where;
      if (!logKept) {
        EXPECT_EQ(dumpOfTheFileAlone(), after_) << "exit code 0 without a word: filebase.db alone is the filebase; "
                                                << where;
      }
    }
    EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n") << where;
    const std::string held = testing::dumpFilebase(board_.str());
    if (result.exitCode == 0) {
      ++outcomes.stored;
      outcomes.kept += logKept;
      EXPECT_EQ(held, after_) << "exit code 0, so the whole change: " << where;
    } else {
      EXPECT_TRUE(isBefore(held)) << "exit code 1, so the filebase as before: " << where;
    }
  }

  // A counted run: how many calls of the kinds in `calls` it makes, and syncs.
  Report count(const std::string& calls) {
    restore();
    std::string reportFile = (board_.path() / "fault-report").string();
    ProcessResult result = runWith(TARVICK_FAULTY_BINARY, board_,
                                   {{"TARVICK_FAULT_MODE", "count"}, {"TARVICK_FAULT_CALLS", calls},
                                    {"TARVICK_FAULT_REPORT", reportFile}});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(testing::dumpFilebase(board_.str()), after_) << "the counting run imports as tarvick does";
    Report report = readReport(reportFile);
    std::filesystem::remove(reportFile);
    return report;
  }

  TempDir board_;
  SavedFilebase saved_;
  std::string before_, after_;
};

struct SweepCase {
  const char* name;
  bool earlierImport;
  bool diskFull;
};

void PrintTo(const SweepCase& each, std::ostream* out) { *out << each.name; }

class IoFaultSweep : public FaultTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(IoFaultSweep, EveryFailedCallEndsClearlyAndLeavesBeforeOrAll) {
  prepare(GetParam().earlierImport);
  const Report total = count("read,write,sync,truncate");
  ASSERT_GT(total.calls, 20);
  Outcomes outcomes;
  const std::vector<long> chosen = points(total.calls);
  for (long n : chosen) {
    restore();
    std::string reportFile = (board_.path() / "fault-report").string();
    ProcessResult result = runWith(TARVICK_FAULTY_BINARY, board_,
                                   {{"TARVICK_FAULT_MODE", "fail"},
                                    {"TARVICK_FAULT_AT", std::to_string(n)},
                                    {"TARVICK_FAULT_ERROR", GetParam().diskFull ? "full" : "ioerr"},
                                    {"TARVICK_FAULT_REPORT", reportFile}});
    const std::string where = "call " + std::to_string(n) + " of " + std::to_string(total.calls) + "\n" + result.out;
    EXPECT_EQ(readReport(reportFile).injected, 1) << where;
    std::filesystem::remove(reportFile);
    ASSERT_EQ(result.signal, 0) << where;
    EXPECT_EQ(result.err, "") << where;
    if (result.exitCode == 1) {
      const bool clear = result.out.find(kCantStore) != std::string::npos ||
                         result.out.find(kCantOpen) != std::string::npos;
      EXPECT_TRUE(clear) << where;
      EXPECT_NE(result.out.back(), ' ') << "a reason follows: " << where;
    }
    const bool logKept = result.out.find(kLogKept) != std::string::npos;
    ASSERT_NO_FATAL_FAILURE(expectBeforeOrAll(result, logKept, where, outcomes));
  }
  std::printf("[ faults ] %s: %zu of %ld calls failed: %ld refused (exit 1), %ld stored (%ld of them saying the log "
              "must stay)\n",
              GetParam().name, chosen.size(), total.calls, outcomes.refused, outcomes.stored, outcomes.kept);
  EXPECT_GT(outcomes.refused, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, IoFaultSweep,
    ::testing::Values(SweepCase{"IoErrorOnAnEarlierImport", true, false},
                      SweepCase{"DiskFullOnAnEarlierImport", true, true},
                      SweepCase{"IoErrorInAFirstImport", false, false},
                      SweepCase{"DiskFullInAFirstImport", false, true}),
    [](const ::testing::TestParamInfo<SweepCase>& each) { return std::string(each.param.name); });

// The tool's writers under the same sweep. Each row says how the board
// is made ready for one writer and how the writer is run; the sweep and
// the power losses are the same for all. A failed run ends with exit code
// 1 and "fsys: " and its reason on standard error, the filebase as
// before; a run that ends with 0 has made the whole change, and says on
// standard error when filebase.db alone does not hold it yet.
struct Writer {
  const char* name;
  std::vector<std::string> arguments;  // after the program
  void (*prepare)(const TempDir& board);
  bool wholeBoard = false;  // it changes files of the board besides the filebase
  // The exit code of a run after the whole change is made: 3 for fsys
  // remove, whose names are then no files of the filebase.
  int exitWhenDone = 0;
};

// fsys prune: a board imported twice (every record doubled) with two files
// gone from disk, pruned of duplicates and missing files.
void prepareForPrune(const TempDir& board) {
  writeBoard(board);
  for (int run = 0; run < 2; ++run) ASSERT_EQ(runWith(TARVICK_BINARY, board, {}).exitCode, 0);
  std::filesystem::remove(board.path() / "FILES/A0/F0_1.ZIP");
  std::filesystem::remove(board.path() / "FILES/A1/F1_4.ZIP");
}

// fsys diz: two areas whose listings give their archives no description,
// each archive holding a FILE_ID.DIZ, and one listed file that is no
// archive (skipped); imported once.
void prepareForDiz(const TempDir& board) {
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  std::string areas;
  for (int area = 0; area < 2; ++area) {
    const std::string directory = "FILES/D" + std::to_string(area);
    std::string listing;
    for (int i = 0; i < 3; ++i) {
      std::string name = "D" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      board.write(directory + "/" + name,
                  testing::makeArchive({"zip", "", "", ""},
                                       {{"PROGRAM.EXE", std::string(100 + static_cast<std::size_t>(i), 'p')},
                                        {"FILE_ID.DIZ", "ARCHIVE " + std::to_string(i) + " OF AREA " +
                                                            std::to_string(area) + "\r\nits second line\r\n"}}));
      listing += name + "\n";
    }
    board.write(directory + "/README.TXT", "not an archive\n");
    listing += "README.TXT\n";
    board.write(directory + "/FILES.BBS", listing);
    areas += areaBlock("Area" + std::to_string(area), "FILES\\D" + std::to_string(area));
  }
  board.write("File_Areas", areas);
  ProcessResult import = runWith(TARVICK_BINARY, board, {});
  ASSERT_EQ(import.exitCode, 0) << import.out;
}

// fsys add: the diz board, imported, with files beside each listing that
// it does not name: an archive with a FILE_ID.DIZ, one described in
// DESCRIPT.ION, one without a description.
void prepareForAdd(const TempDir& board) {
  prepareForDiz(board);
  for (int area = 0; area < 2; ++area) {
    const std::string directory = "FILES/D" + std::to_string(area) + "/";
    board.write(directory + "NEW.ZIP", testing::makeArchive({"zip", "", "", ""},
                                                            {{"FILE_ID.DIZ", "NEW IN AREA " + std::to_string(area) + "\r\n"}}));
    board.write(directory + "NOTES.TXT", "notes\n");
    board.write(directory + "PLAIN.BIN", "plain\n");
    board.write(directory + "DESCRIPT.ION", "NOTES.TXT The sysop's notes\r\n");
  }
}

// fsys sum: the diz board, imported, with one file changed since the
// first run summed it (the second run stores its sums again, and those of
// the others stay).
void prepareForSum(const TempDir& board) {
  prepareForDiz(board);
  if (::testing::Test::HasFatalFailure()) return;
  ProcessResult first = testing::runProcess({FSYS_BINARY, "sum"}, board.str());
  ASSERT_EQ(first.exitCode, 0) << first.err;
  board.write("FILES/D0/README.TXT", "no archive, and longer than before\n");
}

// fsys toss: two echo areas, imported, and an inbound directory of three
// pairs for each, one replacing an older file of its area. Dated by the
// files' modification times, which the board's copy before each run keeps
// (their birth times it cannot).
void prepareForToss(const TempDir& board) {
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\nFDATESOURCE MODIFIED\n");
  std::string areas;
  for (int area = 0; area < 2; ++area) {
    const std::string directory = "FILES/E" + std::to_string(area) + "/";
    board.write(directory + "NODEDIFF.Z03", "old diff");
    board.write(directory + "FILES.BBS", "NODEDIFF.Z03 the old diff\r\n");
    areas += "AREABEGIN\nNAME Echo" + std::to_string(area) + "\nDLPATH FILES\\E" + std::to_string(area) +
             "\nTAG ECHO" + std::to_string(area) + "\nAREAEND\n";
    for (int i = 0; i < 3; ++i) {
      const std::string name = "NODEDIFF.Z" + std::to_string(area) + std::to_string(i);
      const std::string payload(static_cast<std::size_t>(300 + 50 * i), static_cast<char>('a' + area + i));
      char crc[9];
      std::snprintf(crc, sizeof crc, "%08lX",
                    ::crc32(0L, reinterpret_cast<const Bytef*>(payload.data()), static_cast<uInt>(payload.size())));
      board.write("inbound/" + name, payload);
      board.write("inbound/T" + std::to_string(area) + std::to_string(i) + ".TIC",
                  "Area echo" + std::to_string(area) + "\r\nFile " + name + "\r\nCrc " + crc + "\r\nDesc diff " + std::to_string(i) + "\r\n" +
                      (i == 1 ? "Replaces NODEDIFF.Z03\r\n" : ""));
    }
  }
  board.write("File_Areas", areas);
  ProcessResult import = runWith(TARVICK_BINARY, board, {});
  ASSERT_EQ(import.exitCode, 0) << import.out;
}

const Writer kPrune{"Prune", {"prune", "--duplicates", "--missing"}, prepareForPrune};
const Writer kSum{"Sum", {"sum"}, prepareForSum};
const Writer kDiz{"Diz", {"diz"}, prepareForDiz};
const Writer kAdd{"Add", {"add"}, prepareForAdd};
// toss moves files as well as it writes the filebase: the whole board is
// put back before each run. Its report goes out as JSON, so that standard
// error holds only what is wrong.
const Writer kToss{"Toss", {"toss", "--insecure", "--format", "json"}, prepareForToss, true};
// The commands that change one file, on the diz board: only the filebase
// is put back between runs, so each row is one whose next run on the
// listings and files the first left makes the same change (a move, which
// refuses a name its target directory has, is swept by the kill harness).
const Writer kRemove{"Remove", {"remove", "D0_1.ZIP", "D1_2.ZIP"}, prepareForDiz, false, 3};
const Writer kDescribe{"Describe", {"describe", "D0_1.ZIP", "A", "new", "description."}, prepareForDiz};
const Writer kCount{"Count", {"count", "D1_0.ZIP", "--set", "3"}, prepareForDiz};

void PrintTo(const Writer* writer, std::ostream* out) { *out << writer->name; }

class WriterFaultTest : public FaultTest {
 protected:
  ProcessResult runWriter(const char* program, const std::vector<std::pair<std::string, std::string>>& variables) {
    ScopedEnvironment scoped(variables);
    std::vector<std::string> command{program};
    command.insert(command.end(), writer_->arguments.begin(), writer_->arguments.end());
    return testing::runProcess(command, board_.str());
  }
  // The board's files but the filebase, from `from` into `to`, with their
  // modification times: a file's date in the filebase comes from it.
  static void copyBoardFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(to))
      if (entry.path().filename().string().rfind(testing::kFilebaseFile, 0) != 0) fs::remove_all(entry.path());
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
      const fs::path relative = fs::relative(entry.path(), from);
      if (relative.string().rfind(testing::kFilebaseFile, 0) == 0) continue;
      if (entry.is_directory())
        fs::create_directories(to / relative);
      else
        fs::copy_file(entry.path(), to / relative);
      fs::last_write_time(to / relative, entry.last_write_time());
    }
  }

  // The filebase as saved, and for a writer that moves files the rest of
  // the board as it was made ready.
  void restore() {
    FaultTest::restore();
    if (writer_ && writer_->wholeBoard) copyBoardFiles(pristine_.path(), board_.path());
  }
  void prepareWriter(const Writer& writer) {
    writer_ = &writer;
    ASSERT_FALSE(testing::sqlite3Program().empty());
    writer.prepare(board_);
    if (HasFatalFailure()) return;
    if (writer.wholeBoard) copyBoardFiles(board_.path(), pristine_.path());
    saved_.save(board_.path());
    before_ = testing::dumpFilebase(board_.str());
    ProcessResult complete = runWriter(FSYS_BINARY, {});
    ASSERT_EQ(complete.exitCode, 0) << complete.err;
    ASSERT_EQ(complete.err, "");
    after_ = testing::dumpFilebase(board_.str());
    ASSERT_NE(after_, before_);
    restore();
  }
  // The counted run of the writer: it changes the filebase as fsys does.
  Report countWriter() {
    const std::string reportFile = (board_.path() / "fault-report").string();
    ProcessResult counted =
        runWriter(FSYS_FAULTY_BINARY, {{"TARVICK_FAULT_MODE", "count"}, {"TARVICK_FAULT_REPORT", reportFile}});
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_EQ(testing::dumpFilebase(board_.str()), after_) << "the counting run changes as fsys does";
    Report report = readReport(reportFile);
    std::filesystem::remove(reportFile);
    restore();
    return report;
  }

  const Writer* writer_ = nullptr;
  TempDir pristine_;
};

struct WriterSweepCase {
  const Writer* writer;
  bool diskFull;
};

void PrintTo(const WriterSweepCase& each, std::ostream* out) {
  *out << each.writer->name << (each.diskFull ? "DiskFull" : "IoError");
}

class WriterFaultSweep : public WriterFaultTest, public ::testing::WithParamInterface<WriterSweepCase> {};

TEST_P(WriterFaultSweep, EveryFailedCallEndsClearlyAndLeavesBeforeOrAll) {
  const Writer& writer = *GetParam().writer;
  prepareWriter(writer);
  const Report total = countWriter();
  ASSERT_GT(total.calls, 10);
  const std::string reportFile = (board_.path() / "fault-report").string();
  const char* error = GetParam().diskFull ? "full" : "ioerr";
  Outcomes outcomes;
  for (long n : points(total.calls)) {
    restore();
    ProcessResult result = runWriter(FSYS_FAULTY_BINARY, {{"TARVICK_FAULT_MODE", "fail"},
                                                          {"TARVICK_FAULT_AT", std::to_string(n)},
                                                          {"TARVICK_FAULT_ERROR", error},
                                                          {"TARVICK_FAULT_REPORT", reportFile}});
    const std::string where = std::string(writer.name) + ", call " + std::to_string(n) + " of " +
                              std::to_string(total.calls) + "\n" + result.err;
    EXPECT_EQ(readReport(reportFile).injected, 1) << where;
    ASSERT_EQ(result.signal, 0) << where;
    const bool logKept = result.err.find("-wal must stay with") != std::string::npos;
    if (result.exitCode == 1)
      EXPECT_EQ(result.err.rfind("fsys: ", 0), 0u) << where;
    else
      EXPECT_TRUE(result.err.empty() || logKept) << where;
    ASSERT_NO_FATAL_FAILURE(expectBeforeOrAll(result, logKept, where, outcomes));
  }
  std::filesystem::remove(reportFile);
  std::printf("[ faults ] %s, %s: %ld calls failed: %ld refused (exit 1), %ld stored (%ld of them saying the log "
              "must stay)\n",
              writer.name, GetParam().diskFull ? "disk full" : "I/O error", total.calls, outcomes.refused,
              outcomes.stored, outcomes.kept);
  EXPECT_GT(outcomes.refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriterFaultSweep,
                         ::testing::Values(WriterSweepCase{&kPrune, false}, WriterSweepCase{&kPrune, true},
                                           WriterSweepCase{&kDiz, false}, WriterSweepCase{&kDiz, true},
                                           WriterSweepCase{&kAdd, false}, WriterSweepCase{&kAdd, true},
                                           WriterSweepCase{&kSum, false}, WriterSweepCase{&kSum, true},
                                           WriterSweepCase{&kToss, false}, WriterSweepCase{&kToss, true},
                                           WriterSweepCase{&kRemove, false}, WriterSweepCase{&kRemove, true},
                                           WriterSweepCase{&kDescribe, false}, WriterSweepCase{&kDescribe, true},
                                           WriterSweepCase{&kCount, false}, WriterSweepCase{&kCount, true}),
                         [](const ::testing::TestParamInfo<WriterSweepCase>& each) {
                           return std::string(each.param.writer->name) + (each.param.diskFull ? "DiskFull" : "IoError");
                         });

// A power loss at every sync of the writer: all unsynced writes lost, and
// random subsets of their sectors kept (3 seeds, 30 in the full sweep).
// The next run of the writer, on what the loss left, ends with the whole
// change.
class WriterPowerLoss : public WriterFaultTest, public ::testing::WithParamInterface<const Writer*> {};

TEST_P(WriterPowerLoss, AtEverySyncLeavesBeforeOrAll) {
  const Writer& writer = *GetParam();
  prepareWriter(writer);
  const Report total = countWriter();
  ASSERT_GT(total.syncs, 0);
  const unsigned lastSeed = fullSweep() ? 30 : 3;
  long runs = 0, all = 0;
  for (long sync = 1; sync <= total.syncs; ++sync) {
    for (unsigned seed = 0; seed <= lastSeed; ++seed) {
      restore();
      ProcessResult result = runWriter(FSYS_FAULTY_BINARY, {{"TARVICK_FAULT_MODE", "powerloss"},
                                                            {"TARVICK_FAULT_AT", std::to_string(sync)},
                                                            {"TARVICK_FAULT_SEED", std::to_string(seed)}});
      const std::string where = std::string(writer.name) + ", sync " + std::to_string(sync) + " of " +
                                std::to_string(total.syncs) + ", seed " + std::to_string(seed) + "\n";
      ASSERT_EQ(result.exitCode, kPowerLossExit) << "the power went at this sync: " << where << result.err;
      // The -shm file is memory, gone with the power.
      std::filesystem::remove(board_.path() / "filebase.db-shm");
      EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n") << where;
      const std::string held = testing::dumpFilebase(board_.str());
      EXPECT_TRUE(held == after_ || held == before_) << where;
      all += held == after_;
      ++runs;
      ProcessResult next = runWriter(FSYS_BINARY, {});
      EXPECT_EQ(next.exitCode, held == after_ ? writer.exitWhenDone : 0) << "the next run after " << where << next.err;
      EXPECT_EQ(testing::dumpFilebase(board_.str()), after_) << "the next run after " << where;
    }
  }
  std::printf("[ power loss ] %s: %ld syncs, %ld losses: %ld left the whole change, %ld the filebase as before\n",
              writer.name, total.syncs, runs, all, runs - all);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriterPowerLoss,
                         ::testing::Values(&kPrune, &kDiz, &kAdd, &kSum, &kToss, &kRemove, &kDescribe, &kCount),
                         [](const ::testing::TestParamInfo<const Writer*>& each) {
                           return std::string(each.param->name);
                         });

// The change is in the log, but the disk is full for filebase.db: its
// checkpoint fails, at the commit and again when the writer closes. The
// writer ends with 0 and says on standard error that the log must stay
// with the file, which alone lacks the change; fsys, where it may write,
// folds the log in later.
class WriterCheckpoint : public WriterFaultTest, public ::testing::WithParamInterface<const Writer*> {};

TEST_P(WriterCheckpoint, AFailedCheckpointIsSaidAndTheLogFoldedInLater) {
  prepareWriter(*GetParam());
  ProcessResult result = runWriter(FSYS_FAULTY_BINARY, {{"TARVICK_FAULT_MODE", "fail"},
                                                        {"TARVICK_FAULT_CALLS", "write"},
                                                        {"TARVICK_FAULT_FILE", "filebase.db"},
                                                        {"TARVICK_FAULT_AT", "1"},
                                                        {"TARVICK_FAULT_PERSIST", "1"},
                                                        {"TARVICK_FAULT_ERROR", "full"}});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "fsys: the change is stored, but ./filebase.db-wal must stay with ./filebase.db until the "
                        "next run folds it in (database or disk is full)\n");
  ASSERT_TRUE(std::filesystem::exists(board_.path() / "filebase.db-wal"));
  EXPECT_EQ(dumpOfTheFileAlone(), before_) << "filebase.db alone lacks the change: the warning is needed";
  EXPECT_EQ(testing::dumpFilebase(board_.str()), after_);

  ProcessResult list = testing::runProcess({FSYS_BINARY, "list", "1"}, board_.str());
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_FALSE(std::filesystem::exists(board_.path() / "filebase.db-wal")) << "fsys folded the log in";
  EXPECT_EQ(dumpOfTheFileAlone(), after_);
}

INSTANTIATE_TEST_SUITE_P(Faults, WriterCheckpoint, ::testing::Values(&kPrune, &kDiz, &kAdd, &kSum, &kToss),
                         [](const ::testing::TestParamInfo<const Writer*>& each) {
                           return std::string(each.param->name);
                         });

struct PowerCase {
  const char* name;
  bool earlierImport;
  unsigned seeds;  // 0: every unsynced write lost; n: seeds 1..n keep random sectors
};

void PrintTo(const PowerCase& each, std::ostream* out) { *out << each.name; }

class PowerLoss : public FaultTest, public ::testing::WithParamInterface<PowerCase> {};

TEST_P(PowerLoss, AtEverySyncTheFilebaseOpensIntactBeforeOrAll) {
  prepare(GetParam().earlierImport);
  const Report total = count("sync");
  ASSERT_GT(total.syncs, 0);
  long runs = 0, all = 0;
  const unsigned lastSeed = GetParam().seeds == 0 ? 0 : (fullSweep() ? GetParam().seeds * 10 : GetParam().seeds);
  for (long sync = 1; sync <= total.syncs; ++sync) {
    for (unsigned seed = GetParam().seeds == 0 ? 0 : 1; seed <= lastSeed; ++seed) {
      restore();
      ProcessResult result = runWith(TARVICK_FAULTY_BINARY, board_,
                                     {{"TARVICK_FAULT_MODE", "powerloss"},
                                      {"TARVICK_FAULT_AT", std::to_string(sync)},
                                      {"TARVICK_FAULT_SEED", std::to_string(seed)}});
      const std::string where = "sync " + std::to_string(sync) + " of " + std::to_string(total.syncs) + ", seed " +
                                std::to_string(seed) + "\n" + result.out;
      ASSERT_EQ(result.exitCode, kPowerLossExit) << "the power went at this sync: " << where;
      // The -shm file is memory, gone with the power.
      std::filesystem::remove(board_.path() / "filebase.db-shm");
      EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n") << where;
      const std::string held = testing::dumpFilebase(board_.str());
      const bool whole = held == after_;
      EXPECT_TRUE(whole || isBefore(held)) << where << "\n" << held;
      all += whole;
      ++runs;
      ProcessResult next = runWith(TARVICK_BINARY, board_, {});
      EXPECT_EQ(next.exitCode, 0) << "the next run after " << where << next.out;
    }
  }
  std::printf("[ power loss ] %s: %ld syncs, %ld losses: %ld left the whole import, %ld the filebase as before\n",
              GetParam().name, total.syncs, runs, all, runs - all);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PowerLoss,
    ::testing::Values(PowerCase{"EveryUnsyncedWriteLostOnAnEarlierImport", true, 0},
                      PowerCase{"EveryUnsyncedWriteLostInAFirstImport", false, 0},
                      PowerCase{"RandomSectorsKeptOnAnEarlierImport", true, 3},
                      PowerCase{"RandomSectorsKeptInAFirstImport", false, 3}),
    [](const ::testing::TestParamInfo<PowerCase>& each) { return std::string(each.param.name); });

// The commit is in the log, but the checkpoint cannot write filebase.db
// (the disk is full): tarvick says, after its last progress line, that the
// log must stay with the file, and ends with 0; fsys, where it may write,
// folds the log in, and the next run imports as usual.
TEST_F(FaultTest, ACheckpointThatFailsIsSaidAndTheLogFoldedInLater) {
  prepare(true);
  ProcessResult result = runWith(TARVICK_FAULTY_BINARY, board_,
                                 {{"TARVICK_FAULT_MODE", "fail"}, {"TARVICK_FAULT_CALLS", "write"},
                                  {"TARVICK_FAULT_FILE", "filebase.db"}, {"TARVICK_FAULT_AT", "1"},
                                  {"TARVICK_FAULT_PERSIST", "1"}, {"TARVICK_FAULT_ERROR", "full"}});
  EXPECT_EQ(result.exitCode, 0) << result.out;
  const std::string tail = std::string("get Filedescriptions ... \n") + kLogKept +
                           " until the next run folds it in (database or disk is full)\n";
  ASSERT_GE(result.out.size(), tail.size()) << result.out;
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail) << result.out;
  ASSERT_TRUE(std::filesystem::exists(board_.path() / "filebase.db-wal"));
  EXPECT_TRUE(isBefore(dumpOfTheFileAlone())) << "filebase.db alone lacks the import: the warning is needed";

  ProcessResult list = testing::runProcess({FSYS_BINARY, "list", "1"}, board_.str());
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_FALSE(std::filesystem::exists(board_.path() / "filebase.db-wal")) << "fsys folded the log in";
  EXPECT_EQ(dumpOfTheFileAlone(), after_);
  ProcessResult next = runWith(TARVICK_BINARY, board_, {});
  EXPECT_EQ(next.exitCode, 0) << next.out;
  EXPECT_EQ(next.out.find(kLogKept), std::string::npos) << next.out;
}

// A full directory of temporary files (SQLITE_TMPDIR) is named as such,
// not taken for the filebase's disk. The statement journals are made
// temporary files from their first byte, so that a small first import
// writes some; every such write from the Nth on fails with a full disk, for every
// N. A full filebase disk (its log) still says only SQLite's words.
TEST_F(FaultTest, AFullTemporaryDirectoryIsNamed) {
  prepare(false);  // a first import: creating the filebase writes statement journals
  TempDir temporary;
  const std::vector<std::pair<std::string, std::string>> common = {
      {"SQLITE_TMPDIR", temporary.str()},
      {"TARVICK_FAULT_STATEMENT_JOURNAL_ON_DISK", "1"},
      {"TARVICK_FAULT_FILE", "(temporary)"},
      {"TARVICK_FAULT_CALLS", "write"}};
  restore();
  std::string reportFile = (board_.path() / "fault-report").string();
  auto variables = common;
  variables.emplace_back("TARVICK_FAULT_MODE", "count");
  variables.emplace_back("TARVICK_FAULT_REPORT", reportFile);
  ASSERT_EQ(runWith(TARVICK_FAULTY_BINARY, board_, variables).exitCode, 0);
  const long writes = readReport(reportFile).calls;
  std::filesystem::remove(reportFile);
  ASSERT_GT(writes, 0) << "the import writes no temporary file";
  const std::string named = "the directory for temporary files " + temporary.str() +
                            " is full (database or disk is full); SQLITE_TMPDIR can name another\n";
  for (long n = 1; n <= writes; ++n) {
    restore();
    variables = common;
    variables.insert(variables.end(), {{"TARVICK_FAULT_MODE", "fail"},
                                       {"TARVICK_FAULT_AT", std::to_string(n)},
                                       {"TARVICK_FAULT_PERSIST", "1"},
                                       {"TARVICK_FAULT_ERROR", "full"}});
    ProcessResult result = runWith(TARVICK_FAULTY_BINARY, board_, variables);
    EXPECT_EQ(result.exitCode, 1) << "write " << n << "\n" << result.out;
    EXPECT_NE(result.out.find(named), std::string::npos) << "write " << n << "\n" << result.out;
    EXPECT_TRUE(isBefore(testing::dumpFilebase(board_.str()))) << "write " << n;
  }
  // One write alone fails: SQLite then undoes that statement and keeps the
  // transaction (the name index, built at the first search, is not built),
  // so only the library's kept error stops the import from storing the
  // rest as if whole.
  long refused = 0;
  for (long n = 1; n <= writes; ++n) {
    restore();
    variables = common;
    variables.insert(variables.end(), {{"TARVICK_FAULT_MODE", "fail"},
                                       {"TARVICK_FAULT_AT", std::to_string(n)},
                                       {"TARVICK_FAULT_ERROR", "full"}});
    ProcessResult result = runWith(TARVICK_FAULTY_BINARY, board_, variables);
    const std::string held = testing::dumpFilebase(board_.str());
    if (result.exitCode == 1) {
      ++refused;
      EXPECT_NE(result.out.find(named), std::string::npos) << "write " << n << "\n" << result.out;
      EXPECT_TRUE(isBefore(held)) << "write " << n;
    } else {
      EXPECT_EQ(result.exitCode, 0) << "write " << n << "\n" << result.out;
      EXPECT_EQ(held, after_) << "exit code 0, so the whole import: write " << n << "\n" << result.out;
    }
  }
  EXPECT_GT(refused, 0);
  restore();
  ProcessResult diskFull = runWith(TARVICK_FAULTY_BINARY, board_,
                                   {{"SQLITE_TMPDIR", temporary.str()},
                                    {"TARVICK_FAULT_MODE", "fail"},
                                    {"TARVICK_FAULT_CALLS", "write"},
                                    {"TARVICK_FAULT_FILE", "-wal"},
                                    {"TARVICK_FAULT_AT", "1"},
                                    {"TARVICK_FAULT_PERSIST", "1"},
                                    {"TARVICK_FAULT_ERROR", "full"}});
  EXPECT_EQ(diskFull.exitCode, 1) << diskFull.out;
  EXPECT_NE(diskFull.out.find("database or disk is full"), std::string::npos) << diskFull.out;
  EXPECT_EQ(diskFull.out.find("temporary"), std::string::npos) << diskFull.out;
  std::printf("[ faults ] temporary directory full: %ld temporary-file writes failed from each on, each run named "
              "the directory; failed alone, %ld were refused, the others held the whole import\n",
              writes, refused);
}

// A filebase whose name index was dropped: the search would fail after a
// few dozen lookups and the description pass take that for "not found".
// The open refuses it instead, and nothing is stored.
TEST_F(FaultTest, AFilebaseWithoutItsNameIndexIsRefusedAndLeftAlone) {
  prepare(true);
  ASSERT_EQ(testing::sqlite3(board_.str(), "DROP INDEX files_by_area_name;"), "");
  const std::string damaged = testing::dumpFilebase(board_.str());
  ProcessResult result = runWith(TARVICK_BINARY, board_, {});
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_NE(result.out.find(std::string(kCantOpen) +
                            "./filebase.db: the filebase is damaged: its index files_by_area_name is missing\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(testing::dumpFilebase(board_.str()), damaged);
}

// A database with the filebase's stamp but not its tables is refused
// before anything is written: not a byte of it changes (a switch to the
// write-ahead log would change its header), and no log is made.
TEST_F(FaultTest, AStampWithoutTheTablesIsRefusedByteForByte) {
  writeBoard(board_);
  ASSERT_FALSE(testing::sqlite3Program().empty());
  ASSERT_EQ(testing::sqlite3(board_.str(), "CREATE TABLE notes (text TEXT); PRAGMA application_id = 1414941510;"
                                           " PRAGMA user_version = 1;"),
            "");
  const std::string bytes = testing::readFile(board_.path() / "filebase.db");
  ASSERT_GT(bytes.size(), 100u);
  ProcessResult result = runWith(TARVICK_BINARY, board_, {});
  EXPECT_EQ(result.exitCode, 1) << result.out;
  EXPECT_NE(result.out.find(std::string(kCantOpen) + "./filebase.db: the filebase is damaged"), std::string::npos)
      << result.out;
  EXPECT_EQ(testing::readFile(board_.path() / "filebase.db"), bytes);
  EXPECT_FALSE(std::filesystem::exists(board_.path() / "filebase.db-wal"));
}

// Two first imports at once on a board without a filebase: the busy wait
// covers creating it, so both import (the second after the first), and
// none stops at once with a bare "database is locked".
TEST_F(FaultTest, TwoFirstImportsAtOnceBothImport) {
  writeBoard(board_);
  ASSERT_FALSE(testing::sqlite3Program().empty());
  const int rounds = fullSweep() ? 200 : 40;
  for (int round = 0; round < rounds; ++round) {
    restore();
    ProcessResult first, second;
    std::thread one([&] { first = testing::runProcess({TARVICK_BINARY, "-fFile_Areas"}, board_.str()); });
    std::thread two([&] { second = testing::runProcess({TARVICK_BINARY, "-fFile_Areas"}, board_.str()); });
    one.join();
    two.join();
    for (const ProcessResult* run : {&first, &second}) {
      EXPECT_EQ(run->out.find("database is locked"), std::string::npos) << "round " << round << "\n" << run->out;
      ASSERT_EQ(run->exitCode, 0) << "round " << round << "\n" << run->out;
    }
    EXPECT_EQ(testing::sqlite3(board_.str(), "SELECT count(*) FROM files;"), "24\n") << "round " << round;
  }
}

}  // namespace
}  // namespace tarvick
