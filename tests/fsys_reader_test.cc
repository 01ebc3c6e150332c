// fsys reads while tarvick holds the filebase's write transaction: it
// shows the last committed filebase at once, and the import when it has
// committed.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "fsys_e2e_support.h"

namespace tarvick::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A tarvick whose standard output is a pipe of one page that nobody reads
// yet. Its messages about missing listings fill the pipe during the
// registration pass, after FSYSOPEN: from then on it waits in write(),
// holding the import's transaction, until the test reads the pipe.
class BlockedImport {
 public:
  explicit BlockedImport(const std::string& directory) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
    capacity_ = ::fcntl(fds[0], F_GETPIPE_SZ);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(fds[1], 1);
      ::dup2(null, 2);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      char* argv[] = {const_cast<char*>(TARVICK_BINARY), nullptr};
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
  }

  ~BlockedImport() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }

  // True once the pipe is full and tarvick waits in write().
  bool waitUntilBlocked() {
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline) {
      int pending = 0;
      if (::ioctl(out_, FIONREAD, &pending) == 0 && pending >= capacity_) {
        // Still running, so blocked rather than done.
        return ::waitpid(pid_, nullptr, WNOHANG) == 0;
      }
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Reads everything tarvick prints and waits for its end; its exit code.
  int finish() {
    char buffer[4096];
    while (::read(out_, buffer, sizeof buffer) > 0) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int capacity_ = 4096;
};

class FsysReaderTest : public FsysEndToEnd {
 protected:
  void SetUp() override {
    FsysEndToEnd::SetUp();
    if (IsSkipped()) return;
    copyDemoBoard();
    import();
    // The next import brings one more file and 300 areas whose listings
    // are missing, whose messages fill the pipe.
    dir.write("FILES/UTIL/NEWTOOL.ZIP", std::string(123, 'n'));
    // The listing ends in a Ctrl-Z, after which nothing is read: the new
    // line goes before it.
    auto listing = dir.path() / "FILES/UTIL/FILES.BBS";
    std::string text;
    {
      std::ifstream in(listing, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    text = text.substr(0, text.find('\x1A')) +
           "NEWTOOL.ZIP  [  5] A tool that came with the second import.\r\n\x1A";
    std::ofstream(listing, std::ios::binary | std::ios::trunc) << text;
    std::ofstream areas(dir.path() / "File_Areas", std::ios::app | std::ios::binary);
    for (int i = 0; i < 300; ++i)
      areas << "\r\nAREABEGIN\r\nNAME Missing" << i << "\r\nDLPATH MISSING\\M" << i
            << "\r\nAREAEND\r\n";
  }

  json exported() {
    auto run = fsys({"export"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.exitCode == 0 ? json::parse(run.out) : json();
  }
};

TEST_F(FsysReaderTest, ShowsTheCommittedFilebaseWhileAnImportWritesAndTheImportAfterIt) {
  BlockedImport writer(dir.str());
  ASSERT_TRUE(writer.waitUntilBlocked()) << "tarvick did not get to its registration pass";

  auto start = Clock::now();
  json during = exported();
  auto areas = fsys({"areas"});
  auto list = fsys({"list", "1"});
  auto show = fsys({"show", "NEWTOOL.ZIP"});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << "fsys waited for the writer";
  EXPECT_EQ(during["files"].size(), 12u);
  EXPECT_EQ(during["paths"].size(), 4u);
  EXPECT_EQ(areas.exitCode, 0) << areas.err;
  EXPECT_EQ(std::count(areas.out.begin(), areas.out.end(), '\n'), 4);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out.find("NEWTOOL.ZIP"), std::string::npos);
  EXPECT_EQ(show.exitCode, 1) << "not committed yet";

  // A second import meanwhile is turned away (after the busy timeout) and
  // changes nothing.
  auto second = runProcess({TARVICK_BINARY}, dir.str());
  EXPECT_NE(second.exitCode, 0) << second.out;

  EXPECT_EQ(writer.finish(), 0);
  json after = exported();
  EXPECT_EQ(after["files"].size(), 25u) << "the demo files again, and the new one";
  EXPECT_EQ(after["paths"].size(), 304u);
  auto shown = fsys({"show", "NEWTOOL.ZIP"});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("A tool that came with the second import."), std::string::npos);
}

}  // namespace
}  // namespace tarvick::testing
