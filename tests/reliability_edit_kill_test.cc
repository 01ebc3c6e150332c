// fsys move, remove, describe, prune --max-files and add of one upload
// killed at any moment lose no file and no listing line the board still
// has, and the same command run again ends with the board the whole run
// makes. The preloaded shim
// (reliability_kill_shim.cc) kills the run with SIGKILL just before its
// Nth counted call (the filebase's steps, reads, writes and syncs of files
// and listings); the points are spread over the trace of a complete run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

namespace fs = std::filesystem;

// The board below FILES as a sysop sees it: every file with its bytes,
// the listings among them; the backups and hidden files of a run left out,
// since a run killed and run again keeps other backups than one run.
std::map<std::string, std::string> filesOf(const fs::path& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(board / "FILES")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name.find(".bak") != std::string::npos || name.front() == '.') continue;
    files[fs::relative(entry.path(), board).string()] = testing::readFile(entry.path());
  }
  return files;
}

struct State {
  std::map<std::string, std::string> files;
  std::string filebase;
  bool operator==(const State&) const = default;
};

State stateOf(const fs::path& board) { return {filesOf(board), testing::dumpFilebase(board.string())}; }

// The board put back with its files' modification times, which date what
// add registers (the board dates its files by them: FDATESOURCE MODIFIED),
// so that each run registers the same words.
void restoreBoard(const fs::path& pristine, const fs::path& board) {
  for (const auto& entry : fs::directory_iterator(board)) fs::remove_all(entry.path());
  fs::copy(pristine, board, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(pristine))
    if (entry.is_regular_file())
      fs::last_write_time(board / fs::relative(entry.path(), pristine), fs::last_write_time(entry.path()));
}

struct EditCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> names;  // the files the command is about
  // Whether a file the filebase still has is listed at every moment: so
  // for a move; a removal takes the entry out before its commit, and a run
  // killed in between is finished by the same command.
  bool listedWhileRecorded = true;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class EditKill : public ::testing::TestWithParam<EditCase> {};

// Whether `name` is on disk in one of the board's areas, and named in one
// of its listings.
std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
bool onDisk(const State& s, const std::string& name) {
  for (const auto& [path, bytes] : s.files)
    if (lower(fs::path(path).filename().string()) == lower(name)) return true;
  return false;
}
bool listed(const State& s, const std::string& name) {
  for (const auto& [path, bytes] : s.files) {
    if (lower(fs::path(path).filename().string()) == "files.bbs" &&
        (bytes.rfind(name + " ", 0) == 0 || bytes.find("\n" + name + " ") != std::string::npos))
      return true;
  }
  return false;
}
// Names are BLOBs: the dump shows them as X'..'.
std::string blobOf(const std::string& name) {
  std::string hex = "X'";
  for (char c : name) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
    hex += two;
  }
  return hex + "'";
}

