/*
 * Runs "fsys list" in-process on a small filebase that is written afresh for each test, and checks
 * exit codes, rows and messages. runTool() poses as a pipe unless told otherwise, so most
 * expectations are tab-separated rows; the last test asks for a terminal and gets the aligned
 * table.
 */
#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

class ListTest : public ::testing::Test {
 protected:
  // An area's path index is its number less one, so the third path gives area 3 a path and no
  // file. Area 1 has files on both sides of area 2's, which shows stored order apart from order by
  // area.
  void SetUp() override {
    testing::writeFilebase(
        dir, {"D:\\UTIL", "D:\\GAMES", "D:\\NONE"},
        {{"UTIL.ZIP", 1, 1234, 7, 63581, 0, "First line of it\n second line"},
         {"GAME\x82.ZIP", 2, 99, 120, 0, 0, "Tab\there, \x1B[31mred"},
         {"NODESC.ZIP", 1, 5, 0, 63581, 0, nullptr}});
  }
  tarvick::testing::TempDir dir;
};

TEST_F(ListTest, OneRowPerFileInStoredOrder) {
  auto run = runTool({"list", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The date word 63581 is 124 * 512 + 2 * 32 + 29: year 1900 + 124, month 2, day 29. The word 0
  // shows as 2028-00-00. The tab inside a description becomes a blank, so it cannot add a column.
  EXPECT_EQ(run.out,
            "1\tUTIL.ZIP\t1234\t2024-02-29\t7\tFirst line of it\n"
            "2\tGAMEé.ZIP\t99\t2028-00-00\t120\tTab here, ←[31mred\n"
            "1\tNODESC.ZIP\t5\t2024-02-29\t0\t\n");
}

TEST_F(ListTest, OneArea) {
  auto run = runTool({"list", "1", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "1\tUTIL.ZIP\t1234\t2024-02-29\t7\tFirst line of it\n"
            "1\tNODESC.ZIP\t5\t2024-02-29\t0\t\n");
}

TEST_F(ListTest, AnAreaWithAPathButNoFilesIsEmptyNotUnknown) {
  auto run = runTool({"list", "3", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

// Area 4 has neither a path nor a file, unlike area 3.
TEST_F(ListTest, AnUnknownAreaIsExitCodeOne) {
  auto run = runTool({"list", "4", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "fsys: no area 4 in the filebase\n");
}

TEST_F(ListTest, AnAreaThatIsNoNumberIsBadUsage) {
  auto run = runTool({"list", "UTIL", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("usage: fsys [-d DIR] list"), std::string::npos) << run.err;
}

TEST_F(ListTest, AlignedOnATerminal) {
  auto run = runTool({"list", "-d", dir.str()}, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The é takes two bytes but one column, so the padding must count characters. The row without a
  // description ends at its last digit, with no blanks after it.
  EXPECT_EQ(run.out,
            "AREA  NAME        SIZE  DATE        DOWNLOADS  DESCRIPTION\n"
            "   1  UTIL.ZIP    1234  2024-02-29          7  First line of it\n"
            "   2  GAMEé.ZIP     99  2028-00-00        120  Tab here, ←[31mred\n"
            "   1  NODESC.ZIP     5  2024-02-29          0\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
