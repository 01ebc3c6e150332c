// The configuration lines fsys check names: what tarvick passes over or
// misreads in the parameter file and the area file, each with its line.
#include "check/config_mistakes.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <tuple>

#include "board/area_file.h"
#include "fsys_tool_test_support.h"
#include "support/captured_output.h"
#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

using nlohmann::json;

// A single line of a parameter file and the whole message expected for it. The text is compared in
// full, so a change of wording in parameterFileMistakes has to be made here as well.
struct ParameterCase {
  const char* name;
  const char* line;
  const char* problem;  // empty: no mistake
};

// GoogleTest finds this overload through the type's namespace and names a failing case by it;
// without it the struct would be printed as raw bytes.
void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.name; }

// The rows follow the branches of unknownKeyword. A joined word is cut at its first "=" or tab:
// "fdescstart\t20" gives the name "fdescstart", which matches FDESCSTART without regard to case,
// and the rest "20" goes into the suggestion. NAMECOLUMN matches nothing in any case, so its
// message ends without advice. A value followed by more words is accepted, since only the presence
// of a first word is asked for.
const ParameterCase kParameterLines[] = {
    {"ours in other case", "FDescCont 14",
     "\"FDescCont\" is no keyword tarvick knows: it prints \"uknown keyword in configfile-line\" and the line sets "
     "nothing; write FDESCCONT in capitals"},
    {"joined by an equals sign", "FDESCSTART=20",
     "\"FDESCSTART=20\" is no keyword tarvick knows: it prints \"uknown keyword in configfile-line\" and the line "
     "sets nothing; write \"FDESCSTART 20\", a blank between keyword and value"},
    {"joined by a tab", "fdescstart\t20",
     "\"fdescstart\t20\" is no keyword tarvick knows: it prints \"uknown keyword in configfile-line\" and the line "
     "sets nothing; write \"FDESCSTART 20\", a blank between keyword and value"},
    {"a comment after blanks", "  ; name columns",
     "\";\" is no keyword tarvick knows: it prints \"uknown keyword in configfile-line\" and the line sets nothing; "
     "a comment begins with \";\" in the first column"},
    {"no keyword at all", "NAMECOLUMN 1",
     "\"NAMECOLUMN\" is no keyword tarvick knows: it prints \"uknown keyword in configfile-line\" and the line sets "
     "nothing"},
    {"a keyword without its value", "FILENAMELEN   ", "FILENAMELEN has no value: the line sets nothing"},
    {"a remark after the value", "FILENAMELEN 12 the name field", ""},
    {"a comment", "; FDescCont 14", ""},
};

// GoogleTest's namespace is written with leading colons because a bare "testing" in here would
// find tarvick::testing first.
class ParameterLine : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterLine, IsNamedWithItsLine) {
  const ParameterCase& c = GetParam();
  tarvick::testing::TempDir dir;
  // The lines end in CR LF. The case of a keyword without its value holds only if the carriage
  // return is not taken for a value.
  dir.write("tarvick.prm", std::string("FILENAMESTART 1\r\n") + c.line + "\r\nFDESCSTART 20\r\n");
  LayoutLines lines{};
  std::vector<ConfigMistake> mistakes = parameterFileMistakes((dir.path() / "tarvick.prm").string(), lines);
  // An empty problem stands for a line that must pass without a word.
  if (*c.problem == '\0') {
    // The streamed text is evaluated only when the expectation fails, that is when there is a
    // first element to read.
    EXPECT_TRUE(mistakes.empty()) << mistakes[0].problem;
  } else {
    // ASSERT leaves the test here when the count is wrong, so the element access below never
    // reaches into an empty vector.
    ASSERT_EQ(mistakes.size(), 1u);
    EXPECT_EQ(mistakes[0].line, 2u);
    EXPECT_EQ(mistakes[0].problem, c.problem);
  }
  // The indexes are places in kLayoutKeywords: 0 for FILENAMESTART and 4 for FDESCSTART.
  // Reordering that table moves them.
  EXPECT_EQ(lines[0], 1u) << "FILENAMESTART";
  EXPECT_EQ(lines[4], 3u) << "FDESCSTART";
}

INSTANTIATE_TEST_SUITE_P(Lines, ParameterLine, ::testing::ValuesIn(kParameterLines), tarvick::testing::CaseNamer{});

