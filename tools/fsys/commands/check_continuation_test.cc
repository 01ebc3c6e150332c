// fsys check and FDESCCONT: the continuation lines the description pass
// would join, and those with nothing to continue.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using nlohmann::json;
using testing::runTool;

const char* const kListing =
    "ONE.ZIP      [ 1] One\r\n"
    "             | of one\r\n"            // 2 joins ONE.ZIP
    "GONE.ZIP     [ 1] gone from disk\r\n"
    "             | of the gone file\r\n"  // 4 nothing to continue
    "=== header ===\r\n"
    "             + under the header\r\n"  // 6 nothing to continue
    "OLD.ZIP      [ 1] only in the filebase\r\n"
    "             | of the old record\r\n"  // 8 joins the record of an earlier import
    "TWO.ZIP      [ 1] Two\r\n"
    "\r\n"
    "             | after a blank line\r\n";  // 11 nothing to continue

class CheckContinuationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFilebase(dir, {"A"}, {{"OLD.ZIP", 1, 0, 0, 63581, 0, "old"}});
    dir.write("File_Areas", "AREABEGIN\r\nNAME Only\r\nDLPATH A\r\nAREAEND\r\n");
    dir.write("A/FILES.BBS", kListing);
    dir.write("A/ONE.ZIP", "1");
    dir.write("A/TWO.ZIP", "2");
  }
  json checked(const std::string& parameters) {
    dir.write("tarvick.prm", parameters);
    auto run = runTool({"check", "--format", "json", "-d", dir.str()});
    EXPECT_EQ(run.exitCode, 3) << run.err;  // GONE.ZIP is listed but not on disk
    return json::parse(run.out)["areas"][0];
  }
  tarvick::testing::TempDir dir;
};

const std::string kColumns = "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 19\n";

TEST_F(CheckContinuationTest, TellsTheLinesWithNothingToContinue) {
  json area = checked(kColumns + "FDESCCONT 14\n");
  EXPECT_EQ(area["continuationLines"], 2);
  EXPECT_EQ(area["continuationsWithoutFile"], json::array({4, 6, 11}));

  auto text = runTool({"check", "-d", dir.str()});
  EXPECT_NE(text.out.find("; 2 continuation lines join descriptions\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("  3 continuation lines with no file above them to continue (FDESCCONT; their text is "
                          "stored nowhere) [information]: line 4, line 6, line 11\n"),
            std::string::npos)
      << text.out;
}

TEST_F(CheckContinuationTest, WithoutTheKeywordThereAreNone) {
  json area = checked(kColumns);
  EXPECT_EQ(area["continuationLines"], 0);
  EXPECT_EQ(area["continuationsWithoutFile"], json::array());
  EXPECT_EQ(area["registered"].size(), 2u);
}

// A name listed twice: with FDESCCONT each record gets its own line's
// description, and check says which line that is for each.
TEST(CheckContinuation, ANameListedTwiceSaysWhichLineEachRecordGets) {
  tarvick::testing::TempDir dir;
  dir.write("tarvick.prm", kColumns + "FDESCCONT 14\n");
  dir.write("File_Areas", "AREABEGIN\r\nNAME Only\r\nDLPATH A\r\nAREAEND\r\n");
  dir.write("A/FILES.BBS",
            "ONE.ZIP      [ 1] First\r\n"
            "             | of the first\r\n"
            "ONE.ZIP      [ 2] Second\r\n"
            "             | of the second\r\n");
  dir.write("A/ONE.ZIP", "1");
  auto run = runTool({"check", "--format", "json", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  json again = json::parse(run.out)["areas"][0]["registeredAgain"];
  ASSERT_EQ(again.size(), 1u) << again.dump();
  EXPECT_EQ(again[0]["line"], 3);
  EXPECT_EQ(again[0]["reason"],
            "listed before in line 1; its record gets the description of line 1, this line's record that of "
            "line 3, each with its continuation lines");
}

}  // namespace
}  // namespace tarvick::fsys_tool
