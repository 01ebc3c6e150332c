/*
 * Drives whole runs in-process and compares exit code, printed text and library calls with what is
 * expected. Each test writes its configuration into a temporary directory, sets the recorder's
 * results and, where files must be found, fills the search table. It then starts the run through
 * one helper that works inside that directory. The recorder is state shared by all tests, so it is
 * reset before each test and between two runs whose calls are checked separately.
 */
#include "driver/run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "board/table_directory_search.h"
#include "driver/command_line.h"
#include "filebase/fsys_recorder.h"
#include "support/captured_output.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

namespace rec = fsys_recorder;

struct RunResult {
  int exitCode = -1;
  std::string out;
};

// Runs tarvick in-process, in `directory`, against the recorder.
RunResult runIn(const std::string& directory, std::vector<const char*> args, DirectorySearch& search) {
  // Stands in for the program's own path; argument parsing starts after it.
  args.insert(args.begin(), "tarvick");
  auto previous = std::filesystem::current_path();
  // The default configuration paths are relative, so the run finds only what the test wrote into
  // its directory.
  std::filesystem::current_path(directory);
  testing::CapturedOutput out;
  RunResult run;
  // No `beforeCommit` is passed, so the test process keeps its normal signal handling.
  run.exitCode = runTarvick(static_cast<int>(args.size()), args.data(), out.file(), search);
  run.out = out.text();
  std::filesystem::current_path(previous);
  return run;
}

std::string banner() {
  testing::CapturedOutput out;
  printBanner(out.file());
  return out.text();
}

// The leading line feed is the empty line printed once every argument has been accepted.
const std::string kUsing =
    "\nUsing FileArea-Configfile : File_Areas\nUsing TARVICK-Configfile  : tarvick.prm\n";

class RunTest : public ::testing::Test {
 protected:
  // Calls left over from an earlier test would break the exact comparisons of the call list.
  void SetUp() override { rec::reset(); }
  testing::TempDir dir;
  TableDirectorySearch search;
};

TEST_F(RunTest, BannerNamesTheProgramAndTheBuild) {
  std::string text = banner();
  EXPECT_EQ(text.rfind("tarvick ", 0), 0u);
  EXPECT_NE(text.find("the tarvick authors\n"), std::string::npos);
  // The build date stands on the second line (its exact form is checked
  // against the built program).
  EXPECT_NE(text.find("\nCompiled at " __DATE__ ", "), std::string::npos);
  // The expected ending is 44 characters long: one line feed, 41 characters of text and two line
  // feeds.
  EXPECT_EQ(text.substr(text.size() - 44), "\ntype tarvick -? displays commandline-help\n\n");
}

TEST_F(RunTest, FailedLibraryInitialisationEndsWithoutDeinitialising) {
  // Any result other than 0 counts as failure; the run still exits with 1, not with 3.
  rec::behaviour().initResult = 3;
  RunResult run = runIn(dir.str(), {}, search);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, banner() + kUsing +
                         "can't initialize fSys.Dll\nmake sure fSys.Dll is in your LIBPATH\nand try again\n");
  EXPECT_EQ(rec::calls(), (std::vector<std::string>{"FSYSINIT()"}));
}

TEST_F(RunTest, HelpAndRejectedArgumentsNeverTouchTheLibrary) {
  rec::behaviour().initResult = 3;
  for (auto args : std::vector<std::vector<const char*>>{{"-?"}, {"-x"}, {"areas.cfg"}, {"-fa", "-?"}}) {
    RunResult run = runIn(dir.str(), args, search);
    EXPECT_NE(run.out.find(banner()), std::string::npos);
    EXPECT_EQ(run.out.find("Using"), std::string::npos) << args[0];
  }
  // Calls add up over the four runs, so this one check covers them all.
  EXPECT_TRUE(rec::calls().empty());
}

