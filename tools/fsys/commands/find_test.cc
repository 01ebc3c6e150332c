// fsys find: names by DOS wildcards in any case, words of descriptions,
// one area or all, and where each file should be on disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n"
              "AREABEGIN\nNAME Games\nDLPATH TWO\\\nAREAEND\n");
    testing::writeFilebase(
        dir, {"ONE", "TWO\\"},
        {{"PKZIP.EXE", 1, 100, 4, 63581, 0, "Archiver for ZIP files\nsecond line"},
         {"unzip.zip", 1, 50, 2, 63581, 0, "Unpacks ZIP archives"},
         {"TETRIS.ZIP", 2, 30, 9, 0, 0, "Falling blocks"},
         {"ZIPGAME.ZIP", 2, 10, 0, 63581, 0, nullptr}});
    dir.write("ONE/PKZIP.EXE", "x");
    dir.write("TWO/tetris.zip", "x");
  }
  tarvick::testing::TempDir dir;
};

TEST_F(FindTest, NamesByWildcardsInAnyCaseAcrossAreas) {
  auto run = runTool({"find", "*zip*", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            "1\tUtilities\tPKZIP.EXE\t100\t2024-02-29\t4\tArchiver for ZIP files\t" + dir.str() +
                "/ONE/PKZIP.EXE\tyes\n"
                "1\tUtilities\tunzip.zip\t50\t2024-02-29\t2\tUnpacks ZIP archives\t" +
                dir.str() + "/ONE/unzip.zip\tno\n"
                "2\tGames\tTETRIS.ZIP\t30\t2028-00-00\t9\tFalling blocks\t" + dir.str() +
                "/TWO/tetris.zip\tyes\n"
                "2\tGames\tZIPGAME.ZIP\t10\t2024-02-29\t0\t\t" + dir.str() +
                "/TWO/ZIPGAME.ZIP\tno\n");
  auto one = runTool({"find", "t?tris.*", "-d", dir.str()});
  EXPECT_EQ(one.out.substr(0, one.out.find('\t', 8)), "2\tGames\tTETRIS.ZIP");
}

TEST_F(FindTest, WordsOfDescriptionsAndOneArea) {
  auto words = runTool({"find", "--text", "zip ARCHIVES", "-d", dir.str()});
  ASSERT_EQ(words.exitCode, 0) << words.err;
  EXPECT_EQ(words.out.substr(0, words.out.find('\t', 14)), "1\tUtilities\tunzip.zip");
  EXPECT_EQ(std::count(words.out.begin(), words.out.end(), '\n'), 1);
  auto area = runTool({"find", "*.ZIP", "--area", "games", "-d", dir.str()});
  ASSERT_EQ(area.exitCode, 0) << area.err;
  EXPECT_EQ(std::count(area.out.begin(), area.out.end(), '\n'), 2) << area.out;
  auto both = runTool({"find", "*.zip", "--text", "blocks", "-d", dir.str()});
  EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 1) << both.out;
}

// On a narrow terminal the description gives way; the name and the path,
// what a finder is after, stay whole.
TEST_F(FindTest, ANarrowTerminalKeepsNameAndPathWhole) {
  std::ostringstream out, err;
  Invocation invocation{out, err};
  invocation.outIsTerminal = true;
  invocation.columns = 80;
  std::string d = dir.str();
  std::vector<const char*> argv{"fsys", "find", "PKZIP.EXE", "-d", d.c_str()};
  ASSERT_EQ(runFsys(static_cast<int>(argv.size()), argv.data(), invocation), 0) << err.str();
  std::string row = out.str().substr(out.str().find('\n') + 1);
  EXPECT_NE(row.find("PKZIP.EXE"), std::string::npos) << row;
  EXPECT_NE(row.find(d + "/ONE/PKZIP.EXE  yes"), std::string::npos) << row;
  EXPECT_NE(row.find("Archiver f"), std::string::npos) << row;
  EXPECT_EQ(row.find("Archiver for ZIP files"), std::string::npos) << "the description is cut first: " << row;
}

