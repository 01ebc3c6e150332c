// How a listing fits the parameter file's columns: listings that fit raise
// nothing, a long name cut by the name field is one finding, and areas are
// grouped by the columns that fit them.
#include "check/layout_fit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fsys_tool_test_support.h"
#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

using nlohmann::json;
using testing::runTool;

// One row drives one run of the tool: `parameters` becomes tarvick.prm, `listing` becomes
// A/FILES.BBS and each name in `files` is created beside it. The test compares files.size() with
// the entries found and registered, so `files` must hold just the listed names that are to exist
// on disk, each listed once.
struct FittingCase {
  const char* name;
  const char* parameters;
  const char* listing;
  std::vector<const char*> files;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FittingCase. Without it a failing case would be printed as raw bytes rather than by its name.
void PrintTo(const FittingCase& c, std::ostream* out) { *out << c.name; }

// Traced on "DISKED.ZIP   [  3] Sector-level": the name field takes columns 1 to 12, "[  3]" fills
// 14 to 18, column 19 is blank and the description starts at 20. There is no FDESCCONT, so rows
// with continuation lines need parameters of their own.
const char* const kBracketColumns =
    "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n";

// The two rows with size and date share one listing and differ in FDESCSTART alone. Column 32 is
// the first of two blanks before the text at 34, and column 17 is where the longer size, 12345,
// begins. Both have to count as fitting, so a description may start at a blank or take in the
// columns before the text, as long as no word is cut.
const FittingCase kFitting[] = {
    {"counters and continuation lines", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\nFDESCCONT 14\n",
     "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
     "             |     extracts ZIP archives.\r\n"
     "STARFALL.ZIP [  0]\r\n",
     {"PKZ204G.EXE", "STARFALL.ZIP"}},
    {"headers separators and a file not on disk", kBracketColumns,
     "===============================================\r\n"
     " Utilities  -  archivers and disk tools\r\n"
     "===============================================\r\n"
     "DISKED.ZIP   [  3] Sector-level disk editor with undo.\r\n"
     "\r\n"
     "OLDTOOL.ZIP  [ 99] Removed long ago.\r\n"
     "Uploads welcome -- see the other areas\r\n",
     {"DISKED.ZIP"}},
    {"size and date columns before the description",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 32\n",
     "FOO.ZIP         12345  01-02-95  A foo archive\r\n"
     "BARBAZ.ZIP       1234  11-12-96  3D maze in 256 colours\r\n",
     {"FOO.ZIP", "BARBAZ.ZIP"}},
    {"size and date read into the description",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 17\n",
     "FOO.ZIP         12345  01-02-95  A foo archive\r\n"
     "BARBAZ.ZIP       1234  11-12-96  3D maze in 256 colours\r\n",
     {"FOO.ZIP", "BARBAZ.ZIP"}},
    {"names alone", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n", "ONE.ZIP\r\nTWO.ZIP\r\n",
     {"ONE.ZIP", "TWO.ZIP"}},
    // The import reads a counter left blank as 0, and nothing after it.
    {"a counter left blank", kBracketColumns,
     "NODESC.ZIP   [   ]\r\n"
     "DISKED.ZIP   [  3] Sector-level disk editor with undo.\r\n"
     "EMPTY.ZIP    [   ] Counted nowhere yet.\r\n",
     {"NODESC.ZIP", "DISKED.ZIP", "EMPTY.ZIP"}},
    // fsys listing writes a count wider than the brackets without the
    // closing one, the digits to the counter field's end, as the import
    // reads them.
    {"a count wider than its brackets", kBracketColumns,
     "LONG.ZIP     [1002 A description written after a count of four digits.\r\n"
     "DISKED.ZIP   [  3] Sector-level disk editor with undo.\r\n"
     "HUGE.ZIP     [9999\r\n",
     {"LONG.ZIP", "DISKED.ZIP", "HUGE.ZIP"}},
};

class FittingListing : public ::testing::TestWithParam<FittingCase> {};

// Goes through the whole check command rather than calling LayoutFit, so the reading of the
// parameter file, the area file and the listing is covered too. Each case builds its own board in
// a temporary directory and shares nothing with the others.
TEST_P(FittingListing, RaisesNothing) {
  const FittingCase& c = GetParam();
  tarvick::testing::TempDir dir;
  dir.write("tarvick.prm", c.parameters);
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH A\nAREAEND\n");
  dir.write("A/FILES.BBS", c.listing);
  for (const char* file : c.files) dir.write(std::string("A/") + file, "x");
  auto run = runTool({"check", "--format", "json", "-d", dir.str()});
  // The board has one area, hence index 0. Output that is not JSON makes parse throw, which
  // GoogleTest reports as a failure of the case.
  json area = json::parse(run.out)["areas"][0];
  EXPECT_TRUE(area["layout"]["fits"]) << area["layout"].dump(1);
  // Entries are lines that name a file on disk. In the row with headers, OLDTOOL.ZIP is listed but
  // never created, so this count and the two registered counts below are all 1, not 2.
  EXPECT_EQ(area["layout"]["entries"], c.files.size());
  EXPECT_EQ(area["layout"]["registeredNow"], c.files.size());
  EXPECT_EQ(area["layout"]["registeredSuggested"], c.files.size());
  // Compared with an empty array on purpose: a missing key would read as null here, which is not
  // equal to [], so the test also holds the report to writing the key when there is nothing to
  // say.
  EXPECT_EQ(area["layout"]["misfits"], json::array());
}

// The last argument makes the test names from the rows. GoogleTest needs them unique within the
// suite, so two rows must not come out with the same name.
INSTANTIATE_TEST_SUITE_P(Listings, FittingListing, ::testing::ValuesIn(kFitting),
                         tarvick::testing::CaseNamer{});

// Conventions of listings as real collections write them, each of which
// the import reads right: nothing about them needs attention, neither in
// the columns nor as names listed but not on disk.
struct ConventionCase {
  const char* name;
  const char* codePage;  // of the area's CODEPAGE line
  const char* parameters;
  const char* listing;
  // As in FittingCase, each of these has to be named by one entry of the listing, because the
  // number registered is compared with the size of this vector.
  std::vector<const char*> files;
};

void PrintTo(const ConventionCase& c, std::ostream* out) { *out << c.name; }

const ConventionCase kConventions[] = {
    {"a dash between the name and the description", "cp437",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 16\n",
     "autoexec.bat - start the system\r\n"
     "config.sys   - the configuration\r\n"
     "edit.com     -- a text editor\r\n",
     {"autoexec.bat", "config.sys", "edit.com"}},
    {"headers that begin with a blank, between the sections", "cp437", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\nFDESCCONT 14\n",
     "  The tools of the board\r\n"
     "  uploaded by many\r\n"
     "TOOL.ZIP     A tool\r\n"
     "             | that does things\r\n"
     "\r\n"
     "  The disk tools\r\n"
     "DISK.ZIP     A disk thing\r\n",
     {"TOOL.ZIP", "DISK.ZIP"}},
    {"box-drawing and shade lines", "cp437",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\n",
     "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB\r\n"
     "\xBA Tools    \xBA\r\n"
     "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC\r\n"
     "\xB0\xB1\xB2\xDB\xB0\xB1\xB2\r\n"
     "TOOL.ZIP     A tool\r\n"
     "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\r\n"
     "DISK.ZIP     A disk thing\r\n",
     {"TOOL.ZIP", "DISK.ZIP"}},
    {"box-drawing lines in UTF-8", "utf-8", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\n",
     "\u2554\u2550\u2550\u2550\u2550\u2557\r\n"
     "\u2591\u2592\u2593\u2588\r\n"
     "TOOL.ZIP     A tool\r\n",
     {"TOOL.ZIP"}},
    {"a continuation marker at a fixed column, in CP866", "cp866",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\nFDESCCONT 14\n",
     "TOOL.ZIP     \x8F\xE0\xAE\xA3\xE0\xA0\xAC\xAC\xA0 \xA4\xAB\xEF\r\n"
     "             | \xE0\xA0\xA1\xAE\xE2\xEB \xE1 \xE4\xA0\xA9\xAB\xA0\xAC\xA8\r\n"
     "DISK.ZIP     \x84\xA8\xE1\xAA\r\n",
     {"TOOL.ZIP", "DISK.ZIP"}},
};

class ConventionListing : public ::testing::TestWithParam<ConventionCase> {};

// Asks for more than FittingListing does: besides fitting columns, no header or ruled line may be
// taken for a name missing on disk, and the area as a whole must come out with nothing to attend
// to.
TEST_P(ConventionListing, NeedsNoAttention) {
  const ConventionCase& c = GetParam();
  tarvick::testing::TempDir dir;
  dir.write("tarvick.prm", c.parameters);
  dir.write("File_Areas", std::string("AREABEGIN\nNAME Misc\nDLPATH A\nCODEPAGE ") + c.codePage + "\nAREAEND\n");
  dir.write("A/FILES.BBS", c.listing);
  for (const char* file : c.files) dir.write(std::string("A/") + file, "x");
  auto run = runTool({"check", "--format", "json", "-d", dir.str()});
  json area = json::parse(run.out)["areas"][0];
  EXPECT_TRUE(area["layout"]["fits"]) << area["layout"].dump(1);
  EXPECT_EQ(area["layout"]["registeredNow"], c.files.size());
  EXPECT_EQ(area["layout"]["misfits"], json::array());
  EXPECT_EQ(area["notOnDisk"], json::array());
  // A missing key would give null, which does not equal false, so this fails as well when the flag
  // is not written.
  EXPECT_EQ(area["needsAttention"], false) << area.dump(1);
}

INSTANTIATE_TEST_SUITE_P(Listings, ConventionListing, ::testing::ValuesIn(kConventions),
                         tarvick::testing::CaseNamer{});

// Names in double quotes, of any length, the description after the
// closing quote: no columns read them, and each is named with its line
// rather than counted with the headers.
TEST(LayoutFit, QuotedNamesAreNamedAsLostWithTheirLines) {
  tarvick::testing::TempDir dir;
  // PLAIN.ZIP fits these columns and is there as the control: it must not turn up among the quoted
  // names.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH A\nAREAEND\n");
  dir.write("A/FILES.BBS",
            "\"Norton Commander 5.zip\" The file manager\r\n"
            "\"a.zip\" A short one\r\n"
            "\"not here.zip\" Gone\r\n"
            "PLAIN.ZIP    A plain one\r\n");
  for (const char* file : {"Norton Commander 5.zip", "a.zip", "PLAIN.ZIP"}) dir.write(std::string("A/") + file, "x");
  auto run = runTool({"check", "--format", "json", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 3);
  json area = json::parse(run.out)["areas"][0];
  EXPECT_EQ(area["quotedNames"], json::parse(R"([{"name": "Norton Commander 5.zip", "line": 1,
                                                   "reason": "\"Norton Commander 5.zip\" The file manager"},
                                                  {"name": "a.zip", "line": 2, "reason": "\"a.zip\" A short one"}])"));
  EXPECT_EQ(area["notListed"], json::array()) << "listed, in quotes";

  auto text = runTool({"check", "-d", dir.str()});
  // The text form puts both names into one finding with their count in front, where the JSON has
  // an object for each.
  EXPECT_NE(text.out.find("  2 names in double quotes, which no fixed columns read: the import loses them: line 1: "
                          "\"Norton Commander 5.zip\" The file manager, line 2: \"a.zip\" A short one\n"),
            std::string::npos)
      << text.out;
}

// An upload appended with `echo >>` to a listing that ends in a Ctrl-Z:
// the import never reads it, and check names the line, not only the file.
TEST(LayoutFit, LinesAfterTheCtrlZThatNameFilesAreNamed) {
  tarvick::testing::TempDir dir;
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH A\nAREAEND\n");
  dir.write("A/FILES.BBS", std::string("OLD.ZIP      An old one\r\n\x1A") + "\nNEW.ZIP      Uploaded today\n"
                                                                         "  not a file\n");
  for (const char* file : {"OLD.ZIP", "NEW.ZIP"}) dir.write(std::string("A/") + file, "x");
  auto run = runTool({"check", "--format", "json", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 3);
  json area = json::parse(run.out)["areas"][0];
  EXPECT_EQ(area["afterEnd"],
            json::parse(R"([{"name": "NEW.ZIP", "line": 3, "reason": "NEW.ZIP      Uploaded today"}])"));
  // NEW.ZIP is on disk and the import does not read its line, yet it must not be reported a second
  // time as a file nobody listed.
  EXPECT_EQ(area["notListed"], json::array());
  auto text = runTool({"check", "-d", dir.str()});
  EXPECT_NE(text.out.find("  1 line after the Ctrl-Z that ends the listing, which the import never reads: line 3: "
                          "NEW.ZIP      Uploaded today\n"),
            std::string::npos)
      << text.out;
}

// "linux-2.0.ta" is no file and "linux-2.0.tar.gz" is listed after all:
// one finding of the cut name, neither of the two it used to make.
TEST(LayoutFit, ALongNameCutByTheNameFieldIsOneFinding) {
  tarvick::testing::TempDir dir;
  // The name has 16 characters, so a field of 12 reads "linux-2.0.ta". The descriptions of both
  // lines start at column 19 and are read whole, which leaves the name field as the one thing that
  // does not fit.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 19\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH A\nAREAEND\n");
  dir.write("A/FILES.BBS", "linux-2.0.tar.gz  The Linux kernel sources\r\nREADME.TXT        Read me\r\n");
  dir.write("A/linux-2.0.tar.gz", "x");
  dir.write("A/README.TXT", "x");
  auto run = runTool({"check", "--format", "json", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 3);
  json area = json::parse(run.out)["areas"][0];
  EXPECT_EQ(area["notOnDisk"], json::array());
  EXPECT_EQ(area["notListed"], json::array());
  // The finding carries the whole name as it is on disk, not the twelve characters the field
  // holds; the reason gives the FILENAMELEN that cut it.
  EXPECT_EQ(area["cutNames"],
            json::parse(R"([{"name": "linux-2.0.tar.gz", "line": 1, "reason": "cut at 12"}])"));

  auto text = runTool({"check", "-d", dir.str()});
  EXPECT_NE(text.out.find("  1 name cut by FILENAMELEN (on disk under the whole name): cut at 12: "
                          "linux-2.0.tar.gz\n"),
            std::string::npos)
      << text.out;
  // The message above contains "on disk" but not "not on disk", so these two searches do not trip
  // over it.
  EXPECT_EQ(text.out.find("not on disk"), std::string::npos) << text.out;
  EXPECT_EQ(text.out.find("not listed"), std::string::npos) << text.out;
}

// The misfit names the keyword behind it with its line in the parameter file.
TEST(LayoutFit, AMisfitNamesItsParameterLine) {
  tarvick::testing::TempDir dir;
  // The counter field covers columns 14 to 16 and so reads "[12" out of "[1234]", a count of 12.
  // It would take a length of 5 to reach the last digit. The description does start at 21, so the
  // counter is the only misfit, and DLCOUNTERLEN is the fourth line of the file.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 3\nFDESCSTART 21\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH A\nAREAEND\n");
  dir.write("A/FILES.BBS", "FOO.ZIP      [1234] A foo archive\r\n");
  dir.write("A/FOO.ZIP", "x");
  auto run = runTool({"check", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 3);
  // The entry is registered, though with a wrong count, so it adds to the entries cut and not to
  // those lost.
  EXPECT_NE(run.out.find("  the columns of " + dir.str() + "/tarvick.prm do not fit this listing: 0 of 1 entry lost "
                         "and 1 cut\n    1 download count has more digits than the counter field reads (DLCOUNTERLEN "
                         "3, " + dir.str() + "/tarvick.prm line 4): line 1: reads 12 for [1234]\n"),
            std::string::npos)
      << run.out;
  // The same board again as JSON, where keyword and line are fields of their own instead of part
  // of the sentence.
  json misfit = json::parse(runTool({"check", "--format", "json", "-d", dir.str()}).out)["areas"][0]["layout"]["misfits"][0];
  EXPECT_EQ(misfit["kind"], "counterTooShort");
  EXPECT_EQ(misfit["keyword"], "DLCOUNTERLEN");
  EXPECT_EQ(misfit["parameterLine"], 4);
  EXPECT_EQ(misfit["examples"][0]["line"], 1);
}

// An example shows what the import reads, its runs of blanks made one,
// and its start only when it is long.
TEST(LayoutFit, ExamplesShowTheTextAsTheReflowKeepsIt) {
  tarvick::testing::TempDir dir;
  // Column 26 falls on the "c" of "description", which starts at 23, so the import reads "cription
  // available for ...". Without an FDESCCONT the second line is read as a line of its own. One
  // listing thus gives two kinds of misfit.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 26\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH A\nAREAEND\n");
  dir.write("A/FILES.BBS",
            "FOO.ZIP      [  3] No description available for this file\r\n"
            "             |     in    two lines\r\n");
  dir.write("A/FOO.ZIP", "x");
  auto run = runTool({"check", "-d", dir.str()});
  // The shortened example keeps 24 characters of the text and then adds three dots.
  EXPECT_NE(run.out.find("(FDESCSTART 26, " + dir.str() + "/tarvick.prm line 5): line 1: reads \"cription available for t...\"\n"),
            std::string::npos)
      << run.out;
  // The blanks after the bar and between "in" and "two" are each brought down to one. FDESCCONT is
  // not in the file, so the cause reads "no FDESCCONT" and gives no line.
  EXPECT_NE(run.out.find("(no FDESCCONT): line 2: | in two lines\n"), std::string::npos) << run.out;
}

TEST(LayoutFit, WholeNameOfACutName) {
  Settings settings;
  settings.fileNameStart = 1;
  settings.fileNameLength = 12;
  EXPECT_EQ(wholeNameOfCut("linux-2.0.tar.gz  Kernel", settings), "linux-2.0.tar.gz");
  // Twelve characters end right at column 12 and the next column is blank, so nothing is cut. This
  // is the boundary between a name that fits and one that runs over.
  EXPECT_EQ(wholeNameOfCut("EXACTLY12.ZI Twelve", settings), std::nullopt);
  EXPECT_EQ(wholeNameOfCut("SHORT.ZIP    Short", settings), std::nullopt);
  // The name field is blank here, so no word begins at FILENAMESTART, whatever stands further
  // right.
  EXPECT_EQ(wholeNameOfCut("             | continued", settings), std::nullopt);
  EXPECT_EQ(wholeNameOfCut("LONGNAME.ZIP\tTab", settings), std::nullopt) << "the tab ends the word";
  // From here on the length is 0, which sets no last column, so no word can run past the field.
  settings.fileNameLength = 0;
  EXPECT_EQ(wholeNameOfCut("linux-2.0.tar.gz  Kernel", settings), std::nullopt) << "to the end of the line";
}

// Makes a report by hand, so that grouping can be tested without listings. The counts and flags
// not set here keep their defaults.
LayoutReport measured(const Layout& suggested, const LayoutRanges& ranges) {
  LayoutReport r;
  r.measured = true;
  r.entries = 1;
  r.suggested = suggested;
  r.ranges = ranges;
  return r;
}

// Areas share a group while one layout lies in the ranges of all of them,
// and the group's layout moves into what each new area allows.
TEST(LayoutGroups, AnAreaJoinsTheFirstGroupWhoseRangesItShares) {
  // The values follow the order of the members. A layout is name start and length, counter start
  // and length, description and continuation column. The ranges are name start, lowest and highest
  // last column of the name, counter start, least counter length, then the low and high ends for
  // description and continuation.
  LayoutGroups groups;
  // Names 1-12, counter [ 42] at 14, descriptions from 19 or 20.
  groups.add(1, measured({1, 12, 14, 5, 20, 0}, {1, 12, 13, 14, 4, 19, 20, 0, 0}));
  // The same, but only 20 starts its descriptions whole; continuation lines from 14.
  groups.add(2, measured({1, 12, 14, 5, 20, 14}, {1, 12, 13, 14, 5, 20, 20, 2, 14}));
  // No counter.
  groups.add(3, measured({1, 12, 0, 0, 14, 0}, {1, 12, 13, 0, 0, 14, 14, 0, 0}));
  // Longer names: no name field of the first group reads them.
  groups.add(4, measured({1, 16, 14, 5, 20, 0}, {1, 16, 16, 14, 4, 19, 20, 0, 0}));
  // Area 3 cannot join the first group because its counter start is 0 against 14. Area 4 needs a
  // name field ending at 16, while the first group allows 12 to 13 and the second has no counter.
  ASSERT_EQ(groups.groups().size(), 3u);
  EXPECT_EQ(groups.groups()[0].areas, (std::vector<std::int64_t>{1, 2}));
  // Area 2 narrows what area 1 allowed: the counter length rises from 4 to at least 5 and the
  // description is held to 20. Area 1 takes any continuation column (0 to 0), so the group moves
  // from its 0 to the 14 that area 2 needs.
  EXPECT_EQ(groups.groups()[0].layout, (Layout{1, 12, 14, 5, 20, 14}));
  EXPECT_EQ(groups.groups()[1].areas, std::vector<std::int64_t>{3});
  EXPECT_EQ(groups.groups()[2].areas, std::vector<std::int64_t>{4});

  // Allows a name field ending at 12 or 13, a counter at 14 of 4 columns or more, descriptions
  // from 19 or 20 and continuation lines from 2 to 14. Each layout below that must fail leaves
  // these bounds in one value.
  LayoutRanges ranges{1, 12, 13, 14, 4, 19, 20, 2, 14};
  EXPECT_TRUE(ranges.holds({1, 12, 14, 5, 20, 14}));
  // A length of 0 is refused for the name but accepted for the counter below: a name field without
  // an end would take in the counter and the description, while the counter's range sets just a
  // least length.
  EXPECT_TRUE(ranges.holds({1, 0, 14, 5, 20, 14}) == false) << "a name field to the end of the line";
  EXPECT_FALSE(ranges.holds({1, 12, 14, 3, 20, 14})) << "DLCOUNTERLEN 3 leaves a digit out";
  EXPECT_TRUE(ranges.holds({1, 12, 14, 0, 20, 14})) << "DLCOUNTERLEN 0 reads to the end of the line";
  EXPECT_FALSE(ranges.holds({1, 12, 14, 5, 21, 14}));
  EXPECT_FALSE(ranges.holds({1, 12, 14, 5, 20, 15}));
  // Twelve columns from 2 end at 13, which is still within the range for the last column, so the
  // start alone rules this layout out.
  EXPECT_FALSE(ranges.holds({2, 12, 14, 5, 20, 14}));
}

}  // namespace
}  // namespace tarvick::fsys_tool