TEST_F(RunTest, UnreadableConfigurationEndsWithDeinitialise) {
  RunResult run = runIn(dir.str(), {}, search);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, banner() + kUsing + "\nparsing config-file ... can't open config-file : tarvick.prm\n");
  EXPECT_EQ(rec::calls(), (std::vector<std::string>{"FSYSINIT()", "FSYSDEINIT()"}));

  // Clears the recorded calls but not the directory: with the parameter file now present, the
  // second run gets as far as the missing area file.
  rec::reset();
  dir.write("tarvick.prm", "FILENAMESTART 1\n");
  run = runIn(dir.str(), {}, search);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, banner() + kUsing +
                         "\nparsing config-file ... \nparsing area-file ... can't open area-file : File_Areas\n");
  EXPECT_EQ(rec::calls(), (std::vector<std::string>{"FSYSINIT()", "FSYSDEINIT()"}));
}

TEST_F(RunTest, MalformedAreaFileEndsWithTheTwoLines) {
  dir.write("tarvick.prm", "FILENAMESTART 1\n");
  // An AREAEND with no AREABEGIN before it.
  dir.write("File_Areas", "AREAEND\n");
  RunResult run = runIn(dir.str(), {}, search);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, banner() + kUsing +
                         "\nparsing config-file ... \nparsing area-file ... Error in Area-Config-File.\n"
                         "Please check it and try again.\n");
  EXPECT_EQ(rec::calls(), (std::vector<std::string>{"FSYSINIT()", "FSYSDEINIT()"}));
}

TEST_F(RunTest, CompleteRunPrintsTheProgressTextsInOrder) {
  // Name in columns 1 to 12, description from column 14: "A.ZIP" and eight blanks fill 13 columns,
  // so "first file" starts at 14. BOGUS draws a complaint but does not stop the run.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\nBOGUS 1\n");
  // Area Two gets no FILES.BBS, so both passes complain about it, each in its own spelling, and
  // the run still succeeds.
  dir.write("File_Areas", "AREABEGIN\nNAME One\nDLPATH one\nAREAEND\nAREABEGIN\nNAME Two\nDLPATH two\nAREAEND\n");
  dir.write("one/FILES.BBS", "A.ZIP        first file\n");
  search.add("one", "A.ZIP", {3, 0x21, 0});
  RunResult run = runIn(dir.str(), {}, search);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, banner() + kUsing +
                         "\nparsing config-file ... \nuknown keyword in configfile-line"
                         "\nparsing area-file ... \ncheck Areas ... \ncan`t open files.bbs  in area Two"
                         "\nget Filedescriptions ... \nc`ant open files.bbs  in area Two");
  // ASSERT rather than EXPECT, because the next check indexes the first record.
  ASSERT_EQ(rec::storedFiles().size(), 1u);
  EXPECT_EQ(rec::storedFiles()[0].description, "first file");
  EXPECT_EQ(rec::calls().front(), "FSYSINIT()");
  // 7 is the recorder's default handle; nothing may be called between the close and the
  // de-initialisation.
  EXPECT_EQ(rec::calls()[rec::calls().size() - 2], "FSYSCLOSE(7)");
  EXPECT_EQ(rec::calls().back(), "FSYSDEINIT()");
}

TEST_F(RunTest, FilebaseFailuresAreNotReportedAsSuccess) {
  dir.write("tarvick.prm", "FILENAMESTART 1\n");
  // An empty area file is accepted, so the run reaches the opening of the filebase without any
  // area.
  dir.write("File_Areas", "");
  rec::behaviour().openResult = 1;
  rec::behaviour().lastError = "./filebase.db: database is locked";
  RunResult run = runIn(dir.str(), {}, search);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("\ncheck Areas ... can't open the filebase in the current directory\n"
                         "./filebase.db: database is locked\n"),
            std::string::npos);
  // After a failed open there is no handle to close, so only the de-initialisation follows.
  EXPECT_EQ(rec::calls(), (std::vector<std::string>{"FSYSINIT()", "FSYSOPEN(\".\\\",1)", "FSYSDEINIT()"}));

  rec::reset();
  // The open succeeds again after the reset; a failing close alone must turn the run into exit
  // code 1.
  rec::behaviour().closeResult = 1;
  run = runIn(dir.str(), {}, search);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("\nget Filedescriptions ... \ncan't store the import in the filebase"),
            std::string::npos);
  EXPECT_EQ(rec::calls().back(), "FSYSDEINIT()");
}

}  // namespace
}  // namespace tarvick