// The mistakes come from two passes, one over the lines and one over the areas, and are sorted by
// line at the end. That is why the expectations below can go by position.
TEST(ConfigMistakes, TheAreaFileByLine) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas",
            "; the board's areas\n"
            "AREABEGIN\n"
            "NAME Disk Utilities\n"          // 3: two words
            "DLPATH FILES\\UTIL old tools\n"  // 4: a path of several words
            "AREAEND\n"
            "AREABEGIN\n"
            "Name Games\n"                   // 7: other case, passed over
            "DLPATH files\\games\n"          // 8: only FILES/GAMES on disk
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Texts\n"
            "AREAEND\n");                    // takes the DLPATH of line 8 as well
  std::filesystem::create_directories(dir.path() / "FILES/UTIL");
  std::filesystem::create_directories(dir.path() / "FILES/GAMES");
  // Written by hand as the reader would leave them, with values carried from block to block. The
  // second area is still called Disk because "Name Games" was passed over, and the third has the
  // path of the second because its block has no DLPATH.
  AreaList areas = {{"FILES\\UTIL", "Disk", 0}, {"files\\games", "Disk", 0}, {"files\\games", "Texts", 0}};
  std::vector<ConfigMistake> mistakes = areaFileMistakes((dir.path() / "File_Areas").string(), areas, dir.str());
  ASSERT_EQ(mistakes.size(), 5u);
  EXPECT_EQ(mistakes[0].line, 3u);
  EXPECT_EQ(mistakes[0].problem,
            "NAME of several words: tarvick keeps only the first, \"Disk\"; a name holds no blank (write it as one "
            "word)");
  EXPECT_EQ(mistakes[1].line, 4u);
  EXPECT_EQ(mistakes[1].problem, "DLPATH of several words: tarvick keeps only the first, \"FILES\\UTIL\"");
  EXPECT_EQ(mistakes[2].line, 7u);
  EXPECT_EQ(mistakes[2].problem,
            "\"Name\" is no keyword tarvick knows, and it passes the line over without a word; write NAME in "
            "capitals");
  for (std::size_t i : {3u, 4u}) {
    EXPECT_EQ(mistakes[i].line, 8u);
    EXPECT_EQ(mistakes[i].area, static_cast<std::int64_t>(i) - 1);
    EXPECT_EQ(mistakes[i].problem, "DLPATH files\\games: no directory " + dir.str() + "/files/games, only " +
                                       dir.str() + "/FILES/GAMES in another letter case, which tarvick does not find");
  }
}

// fsys's own CODEPAGE line, mistyped: in another case it is passed over,
// and of two words only the first counts; a sound line is no mistake.
TEST(ConfigMistakes, CodePageLinesThatSetNothingOrLessThanMeant) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas",
            "codepage cp866\n"             // 1: other case, passed over
            "AREABEGIN\n"
            "NAME Russian\n"
            "DLPATH RU\n"
            "CODEPAGE cp866 cp1251\n"       // 5: two words
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Plain\n"
            "DLPATH PLAIN\n"
            "CODEPAGE cp850\n"
            "AREAEND\n");
  std::filesystem::create_directories(dir.path() / "RU");
  std::filesystem::create_directories(dir.path() / "PLAIN");
  // No CODEPAGE line number is given in these records, so the test covers the pass over the lines
  // and not the search for values carried into later blocks.
  AreaList areas = {{"RU", "Russian", 0}, {"PLAIN", "Plain", 0}};
  std::vector<ConfigMistake> mistakes = areaFileMistakes((dir.path() / "File_Areas").string(), areas, dir.str());
  ASSERT_EQ(mistakes.size(), 2u);
  EXPECT_EQ(mistakes[0].line, 1u);
  EXPECT_EQ(mistakes[0].problem,
            "\"codepage\" is no keyword fsys knows, and it passes the line over without a word; write CODEPAGE in "
            "capitals");
  EXPECT_EQ(mistakes[1].line, 5u);
  EXPECT_EQ(mistakes[1].problem, "CODEPAGE of several words: fsys reads only the first, \"cp866\"; an area has one "
                                 "code page");
}

// A CODEPAGE line inside one block reaches the blocks after it that have
// none: named at its line with the areas it reaches. A line before the
// first block or between blocks is meant for what follows, and a block of
// its own line is no mistake.
struct CarriedCase {
  // The area file is given whole, and an empty list of mistakes means that the file must pass
  // without any.
  const char* name;
  std::string areaFile;
  std::vector<std::pair<std::size_t, std::string>> mistakes;  // line, problem
};

void PrintTo(const CarriedCase& c, std::ostream* os) { *os << c.name; }

class CarriedCodePage : public ::testing::TestWithParam<CarriedCase> {};

// The areas are read from the file by readAreaFile instead of being written by hand, because the
// search for carried values depends on the line number the reader records for each area's code
// page.
TEST_P(CarriedCodePage, IsNamedWithTheAreasItReaches) {
  const CarriedCase& c = GetParam();
  tarvick::testing::TempDir dir;
  const std::string path = dir.write("File_Areas", c.areaFile).string();
  AreaList areas;
  tarvick::testing::CapturedOutput out;
  ASSERT_TRUE(readAreaFile(path, areas, out.file()).ok());
  std::vector<std::pair<std::size_t, std::string>> found;
  // The area number is dropped here; line, text and order are what the cases compare.
  for (const ConfigMistake& m : areaFileMistakes(path, areas, dir.str())) found.emplace_back(m.line, m.problem);
  EXPECT_EQ(found, c.mistakes);
}

