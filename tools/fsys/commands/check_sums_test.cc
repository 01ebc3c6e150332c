// fsys check on a board whose files fsys sum has summed: the files not
// summed counted, a file whose content another area holds already named;
// neither changes what check finds of the import.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using nlohmann::json;
using testing::runTool;

// Takes one board of two areas through three states, with no sums, with Games summed and with both
// areas summed, and compares what check says in each. Three of the four files hold the same bytes,
// one in Utilities and two in Games, so content can match both within an area and across areas.
// The states build on each other in the one filebase, so the order of the runs matters. The exit
// code of the first run is the baseline that the later ones must keep.
class CheckSums : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\n");
    dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
                            "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nAREAEND\n");
    dir.write("FILES/UTIL/FILES.BBS", "ONE.ZIP      the first\r\nOTHER.ZIP    another\r\n");
    dir.write("FILES/GAMES/FILES.BBS", "COPY.ZIP     the first again\r\nTWIN.ZIP     and again\r\n");
    dir.write("FILES/UTIL/ONE.ZIP", "the same bytes");
    dir.write("FILES/UTIL/OTHER.ZIP", "other bytes");
    dir.write("FILES/GAMES/COPY.ZIP", "the same bytes");
    dir.write("FILES/GAMES/TWIN.ZIP", "the same bytes");
    // The records are numbered in this order, 1 to 4, and the expected messages quote those
    // numbers. The last value is the size and must fit the content written above: 14 for "the same
    // bytes", 11 for "other bytes".
    testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\GAMES"},
                           {{"ONE.ZIP", 1, 14}, {"OTHER.ZIP", 1, 11}, {"COPY.ZIP", 2, 14}, {"TWIN.ZIP", 2, 14}});
  }
  tarvick::testing::TempDir dir;
};

TEST_F(CheckSums, CountsTheFilesNotSummedAndNamesContentAnotherAreaHolds) {
  const testing::Run unsummed = runTool({"-d", dir.str(), "check"});
  EXPECT_EQ(unsummed.out.find("same content"), std::string::npos) << unsummed.out;
  EXPECT_EQ(unsummed.out.find("sums:"), std::string::npos) << "a filebase no fsys wrote has no sums to speak of";
  EXPECT_FALSE(json::parse(runTool({"-d", dir.str(), "check", "--format", "json"}).out).contains("sums"));

  // Summing Games alone leaves the two files of Utilities without sums, hence 2 of 4. COPY.ZIP and
  // TWIN.ZIP already match here, but a match within one area is not reported.
  ASSERT_EQ(runTool({"-d", dir.str(), "sum", "Games"}).exitCode, 0);
  const testing::Run part = runTool({"-d", dir.str(), "check"});
  EXPECT_EQ(part.exitCode, unsummed.exitCode);
  EXPECT_NE(part.out.find("\nsums: 2 of 4 files not summed (fsys sum sums them)\n"), std::string::npos) << part.out;
  EXPECT_EQ(part.out.find("same content"), std::string::npos) << "TWIN.ZIP is in COPY.ZIP's own area";

  // Without an area name the rest is summed too; the count then disappears from the text instead
  // of reading 0 of 4.
  ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, 0);
  const testing::Run all = runTool({"-d", dir.str(), "check"});
  EXPECT_EQ(all.exitCode, unsummed.exitCode);
  EXPECT_EQ(all.out.find("sums:"), std::string::npos) << all.out;
  // Both copies are compared with ONE.ZIP in area 1, not with each other, so three equal files
  // give two lines.
  const std::string note = "same content  2 Games  COPY.ZIP (record 3) holds what 1 Utilities  ONE.ZIP (record 1) holds\n"
                           "same content  2 Games  TWIN.ZIP (record 4) holds what 1 Utilities  ONE.ZIP (record 1) holds\n";
  EXPECT_NE(all.out.find(note), std::string::npos) << all.out;
  // The note belongs to the area holding the later copy: a check of area 1 is silent about
  // ONE.ZIP, while one of Games prints both lines although ONE.ZIP lies outside the chosen area.
  EXPECT_EQ(runTool({"-d", dir.str(), "check", "--area", "1"}).out.find("same content"), std::string::npos);
  EXPECT_NE(runTool({"-d", dir.str(), "check", "--area", "Games"}).out.find(note), std::string::npos);

  const json report = json::parse(runTool({"-d", dir.str(), "check", "--format", "json"}).out);
  ASSERT_TRUE(report.contains("sums")) << report.dump();
  EXPECT_EQ(report["sums"]["files"], 4);
  // Unlike the text, the JSON keeps the count when it is zero.
  EXPECT_EQ(report["sums"]["notSummed"], 0);
  ASSERT_EQ(report["sums"]["sameContent"].size(), 2u);
  EXPECT_EQ(report["sums"]["sameContent"][0],
            json::parse(R"({"id":3,"area":2,"name":"COPY.ZIP","sameAs":{"id":1,"area":1,"name":"ONE.ZIP"}})"));
}

}  // namespace
}  // namespace tarvick::fsys_tool
