// fsys check on a board whose areas are written in their own code pages:
// the guess from each listing's bytes, the line it asks for, and the
// CODEPAGE lines fsys does not know.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fsys_tool_test_support.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {
namespace {

using nlohmann::json;
using testing::runTool;

// Нортон Коммандер для DOS, полная версия / Новая игра, in CP866.
const std::string kRussian =
    "NC.ZIP   1 \x8D\xAE\xE0\xE2\xAE\xAD \x8A\xAE\xAC\xAC\xA0\xAD\xA4\xA5\xE0 \xA4\xAB\xEF DOS, "
    "\xAF\xAE\xAB\xAD\xA0\xEF \xA2\xA5\xE0\xE1\xA8\xEF\r\n"
    "GAME.ZIP 2 \x8D\xAE\xA2\xA0\xEF \xA8\xA3\xE0\xA0\r\n";

class CheckCodePages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 8\nDLCOUNTERSTART 10\nDLCOUNTERLEN 1\nFDESCSTART 12\n");
    dir.write("RU/FILES.BBS", kRussian);
    dir.write("RU/NC.ZIP", "x");
    dir.write("RU/GAME.ZIP", "x");
    dir.write("EN/FILES.BBS", "DOOM.ZIP 1 Doom shareware\r\n");
    dir.write("EN/DOOM.ZIP", "x");
  }
  void areas(const std::string& before, const std::string& russianBlock = "") {
    dir.write("File_Areas", before + "AREABEGIN\nNAME Russian\nDLPATH RU\n" + russianBlock +
                                "AREAEND\nAREABEGIN\nNAME English\nDLPATH EN\nCODEPAGE cp437\nAREAEND\n");
  }
  testing::Run check(std::vector<std::string> more = {}) {
    more.insert(more.begin(), {"-d", dir.str(), "check"});
    return runTool(more);
  }
  tarvick::testing::TempDir dir;
};

TEST_F(CheckCodePages, SaysWhichLineTheAreaFileNeeds) {
  areas("");
  testing::Run text = check();
  EXPECT_EQ(text.exitCode, 3) << text.out << text.err;
  EXPECT_NE(text.out.find("  the listing reads as cp866 (sure), not as cp437, the code page fsys shows it in: "
                          "add the line CODEPAGE cp866 to the area's block in " +
                          (dir.path() / "File_Areas").string() + "\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("reads as cp437"), std::string::npos);

  testing::Run doc = check({"--format", "json"});
  json j = json::parse(doc.out);
  EXPECT_EQ(j["areas"][0]["codepage"], json({{"set", "cp437"}, {"guess", "cp866"}, {"sure", true}, {"runnerUp", nullptr}}));
  EXPECT_EQ(j["areas"][0]["needsAttention"], true);
  // Plain ASCII gives nothing to guess from.
  EXPECT_EQ(j["areas"][1]["codepage"], json({{"set", "cp437"}, {"guess", nullptr}, {"sure", nullptr}, {"runnerUp", nullptr}}));

  // With the line added, nothing needs saying, and the guess agrees.
  areas("", "CODEPAGE cp866\n");
  testing::Run fixed = check({"--format", "json"});
  EXPECT_EQ(fixed.exitCode, 0) << fixed.out;
  EXPECT_EQ(json::parse(fixed.out)["areas"][0]["codepage"],
            json({{"set", "cp866"}, {"guess", "cp866"}, {"sure", true}, {"runnerUp", nullptr}}));
  EXPECT_EQ(check().out.find("reads as"), std::string::npos);
}

// The names of its findings are read in the area's code page too: a file
// listed but not on disk, named in Cyrillic in a CP866 listing.
TEST_F(CheckCodePages, FindingsNameFilesInTheAreasCodePage) {
  dir.write("RU/FILES.BBS", kRussian + "\xA8\xA3\xE0\xA0.ZIP 3 \x8D\xAE\xA2\xA0\xEF\r\n");  // ИГРА.ZIP
  areas("", "CODEPAGE cp866\n");
  testing::Run text = check();
  EXPECT_NE(text.out.find("1 listed but not on disk: игра.ZIP\n"), std::string::npos) << text.out;
  json j = json::parse(check({"--format", "json"}).out);
  EXPECT_EQ(j["areas"][0]["notOnDisk"][0]["name"], "игра.ZIP") << j["areas"][0].dump();
}

TEST_F(CheckCodePages, TheOptionIsWhatIsSetForTheRun) {
  areas("");
  testing::Run r = runTool({"-d", dir.str(), "--codepage", "cp866", "check", "--format", "json"});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(json::parse(r.out)["areas"][0]["codepage"]["set"], "cp866");
}

TEST_F(CheckCodePages, AnUnknownCodePageIsAFindingOfItsLine) {
  areas("; board\nCODEPAGE cyrillic\n");
  testing::Run text = check();
  EXPECT_EQ(text.exitCode, 3);
  const std::string said = (dir.path() / "File_Areas").string() +
                           " line 2: CODEPAGE cyrillic names no code page fsys knows (" + CodePage::nameList() +
                           "); its areas are shown as cp437\n";
  EXPECT_NE(text.out.find(said), std::string::npos) << text.out;
  // Said once for the line, though it stood for the first area only here.
  EXPECT_EQ(text.out.find(said, text.out.find(said) + 1), std::string::npos);
  json j = json::parse(check({"--format", "json"}).out);
  ASSERT_FALSE(j["configuration"].empty());
  EXPECT_EQ(j["configuration"][0]["line"], 2);
  EXPECT_EQ(j["configuration"][0]["area"], 1);
}

}  // namespace
}  // namespace tarvick::fsys_tool