// Blocks of three lines without CODEPAGE or DLPATH: they take over a code page set earlier, and
// having no download path they add no mistake about directories.
const std::string kOne = "AREABEGIN\nNAME One\nAREAEND\n";
const std::string kTwo = "AREABEGIN\nNAME Two\nAREAEND\n";
const std::string kThree = "AREABEGIN\nNAME Three\nAREAEND\n";

INSTANTIATE_TEST_SUITE_P(
    Files, CarriedCodePage,
    ::testing::Values(
        CarriedCase{"before the first block", "CODEPAGE cp866\n" + kOne + kTwo, {}},
        CarriedCase{"between blocks", kOne + "CODEPAGE cp866\n" + kTwo, {}},
        CarriedCase{"each block its own", "AREABEGIN\nNAME One\nCODEPAGE cp866\nAREAEND\n"
                                          "AREABEGIN\nNAME Two\nCODEPAGE cp437\nAREAEND\n", {}},
        CarriedCase{"in the first block, reaching the next two",
                    "AREABEGIN\nNAME One\nCODEPAGE cp866\nAREAEND\n" + kTwo + kThree,
                    {{3, "CODEPAGE cp866 stands in another area's block and applies to areas 2 Two, 3 Three after "
                         "it as well (a block without the line takes the last one before it); give those blocks a "
                         "CODEPAGE line of its own"}}},
        CarriedCase{"stopped by the next one",
                    "AREABEGIN\nNAME One\nCODEPAGE cp866\nAREAEND\n" + kTwo +
                        "AREABEGIN\nNAME Three\nCODEPAGE cp850\nAREAEND\n",
                    {{3, "CODEPAGE cp866 stands in another area's block and applies to area 2 Two after it as well "
                         "(a block without the line takes the last one before it); give that block a CODEPAGE line "
                         "of its own"}}}),
    tarvick::testing::CaseNamer{});

// A PARAMS line tarvick passes over, or reads less of than written.
TEST(ConfigMistakes, ParamsLinesThatSetNothingOrLessThanMeant) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas",
            "PARAMS all.prm\n"              // 1: outside a block
            "AREABEGIN\n"
            "NAME One\n"
            "params one.prm\n"              // 4: other case
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Two\n"
            "PARAMS two.prm three.prm\n"    // 8: two words
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Three\n"
            "PARAMS three.prm\n"
            "AREAEND\n");
  // The download paths are empty, which makes areaFileMistakes skip the directory check for these
  // areas.
  AreaList areas = {{"", "One", 0}, {"", "Two", 0}, {"", "Three", 0}};
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const ConfigMistake& m : areaFileMistakes((dir.path() / "File_Areas").string(), areas, dir.str()))
    found.emplace_back(m.line, m.problem);
  EXPECT_EQ(found,
            (std::vector<std::pair<std::size_t, std::string>>{
                {1, "PARAMS outside a block names no area's parameter file, and tarvick passes it over; move it into "
                    "the block of the area it is for"},
                {4, "\"params\" is no keyword tarvick knows, and it passes the line over without a word; write "
                    "PARAMS in capitals"},
                {8, "PARAMS of several words: tarvick reads only the first, \"two.prm\"; a path holds no blank"}}));
}

