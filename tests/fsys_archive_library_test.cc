// libarchive in the built fsys: only the commands that read archives (diz,
// add with FILE_ID.DIZ as a source, and the worker they start) load it,
// every other command starts without it, and a libarchive that cannot be
// loaded is one clear error of the commands that need it, not a program
// that does not start.
#include <filesystem>
#include <string>
#include <vector>

#include "fsys_e2e_support.h"

namespace tarvick::testing {
namespace {

// The commands that read no archive, on the demo board.
const std::vector<std::vector<std::string>> kCommandsWithoutArchives = {
    {"--version"},
    {"areas"},
    {"list"},
    {"find", "*"},
    {"find", "--text", "archiver"},
    {"show", "PKZ204G.EXE"},
    {"export"},
    {"check"},
    {"listing", "--format", "text"},
    {"prune", "--missing", "--dry-run"},
    {"diz", "--from", "descript-ion", "--dry-run"},
    {"add", "--descriptions", "descript-ion", "--dry-run"},
};

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

class FsysArchiveLibraryTest : public FsysEndToEnd {
 protected:
  void SetUp() override {
    FsysEndToEnd::SetUp();
    copyDemoBoard();
    import();
  }

  // fsys with one more variable in its environment.
  ProcessResult fsysWith(const std::string& variable, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/env", variable, FSYS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, dir.str());
  }

  // The dynamic loader's account of every object it maps, on standard
  // error: whether libarchive was among them, asserting that the account
  // is there at all (a loader that ignored LD_DEBUG would prove nothing).
  bool loadsLibArchive(const std::vector<std::string>& args) {
    ProcessResult run = fsysWith("LD_DEBUG=files", args);
    EXPECT_NE(run.err.find("file=libsqlite3.so.0"), std::string::npos)
        << joined(args) << ": no account of the loaded objects: " << run.err;
    return run.err.find("file=libarchive.so") != std::string::npos;
  }

  // A directory whose libarchive.so.13 is no shared object, searched before
  // the system's: the library fsys would load is there, and unusable.
  std::string brokenLibrary() {
    dir.write("broken-lib/libarchive.so.13", "this is no shared object\n");
    return (dir.path() / "broken-lib").string();
  }
};

TEST_F(FsysArchiveLibraryTest, OnlyTheCommandsThatReadArchivesLoadLibarchive) {
  for (const auto& args : kCommandsWithoutArchives)
    EXPECT_FALSE(loadsLibArchive(args)) << joined(args) << " loads libarchive";
  // The account does tell libarchive when it is loaded.
  EXPECT_TRUE(loadsLibArchive({"diz", "--dry-run"}));
  EXPECT_TRUE(loadsLibArchive({"add", "--dry-run"}));
}

TEST_F(FsysArchiveLibraryTest, AnUnloadableLibarchiveFailsOnlyTheCommandsThatReadArchives) {
  const std::string broken = brokenLibrary();
  const std::string path = "LD_LIBRARY_PATH=" + broken;
  for (const auto& args : kCommandsWithoutArchives) {
    ProcessResult plain = fsys(args);
    ProcessResult without = fsysWith(path, args);
    EXPECT_EQ(without.exitCode, plain.exitCode) << joined(args) << ": " << without.err;
    EXPECT_EQ(without.out, plain.out) << joined(args);
    EXPECT_EQ(without.err, plain.err) << joined(args);
  }
  const std::string before = fsys({"export"}).out;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"diz"}, {"diz", "--dry-run"}, {"diz", "--replace"}, {"add"}, {"add", "--dry-run"},
        {"add", "--descriptions", "descript-ion,diz"}}) {
    ProcessResult run = fsysWith(path, args);
    EXPECT_EQ(run.exitCode, 1) << joined(args) << ": " << run.out << run.err;
    EXPECT_EQ(run.signal, 0) << joined(args);
    EXPECT_EQ(run.out, "") << joined(args);
    // The library by name, then the dynamic loader's reason, which names
    // the file it tried; one line, nothing else.
    EXPECT_EQ(run.err.rfind("fsys: cannot load libarchive.so.13, ", 0), 0u) << joined(args) << ": " << run.err;
    EXPECT_NE(run.err.find(broken + "/libarchive.so.13"), std::string::npos) << joined(args) << ": " << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << joined(args) << ": " << run.err;
  }
  EXPECT_EQ(fsys({"export"}).out, before) << "a command that could not read archives changed the filebase";
}

}  // namespace
}  // namespace tarvick::testing