TEST_F(FindTest, NothingFoundIsExitCodeOne) {
  auto run = runTool({"find", "*.ARJ", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "fsys: no file named *.ARJ in the filebase\n");
  auto text = runTool({"find", "--text", "chess", "--area", "2", "-d", dir.str()});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_EQ(text.err, "fsys: no description holds chess in area 2 Games in the filebase\n");
}

TEST_F(FindTest, APatternOrWordsAreNeeded) {
  // An empty pattern or only blanks for words is no more than none.
  for (const std::vector<std::string>& given :
       {std::vector<std::string>{}, {""}, {"--text", ""}, {"--text", "   "}, {"", "--text", " "}}) {
    std::vector<std::string> args{"find", "-d", dir.str()};
    args.insert(args.end(), given.begin(), given.end());
    auto run = runTool(args);
    EXPECT_EQ(run.exitCode, 2) << given.size();
    EXPECT_EQ(run.err.rfind("fsys: PATTERN: give a PATTERN or --text WORDS\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: fsys [-d DIR] find"), std::string::npos) << run.err;
  }
}

TEST_F(FindTest, AlignedOnATerminalWithAHeading) {
  auto run = runTool({"find", "PKZIP.EXE", "-d", dir.str()}, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
            "AREA  AREA NAME  NAME       SIZE  DATE        DOWNLOADS  DESCRIPTION             "
            "PATH" + std::string(dir.str().size() + 12, ' ') + "ON DISK");
}

// Words are matched in any ASCII case wherever they stand in a long
// description (the text is folded eight bytes at a time); the letters
// next to A-Z in ASCII, and bytes above 0x7F, are not letters to fold.
TEST(FindWords, AnyAsciiCaseAnywhereAndNothingElse) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME One\nDLPATH ONE\nAREAEND\n");
  struct Case {
    const char* name;
    const char* description;
    bool found;  // by --text "modem"
  } cases[] = {
      {"LOWER.ZIP", "a modem", true},
      {"UPPER.ZIP", "0123456789 MODEM", true},
      {"MIXED.ZIP", "0123456789abcdefg MoDeM!", true},
      {"SPLIT.ZIP", "mo\n dem", false},
      {"NEXTTO.ZIP", "@ODEM [ODEM `odem {odem", false},
      {"HIGH.ZIP", "\xCDODEM \xEDodem", false},  // 'M' and 'm' with the top bit set
      {"OTHER.ZIP", "a modest demo", false},
  };
  std::vector<testing::FileSpec> files;
  for (const Case& c : cases) files.push_back({c.name, 1, 1, 0, 63581, 0, c.description});
  testing::writeFilebase(dir, {"ONE"}, files);
  auto run = runTool({"find", "--text", "modem", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const Case& c : cases)
    EXPECT_EQ(run.out.find(std::string("\t") + c.name + "\t") != std::string::npos, c.found)
        << c.name << "\n" << run.out;
}

// The file on disk in the spelling the import would find: as stored, in
// another case, or only by a listing of the directory; a directory of the
// name is no file.
TEST(FindOnDisk, TheSpellingOnDisk) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME One\nDLPATH ONE\nAREAEND\n");
  testing::writeFilebase(dir, {"ONE"},
                         {{"EXACT.ZIP", 1, 1, 0, 63581, 0, nullptr},
                          {"lower.zip", 1, 1, 0, 63581, 0, nullptr},
                          {"Mixed.Zip", 1, 1, 0, 63581, 0, nullptr},
                          {"FOLDER.ZIP", 1, 1, 0, 63581, 0, nullptr},
                          {"GONE.ZIP", 1, 1, 0, 63581, 0, nullptr}});
  dir.write("ONE/EXACT.ZIP", "x");
  dir.write("ONE/LOWER.ZIP", "x");
  dir.write("ONE/mIXED.zIP", "x");
  std::filesystem::create_directories(dir.path() / "ONE" / "FOLDER.ZIP");
  auto run = runTool({"find", "*", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string one = dir.str() + "/ONE/";
  for (const std::string& expected :
       {"\tEXACT.ZIP\t1\t2024-02-29\t0\t\t" + one + "EXACT.ZIP\tyes\n",
        "\tlower.zip\t1\t2024-02-29\t0\t\t" + one + "LOWER.ZIP\tyes\n",
        "\tMixed.Zip\t1\t2024-02-29\t0\t\t" + one + "mIXED.zIP\tyes\n",
        "\tFOLDER.ZIP\t1\t2024-02-29\t0\t\t" + one + "FOLDER.ZIP\tno\n",
        "\tGONE.ZIP\t1\t2024-02-29\t0\t\t" + one + "GONE.ZIP\tno\n"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << run.out;
}

}  // namespace
}  // namespace tarvick::fsys_tool

namespace tarvick::fsys_tool {
namespace {

// A pattern in small Cyrillic letters finds the name in capitals of a
// CP866 area, and one in capitals the name in small letters; the CP437
// area's bytes are other letters and stay unfound.
TEST(FindNames, AnyCaseIsTheAreasCodePages) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME Russian\nDLPATH RU\nCODEPAGE cp866\nAREAEND\n"
                          "AREABEGIN\nNAME Other\nDLPATH OTHER\nCODEPAGE cp437\nAREAEND\n");
  testing::writeFilebase(dir, {"RU", "OTHER"},
                         {{"\x88\x83\x90\x80.ZIP", 1},       // ИГРА.ZIP
                          {"\xAA\xAD\xA8\xA3\xA0.TXT", 1},  // книга.TXT
                          {"\x88\x83\x90\x80.ZIP", 2}});     // ê with other letters in CP437
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"игр*", {"ИГРА.ZIP"}}, {"ИГРА.zip", {"ИГРА.ZIP"}}, {"КНИГА.*", {"книга.TXT"}}, {"?гра.zip", {"ИГРА.ZIP"}}};
  for (const auto& [pattern, expected] : cases) {
    auto run = runTool({"find", pattern, "-d", dir.str()});
    std::vector<std::string> found;
    for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
      std::size_t name = run.out.find('\t', run.out.find('\t', at) + 1) + 1;
      found.push_back(run.out.substr(name, run.out.find('\t', name) - name));
    }
    EXPECT_EQ(found, expected) << pattern << "\n" << run.out << run.err;
  }
}

