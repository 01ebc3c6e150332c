// fsys where its output or its reading fails: a write that fails ends the
// command with exit code 1 and the reason, and an export that cannot read
// the filebase to its end leaves a document that no parser takes for whole.
#include <fstream>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

// fsys with its standard output redirected by the shell (`redirect` is
// "> /dev/full" or ">&-").
ProcessResult fsysRedirected(const std::string& directory, const std::string& redirect,
                             const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirect, FSYS_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runProcess(argv, directory);
}

TEST_F(FsysEndToEnd, AFailedWriteIsExitCodeOneWithItsReason) {
  copyDemoBoard();
  import();
  const std::vector<std::vector<std::string>> commands = {
      {"areas"}, {"list"}, {"list", "1"}, {"show", "DISKED.ZIP"}, {"export"}, {"export", "--format", "csv"},
      {"--help"}, {"list", "--help"}, {"--version"}};
  for (const auto& args : commands) {
    ASSERT_EQ(fsys(args).exitCode, 0) << args[0] << " does not work at all";
    ProcessResult full = fsysRedirected(dir.str(), "> /dev/full", args);
    EXPECT_EQ(full.exitCode, 1) << args[0] << " " << args.back();
    EXPECT_EQ(full.err, "fsys: write error: No space left on device\n") << args[0];
    ProcessResult closed = fsysRedirected(dir.str(), ">&-", args);
    EXPECT_EQ(closed.exitCode, 1) << args[0] << " " << args.back();
    EXPECT_EQ(closed.err, "fsys: write error: Bad file descriptor\n") << args[0];
  }
}

// A board of 2000 files whose filebase is then damaged page by page from
// its middle on, until an export starts and fails on the way.
TEST_F(FsysEndToEnd, AnExportThatFailsHalfwayIsVisiblyIncomplete) {
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  dir.write("File_Areas", "AREABEGIN\nNAME A\nDLPATH A\nAREAEND\n");
  std::string listing;
  for (int i = 0; i < 2000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d.ZIP", i);
    dir.write(std::string("A/") + name, "x");
    std::string line = name;
    line.resize(13, ' ');
    listing += line + "description of file " + std::to_string(i) + ", long enough to fill some pages\n";
  }
  dir.write("A/FILES.BBS", listing);
  import();
  const std::filesystem::path file = dir.path() / "filebase.db";
  const std::string intact = readFile(file);
  constexpr std::size_t kPage = 4096;
  ASSERT_GT(intact.size(), 40 * kPage);

  bool failedHalfway = false;
  for (std::size_t page = intact.size() / kPage / 4; page < intact.size() / kPage && !failedHalfway; ++page) {
    std::string damaged = intact;
    damaged.replace(page * kPage + 8, kPage - 8, kPage - 8, '\xFF');
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    ProcessResult run = fsys({"export"});
    if (run.exitCode == 0 || run.out.find("\"files\":[") == std::string::npos) continue;
    failedHalfway = true;
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot read the filebase"), std::string::npos) << run.err;
    EXPECT_NE(run.out.substr(run.out.size() - 2), "}\n") << "page " << page << ": a failed export looks complete";
    EXPECT_EQ(run.out.find("]}"), std::string::npos) << "page " << page << ": the document is closed";
  }
  EXPECT_TRUE(failedHalfway) << "no damaged page made the export fail on the way";
}

}  // namespace
}  // namespace tarvick::testing
