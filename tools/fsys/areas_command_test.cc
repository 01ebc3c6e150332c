/*
 * Runs the areas command on a small filebase and compares its whole output, tab-separated for
 * scripts and in aligned columns with a header for a terminal.
 */
#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

class AreasTest : public ::testing::Test {
 protected:
  // Area 2 holds no file and must still be listed. STRAY.ZIP lies in area 9, past the three paths,
  // so its row has neither index nor path. The escape byte 0x1B in area 3's path must come out as
  // a visible arrow.
  void SetUp() override {
    testing::writeFilebase(dir, {"D:\\UTIL", "D:\\EMPTY", "D:\\\x8E\x1B[2J"},
                           {{"A.ZIP", 1, 100}, {"B.ZIP", 1, 23}, {"C.ZIP", 3, 7},
                            {"STRAY.ZIP", 9, 5}});
  }
  tarvick::testing::TempDir dir;
};

TEST_F(AreasTest, TabSeparatedForScripts) {
  auto run = runTool({"areas", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "0\t1\t2\t123\tD:\\UTIL\n"
            "1\t2\t0\t0\tD:\\EMPTY\n"
            "2\t3\t1\t7\tD:\\Ä←[2J\n"
            "\t9\t1\t5\t\n");
}

TEST_F(AreasTest, AlignedOnATerminal) {
  auto run = runTool({"areas", "-d", dir.str()}, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "INDEX  AREA  FILES  BYTES  PATH\n"
            "    0     1      2    123  D:\\UTIL\n"
            "    1     2      0      0  D:\\EMPTY\n"
            "    2     3      1      7  D:\\Ä←[2J\n"
            "          9      1      5  (no path)\n");
  // An explicit --format wins over what the output stream would select, in both directions.
  EXPECT_EQ(runTool({"areas", "--format", "table", "-d", dir.str()}).out, run.out);
  EXPECT_EQ(runTool({"areas", "--format", "tsv", "-d", dir.str()}, true).out,
            runTool({"areas", "-d", dir.str()}).out);
}

}  // namespace
}  // namespace tarvick::fsys_tool