// The letters before a pattern's first wildcard are tried by SQLite's LIKE
// first: its own wildcards and its escape are letters there.
TEST(FindNames, LikeCharactersInAPatternAreLetters) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME One\nDLPATH ONE\nAREAEND\n");
  testing::writeFilebase(dir, {"ONE"},
                         {{"A_B.ZIP", 1}, {"AXB.ZIP", 1}, {"100%.ZIP", 1}, {"1000.ZIP", 1},
                          {"B\\C.ZIP", 1}, {"bxc.zip", 1}, {"A_Bc.ZIP", 1}});
  struct Case {
    const char* pattern;
    std::vector<std::string> found;
  } cases[] = {
      {"a_*", {"A_B.ZIP", "A_Bc.ZIP"}},
      {"100%*", {"100%.ZIP"}},
      {"b\\*", {"B\\C.ZIP"}},
      {"B?C.ZIP", {"B\\C.ZIP", "bxc.zip"}},
      {"a_b.zip", {"A_B.ZIP"}},
  };
  for (const Case& c : cases) {
    auto run = runTool({"find", c.pattern, "-d", dir.str()});
    std::vector<std::string> found;
    for (std::size_t at = 0; at < run.out.size(); at = run.out.find('\n', at) + 1) {
      std::size_t name = run.out.find('\t', run.out.find('\t', at) + 1) + 1;
      found.push_back(run.out.substr(name, run.out.find('\t', name) - name));
    }
    EXPECT_EQ(found, c.found) << c.pattern << "\n" << run.out << run.err;
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