// Echo tags: two areas with one tag (in any case), a tag a network cannot
// send, a mistyped keyword, a tag of two words or outside every block.
TEST(ConfigMistakes, EchoTagsThatCannotBeTossed) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas",
            "TAG LOOSE\n"                   // 1: outside a block
            "AREABEGIN\n"
            "NAME Nodelist\n"
            "DLPATH ND\n"
            "TAG NODEDIFF\n"                // 5
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Again\n"
            "DLPATH ND2\n"
            "TAG nodediff\n"                // 10: the tag of area 1
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Pics\n"
            "DLPATH PICS\n"
            "TAG PICS/NEW\n"                // 15: a path character
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Tabbed\n"
            "DLPATH TAB\n"
            "TAG FSX\tNET\n"               // 20: a control character
            "tag ARTS\n"                    // 21: other case
            "AREAEND\n"
            "AREABEGIN\n"
            "NAME Two\n"
            "DLPATH TWO\n"
            "TAG FSX_GAMES more\n"          // 26: two words
            "AREAEND\n");
  for (const char* sub : {"ND", "ND2", "PICS", "TAB", "TWO"}) std::filesystem::create_directories(dir.path() / sub);
  AreaList areas;
  std::FILE* sink = std::fopen("/dev/null", "w");
  // The reader has to supply the tags and their line numbers, as the checks for bad characters and
  // for duplicates work on the area records and not on the text.
  ASSERT_TRUE(readAreaFile((dir.path() / "File_Areas").string(), areas, sink).ok());
  std::fclose(sink);
  std::vector<ConfigMistake> mistakes = areaFileMistakes((dir.path() / "File_Areas").string(), areas, dir.str());
  std::vector<std::tuple<std::size_t, std::int64_t, std::string>> named;
  for (const ConfigMistake& m : mistakes) named.emplace_back(m.line, m.area, m.problem);
  const std::vector<std::tuple<std::size_t, std::int64_t, std::string>> expected = {
      {1, 0, "TAG LOOSE stands outside every AREABEGIN ... AREAEND block: it tags no area"},
      {10, 2, "TAG nodediff names the echo of area 1 (line 5) too: fsys toss sends the echo's files to bad rather "
              "than choose"},
      {15, 3, "TAG PICS/NEW holds the character '/', which no echo's tag holds: fsys toss takes no file for it"},
      {20, 4, "TAG FSX\tNET holds a control character, which no echo's tag holds: fsys toss takes no file for it"},
      {21, 0, "\"tag\" is no keyword fsys knows, and it passes the line over without a word; write TAG in capitals"},
      {26, 0, "TAG of several words: fsys toss reads only the first, \"FSX_GAMES\"; an echo's tag holds no blank"},
  };
  EXPECT_EQ(named, expected);
}

TEST(ConfigMistakes, DirectoryInOtherCase) {
  tarvick::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "Files/Util");
  // The path is walked from its root: the components that exist are kept, FILES is replaced by
  // Files, and UTIL is then looked for inside the directory found.
  EXPECT_EQ(directoryInOtherCase(dir.str() + "/FILES/UTIL"), dir.str() + "/Files/Util");
  EXPECT_EQ(directoryInOtherCase(dir.str() + "/Files/util"), dir.str() + "/Files/Util");
  EXPECT_EQ(directoryInOtherCase(dir.str() + "/Files/Util"), "") << "it exists as it is";
  // FILES alone could be matched, but one component without a match makes the whole result empty;
  // a path corrected halfway is never returned.
  EXPECT_EQ(directoryInOtherCase(dir.str() + "/FILES/GAMES"), "") << "not in any case";
  // An entry whose name matches must also be a directory, so the file notes is no answer to NOTES.
  dir.write("Files/notes", "a file, no directory");
  EXPECT_EQ(directoryInOtherCase(dir.str() + "/Files/NOTES"), "");
}

// In the check: at the top of its text, in the JSON's "configuration",
// counted in the total and in the exit code.
TEST(ConfigMistakes, InTheCheck) {
  tarvick::testing::TempDir dir;
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDescStart 14\nFDESCSTART 14\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH A\nAREAEND\n");
  dir.write("A/FILES.BBS", "ONE.ZIP      The one\r\n");
  dir.write("A/ONE.ZIP", "1");
  auto run = testing::runTool({"check", "--format", "json", "-d", dir.str()});
  // The listing and the file on disk agree, so the exit code comes from the configuration line
  // alone.
  EXPECT_EQ(run.exitCode, 3);
  json doc = json::parse(run.out);
  ASSERT_EQ(doc["configuration"].size(), 1u);
  EXPECT_EQ(doc["configuration"][0]["line"], 3);
  // The area number 0, which stands for the whole board, is written as null in the JSON.
  EXPECT_EQ(doc["configuration"][0]["area"], nullptr);
  EXPECT_EQ(doc["total"]["configurationMistakes"], 1);
  // Configuration mistakes are counted apart from the areas, yet they are enough to set
  // needsAttention.
  EXPECT_EQ(doc["total"]["areasNeedingAttention"], 0);
  EXPECT_TRUE(doc["needsAttention"]);

  auto text = testing::runTool({"check", "-d", dir.str()});
  EXPECT_EQ(text.exitCode, 3);
  // The two lines are searched for as one string, which checks that the mistake follows directly
  // after the line about the filebase.
  EXPECT_NE(text.out.find("no filebase yet: the import creates one, so nothing is registered again\n" + dir.str() +
                          "/tarvick.prm line 3: \"FDescStart\" is no keyword tarvick knows"),
            std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("total: 1 area, 1 file would be registered; 1 configuration line needs attention\n"),
            std::string::npos)
      << text.out;

  // The same board without the mistyped line must give exit code 0.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  EXPECT_EQ(testing::runTool({"check", "-d", dir.str()}).exitCode, 0);
}

}  // namespace
}  // namespace tarvick::fsys_tool
