/*
 * Runs the list command through runTool against a small filebase built in a temporary directory,
 * and compares exit code, output and messages. The fixture writes the filebase first and the area
 * file after it, and the two disagree on purpose: the filebase records three area paths, the area
 * file names two. Cases that need other data change or replace that setup before the run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fsys/date_word.h"
#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The date word 63581 holds year 124, month 2 and day 29, so it reads 2024-02-29. A word of 0
    // has year 0, which reads as 2028, with month and day 0.
    testing::writeFilebase(
        dir, {"D:\\UTIL", "D:\\GAMES", "D:\\NONE"},
        {{"UTIL.ZIP", 1, 1234, 7, 63581, 0, "First line of it\n second line"},
         {"GAME\x82.ZIP", 2, 99, 120, 0, 0, "Tab\there, \x1B[31mred"},
         {"NODESC.ZIP", 1, 5, 0, 63581, 0, nullptr}});
    // Area 3 is left out here, so it can be reached by number but has no name.
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH D:\\UTIL\nAREAEND\n"
              "AREABEGIN\nNAME Games\nDLPATH D:\\GAMES\nAREAEND\n");
  }
  tarvick::testing::TempDir dir;
};

TEST_F(ListTest, OneRowPerFileInStoredOrder) {
  auto run = runTool({"list", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Rows keep the stored order 1, 2, 1 and are not grouped by area. Byte 0x82 comes out as é, and
  // the tab and escape inside a description become a space and ←, so neither splits a field nor
  // reaches the terminal. A null description still leaves its empty last field.
  EXPECT_EQ(run.out,
            "1\tUtilities\tUTIL.ZIP\t1234\t2024-02-29\t7\tFirst line of it\n"
            "2\tGames\tGAMEé.ZIP\t99\t2028-00-00\t120\tTab here, ←[31mred\n"
            "1\tUtilities\tNODESC.ZIP\t5\t2024-02-29\t0\t\n");
}

// An area by its number or by its name in any case.
TEST_F(ListTest, OneArea) {
  for (const char* area : {"1", "utilities", "UTILITIES"}) {
    auto run = runTool({"list", area, "-d", dir.str()});
    ASSERT_EQ(run.exitCode, 0) << area << run.err;
    EXPECT_EQ(run.out,
              "1\tUtilities\tUTIL.ZIP\t1234\t2024-02-29\t7\tFirst line of it\n"
              "1\tUtilities\tNODESC.ZIP\t5\t2024-02-29\t0\t\n")
        << area;
  }
}

TEST_F(ListTest, AnAreaWithAPathButNoFilesIsEmptyNotUnknown) {
  auto run = runTool({"list", "3", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(ListTest, AnUnknownAreaIsExitCodeOne) {
  auto run = runTool({"list", "4", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "fsys: no area 4 in the filebase\n");
}

TEST_F(ListTest, AnUnknownAreaNameListsTheAreas) {
  auto run = runTool({"list", "Gamez", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "fsys: no area named Gamez; areas are: 1 Utilities, 2 Games\n");
}

TEST_F(ListTest, AnAreaNameNeedsTheAreaFile) {
  std::filesystem::remove(dir.path() / "File_Areas");
  auto run = runTool({"list", "Games", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("fsys: no area named Games: no area file"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("give the area's number instead"), std::string::npos) << run.err;
}

// The filebase keeps the year from 1900 in 7 bits; 2028 and later wrapped
// round, and read back as the years they are.
TEST(ListDates, AFileDated2030ShowsAs2030) {
  tarvick::testing::TempDir dir;
  // 2030 is 130 years after 1900 and wraps to 2 in 7 bits.
  const std::uint16_t stored = fsys::filebaseDateWord(fsys::dosWords(2030, 3, 4, 0, 0, 0).date);
  testing::writeFilebase(dir, {"D:\\A"}, {{"NEW.ZIP", 1, 1, 0, stored, 0, nullptr}});
  auto run = runTool({"list", "-d", dir.str()});
  EXPECT_NE(run.out.find("\tNEW.ZIP\t1\t2030-03-04\t"), std::string::npos) << run.out;
  auto exported = runTool({"export", "-d", dir.str()});
  EXPECT_NE(exported.out.find("\"dateWord\":" + std::to_string(stored) + ",\"date\":\"2030-03-04\""),
            std::string::npos)
      << exported.out;
}

TEST_F(ListTest, AlignedOnATerminal) {
  auto run = runTool({"list", "-d", dir.str()}, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Widths count characters, not bytes: GAMEé.ZIP takes nine columns though é is two bytes in
  // UTF-8. The last row has no trailing blanks after its empty description.
  EXPECT_EQ(run.out,
            "AREA  AREA NAME  NAME        SIZE  DATE        DOWNLOADS  DESCRIPTION\n"
            "   1  Utilities  UTIL.ZIP    1234  2024-02-29          7  First line of it\n"
            "   2  Games      GAMEé.ZIP     99  2028-00-00        120  Tab here, ←[31mred\n"
            "   1  Utilities  NODESC.ZIP     5  2024-02-29          0\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
