// A signal ends a run only while its import is not stored. INT, TERM, HUP
// and PIPE are sent to tarvick at exact calls (through the preloaded shim of
// reliability_kill_shim.cc): before the commit they end the run and the
// filebase holds what it held; from the commit on they are held, the run
// ends with exit code 0 and the import is there, so the exit code never
// reports a stored import as failed. A closed pipe on standard output ends
// the run before anything is stored, because pending output is written out
// before the commit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

// A board with a small earlier import (Old_Areas) and a new one of three
// areas of 40 files each (File_Areas).
void writeBoard(const TempDir& board) { testing::writeSmallBoard(board, 3, 40); }

ProcessResult runTarvick(const TempDir& board, std::vector<std::pair<std::string, std::string>> variables,
                         const std::string& areaFile = "File_Areas") {
  return testing::runTarvickInBoard(board.path(), std::move(variables), areaFile);
}

struct SignalCase {
  const char* name;
  int signal;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalsAroundTheCommit : public ::testing::TestWithParam<SignalCase> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
    writeBoard(board_);
    ASSERT_EQ(runTarvick(board_, {}, "Old_Areas").exitCode, 0);
    saved_.save(board_.path());
    before_ = testing::dumpFilebase(board_.str());

    std::string tracePath = (board_.path() / "trace").string();
    ProcessResult complete = runTarvick(board_, {{"TARVICK_TRACE", tracePath}});
    ASSERT_EQ(complete.exitCode, 0) << complete.out << complete.err;
    after_ = testing::dumpFilebase(board_.str());
    ASSERT_NE(after_, before_);
    trace_ = testing::takeTrace(tracePath);
  }

  // Sends the signal just before call `call`; returns the run's result and
  // leaves in `held` what the filebase then holds.
  ProcessResult signalAt(long call, std::string& held) {
    saved_.restore(board_.path());
    ProcessResult result = runTarvick(
        board_, {{"TARVICK_SIGNAL_AT", std::to_string(call)}, {"TARVICK_SIGNAL", std::to_string(GetParam().signal)}});
    EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n") << "call " << call;
    held = testing::dumpFilebase(board_.str());
    return result;
  }

  TempDir board_;
  SavedFilebase saved_;
  std::string before_, after_, trace_;
};

TEST_P(SignalsAroundTheCommit, EndTheRunOnlyWhileNothingIsStored) {
  // The commit starts after the description pass's last filebase call (the
  // last 'S' before the closing writes); the calls from the last listing
  // opening on belong to the description pass.
  std::size_t lastListing = trace_.rfind('L');
  ASSERT_NE(lastListing, std::string::npos);
  std::size_t lastLookup = trace_.find('S', lastListing + 1);
  ASSERT_NE(lastLookup, std::string::npos) << "no filebase call after the last listing opening";
  // The last step itself, then the writes and syncs after it.
  std::vector<long> commitCalls = testing::commitCalls(trace_);
  commitCalls.insert(commitCalls.begin(), static_cast<long>(trace_.rfind('S')) + 1);
  ASSERT_GE(commitCalls.size(), 3u) << "no writes or syncs in the commit; trace of " << trace_.size() << " calls";

  std::string held;
  ProcessResult early = signalAt(static_cast<long>(lastLookup) + 1, held);
  EXPECT_EQ(early.signal, GetParam().signal) << "a signal before the commit did not end the run: exit code "
                                             << early.exitCode;
  EXPECT_EQ(held, before_) << "a run ended before its commit changed the filebase";

  for (long call : commitCalls) {
    ProcessResult late = signalAt(call, held);
    EXPECT_EQ(late.signal, 0) << "call " << call << " of " << trace_.size() << ": the stored import was reported as "
                              << "failed by the signal";
    EXPECT_EQ(late.exitCode, 0) << "call " << call << late.out;
    EXPECT_EQ(held, after_) << "call " << call << ": the import is not stored";
    EXPECT_TRUE(late.err.empty()) << late.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalsAroundTheCommit,
                         ::testing::Values(SignalCase{"INT", SIGINT}, SignalCase{"TERM", SIGTERM},
                                           SignalCase{"HUP", SIGHUP}, SignalCase{"PIPE", SIGPIPE}),
                         [](const ::testing::TestParamInfo<SignalCase>& param) { return std::string(param.param.name); });

// `tarvick | true`: the reader is gone before tarvick writes anything, and
// the output is buffered. It must end the run before the commit, not at
// exit after the import was stored.
TEST(ClosedPipe, EndsTheRunBeforeTheImportIsStored) {
  ASSERT_FALSE(testing::sqlite3Program().empty());
  TempDir board;
  writeBoard(board);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(fds[1], 1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    if (::chdir(board.str().c_str()) != 0) ::_exit(126);
    ::execl(TARVICK_BINARY, TARVICK_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGPIPE);
  std::string files = testing::sqlite3(board.str(), "SELECT count(*) FROM files;");
  EXPECT_TRUE(files == "0\n" || files.rfind("sqlite3 failed", 0) == 0) << "the import was stored: " << files;
}

}  // namespace
}  // namespace tarvick