TEST_P(EditKill, AKillLosesNothingAndTheSameCommandFinishes) {
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  const EditCase& c = GetParam();
  TempDir pristine, board;
  fs::copy(TARVICK_EXAMPLES_DIR "/board", pristine.path(), fs::copy_options::recursive);
  {
    std::ofstream prm(pristine.path() / "tarvick.prm", std::ios::app | std::ios::binary);
    prm << "FDATESOURCE MODIFIED\n";
  }
  ProcessResult import = testing::runProcess({TARVICK_BINARY}, pristine.str());
  ASSERT_EQ(import.exitCode, 0) << import.out;
  restoreBoard(pristine.path(), board.path());
  const State before = stateOf(board.path());
  std::vector<std::string> command = {FSYS_BINARY};
  command.insert(command.end(), c.args.begin(), c.args.end());
  auto run = [&](const std::vector<std::pair<std::string, std::string>>& variables) {
    return testing::runInBoard(command, board.path(), variables);
  };

  const std::string tracePath = (board.path() / "trace").string();
  ProcessResult complete = run({{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(complete.exitCode, 0) << complete.out << complete.err;
  const std::string trace = testing::takeTrace(tracePath);
  const State after = stateOf(board.path());
  ASSERT_NE(after, before);
  ASSERT_GT(trace.size(), 10u) << "no calls traced; is the shim loaded?";

  // A few points while the run reads, and many from its first listing on,
  // where the file, the listings and the filebase change.
  std::vector<long> reading, writing;
  // (add reads no listing: all of its run is taken so.)
  const std::size_t firstWrite = trace.find('L') == std::string::npos ? 0 : trace.find('L');
  for (long call = 1; call <= static_cast<long>(trace.size()); ++call)
    (call <= static_cast<long>(firstWrite) ? reading : writing).push_back(call);
  std::vector<long> points = testing::spread(reading, 8);
  for (long call : testing::spread(writing, 40)) points.push_back(call);
  int whole = 0, untouched = 0;
  for (long call : points) {
    restoreBoard(pristine.path(), board.path());
    ProcessResult killed = run({{"TARVICK_KILL_AT", std::to_string(call)}});
    EXPECT_EQ(killed.signal, SIGKILL) << "call " << call << ": not killed, exit " << killed.exitCode << "\n"
                                      << killed.err;
    EXPECT_EQ(testing::integrityCheck(board.str()), "ok\n") << "call " << call;
    const State left = stateOf(board.path());
    whole += left == after;
    untouched += left == before;
    for (const std::string& name : c.names) {
      // A file the filebase still has is on disk and listed: nothing the
      // board still offers was lost.
      const bool stillRecorded = lower(left.filebase).find(lower(blobOf(name))) != std::string::npos;
      if (stillRecorded) {
        EXPECT_TRUE(onDisk(left, name)) << "call " << call << ": " << name << " is recorded but gone from the disk";
        if (c.listedWhileRecorded) {
          EXPECT_TRUE(listed(left, name)) << "call " << call << ": " << name << " is recorded but in no listing";
        }
      }
    }
    ProcessResult again = run({});
    EXPECT_NE(again.exitCode, 1) << "call " << call << ": " << again.out << again.err;
    EXPECT_EQ(stateOf(board.path()), after) << "call " << call << ": the run after the kill\n" << again.out << again.err;
    EXPECT_FALSE(fs::exists(board.path() / "fsys-move.journal")) << "call " << call;
    EXPECT_FALSE(fs::exists(board.path() / "fsys-remove.journal")) << "call " << call;
  }
  std::printf("[ kill points ] fsys %s: %zu calls, %zu from the first listing; of %zu kills, %d left the board as "
              "before, %d as after\n",
              c.args.front().c_str(), trace.size(), writing.size(), points.size(), untouched, whole);
}

// The power cut at every sync of the filebase (fsys_faulty's fault VFS):
// the writes since the last sync are lost, the run ends there, and the
// same command run again ends with the board of the whole run.
TEST_P(EditKill, APowerCutAtEverySyncAndTheSameCommandFinishes) {
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  const EditCase& c = GetParam();
  TempDir pristine, board;
  fs::copy(TARVICK_EXAMPLES_DIR "/board", pristine.path(), fs::copy_options::recursive);
  {
    std::ofstream prm(pristine.path() / "tarvick.prm", std::ios::app | std::ios::binary);
    prm << "FDATESOURCE MODIFIED\n";
  }
  ASSERT_EQ(testing::runProcess({TARVICK_BINARY}, pristine.str()).exitCode, 0);
  auto run = [&](const char* program, const std::vector<std::pair<std::string, std::string>>& variables) {
    ScopedEnvironment scoped(variables);
    std::vector<std::string> command = {program};
    command.insert(command.end(), c.args.begin(), c.args.end());
    return testing::runProcess(command, board.str());
  };
  restoreBoard(pristine.path(), board.path());
  const std::string reportFile = (board.path() / "fault-report").string();
  ProcessResult counted =
      run(FSYS_FAULTY_BINARY, {{"TARVICK_FAULT_MODE", "count"}, {"TARVICK_FAULT_REPORT", reportFile}});
  ASSERT_EQ(counted.exitCode, 0) << counted.err;
  std::istringstream report(testing::readFile(reportFile));
  fs::remove(reportFile);
  std::string word;
  long calls = 0, syncs = 0;
  report >> word >> calls >> word >> syncs;
  ASSERT_GT(syncs, 0) << "no sync counted; is fsys_faulty's VFS in place?";
  const State after = stateOf(board.path());
  for (long sync = 1; sync <= syncs; ++sync) {
    restoreBoard(pristine.path(), board.path());
    ProcessResult cut = run(FSYS_FAULTY_BINARY, {{"TARVICK_FAULT_MODE", "powerloss"},
                                                 {"TARVICK_FAULT_AT", std::to_string(sync)},
                                                 {"TARVICK_FAULT_SEED", "1"}});
    EXPECT_EQ(cut.exitCode, 86) << "sync " << sync << ": the power did not go\n" << cut.err;
    fs::remove(board.path() / "filebase.db-shm");  // memory, gone with the power
    EXPECT_EQ(testing::integrityCheck(board.str()), "ok\n") << "sync " << sync;
    ProcessResult again = run(FSYS_BINARY, {});
    EXPECT_NE(again.exitCode, 1) << "sync " << sync << ": " << again.out << again.err;
    EXPECT_EQ(stateOf(board.path()), after) << "sync " << sync << ": the run after the power cut\n" << again.err;
  }
  std::printf("[ power cut ] fsys %s: %ld syncs, each cut and the command run again\n", c.args.front().c_str(),
              syncs);
}

INSTANTIATE_TEST_SUITE_P(Commands, EditKill,
                         ::testing::Values(EditCase{"move", {"move", "DISKED.ZIP", "PKZ204G.EXE", "--to", "Games"},
                                                    {"DISKED.ZIP", "PKZ204G.EXE"}},
                                           EditCase{"move_back", {"move", "chess.zip", "--to", "Utilities"},
                                                    {"chess.zip"}},
                                           EditCase{"remove", {"remove", "DISKED.ZIP", "chess.zip"},
                                                    {"DISKED.ZIP", "chess.zip"}, false},
                                           EditCase{"prune_max_files", {"prune", "--max-files", "2"},
                                                    {"PKZ204G.EXE", "LHA255.ZIP", "tetris2.zip"}, false},
                                           EditCase{"add_one_upload",
                                                    {"add", "LOGO.GIF", "--area", "Graphics", "--description",
                                                     "The board's logo."},
                                                    {"LOGO.GIF"}, false},
                                           EditCase{"describe",
                                                    {"describe", "DISKED.ZIP", "Sector-level disk editor, with undo."},
                                                    {"DISKED.ZIP"}, false}),
                         testing::CaseNamer());

}  // namespace
}  // namespace tarvick
