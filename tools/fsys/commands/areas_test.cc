/*
 * Checks the rows of fsys areas in both of its forms, tab-separated and aligned, against a board
 * whose filebase and area file do not quite agree. Most tests go through runTool, whose second
 * argument says whether the output is a terminal; the last one builds its Invocation by hand to
 * set a width.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fsys_tool_test_support.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

class AreasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The third path holds a code page byte and an escape sequence, which must not reach the
    // terminal as they are. STRAY.ZIP is in area 9, which has neither a path here nor a name in
    // the area file.
    testing::writeFilebase(dir, {"D:\\UTIL", "D:\\EMPTY", "D:\\\x8E\x1B[2J"},
                           {{"A.ZIP", 1, 100}, {"B.ZIP", 1, 23}, {"C.ZIP", 3, 7},
                            {"STRAY.ZIP", 9, 5}});
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH D:\\UTIL\nAREAEND\n"
              "AREABEGIN\nNAME Empty\nDLPATH D:\\EMPTY\nAREAEND\n"
              "AREABEGIN\nNAME Odd\x1B[2J\nDLPATH D:\\ODD\nAREAEND\n");
  }
  tarvick::testing::TempDir dir;
};

TEST_F(AreasTest, TabSeparatedForScripts) {
  auto run = runTool({"areas", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The two files of area 1 add up to 100 + 23 = 123 bytes. 8E comes out as Ä and the escape
  // character as ←. Area 9 keeps its number, files and bytes, with the other fields empty.
  EXPECT_EQ(run.out,
            "0\t1\tUtilities\t2\t123\tD:\\UTIL\n"
            "1\t2\tEmpty\t0\t0\tD:\\EMPTY\n"
            "2\t3\tOdd←[2J\t1\t7\tD:\\Ä←[2J\n"
            "\t9\t\t1\t5\t\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(AreasTest, AlignedOnATerminal) {
  auto run = runTool({"areas", "-d", dir.str()}, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "INDEX  AREA  NAME       FILES  BYTES  PATH\n"
            "    0     1  Utilities      2    123  D:\\UTIL\n"
            "    1     2  Empty          0      0  D:\\EMPTY\n"
            "    2     3  Odd←[2J        1      7  D:\\Ä←[2J\n"
            "          9                 1      5  (no path)\n");
  // An option for the format wins over what the output is: a table without a terminal, tabs with
  // one.
  EXPECT_EQ(runTool({"areas", "--format", "table", "-d", dir.str()}).out, run.out);
  EXPECT_EQ(runTool({"areas", "--format", "tsv", "-d", dir.str()}, true).out,
            runTool({"areas", "-d", dir.str()}).out);
}

// Without an area file the numbers stand alone, and stderr says once
// where the names would have come from.
TEST_F(AreasTest, WithoutAnAreaFileTheNumbersStandAlone) {
  std::filesystem::remove(dir.path() / "File_Areas");
  auto run = runTool({"areas", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "0\t1\t\t2\t123\tD:\\UTIL");
  EXPECT_EQ(run.err, "fsys: no area file " + dir.str() +
                         "/File_Areas; areas are shown by number (name the file with --areas "
                         "FILE)\n");
  // --areas names another file, before or after the command.
  auto named = dir.write("elsewhere/AREAS.CFG", "AREABEGIN\nNAME Tools\nDLPATH X\nAREAEND\n");
  // The option has to work on both sides of the command's name.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--areas", named.string(), "areas", "-d", dir.str()},
           {"areas", "-d", dir.str(), "--areas", named.string()}}) {
    auto withFile = runTool(args);
    ASSERT_EQ(withFile.exitCode, 0) << withFile.err;
    EXPECT_EQ(withFile.out.substr(0, withFile.out.find('\n')), "0\t1\tTools\t2\t123\tD:\\UTIL");
    EXPECT_EQ(withFile.err, "");
  }
}

// A narrow terminal cuts the shrinking columns, with a visible mark.
TEST_F(AreasTest, FittedToTheTerminalsWidth) {
  std::ostringstream out, err;
  Invocation invocation{out, err};
  invocation.outIsTerminal = true;
  invocation.columns = 40;
  std::vector<const char*> argv{"fsys", "areas", "-d", nullptr};
  std::string d = dir.str();
  // Points into d, which therefore has to outlive the call of runFsys.
  argv[3] = d.c_str();
  ASSERT_EQ(runFsys(4, argv.data(), invocation), 0) << err.str();
  std::istringstream lines(out.str());
  std::string line;
  bool cut = false;
  while (std::getline(lines, line)) {
    // Counts characters and not bytes: the arrow and the ellipsis take three bytes each in UTF-8.
    EXPECT_LE(characterCount(line), 40u) << line;
    cut = cut || line.find("…") != std::string::npos;
  }
  EXPECT_TRUE(cut) << out.str();
}

}  // namespace
}  // namespace tarvick::fsys_tool
