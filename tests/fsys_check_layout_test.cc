// fsys check on listings the parameter file's columns do not fit: each kind
// of misfit is named, and the lines it prints, written into tarvick.prm as
// they stand, make the real tarvick register every entry with its whole
// description and its download count.
#include <nlohmann/json.hpp>

#include <sstream>

#include "fsys_e2e_support.h"
#include "support/case_name.h"

namespace tarvick::testing {
namespace {

using nlohmann::json;

// What one registered file must show in the JSON export. Order counts: the test compares the entry
// at position i with the exported file at the same position.
struct Entry {
  std::string name;
  int downloads;
  std::string description;
};

// The rows of kMisfits fill this struct by position, so a member added or moved here has to be
// added or moved in each row too.
struct MisfitCase {
  const char* name;
  const char* parameters;
  const char* listing;
  const char* kind;  // the misfit fsys check names
  // In each row registeredNow and lost add up to the number of entries, while cut counts among the
  // registered ones: a cut entry keeps its name but has a wrong description or counter.
  std::size_t registeredNow;
  std::size_t lost, cut;  // of the entries, under the parameter file as it is
  std::vector<Entry> entries;  // what the fitting lines register, in order
};

// googletest finds this by argument-dependent lookup, and a failing case then shows its name
// instead of a dump of the struct's bytes.
void PrintTo(const MisfitCase& c, std::ostream* out) { *out << c.name; }

// Columns count from 1. In "autoexec.bat - start the system" the name fills 1 to 12 and the dash
// stands in 14, which is where that row's FDESCSTART points. In "FOO.ZIP      [1234] A foo
// archive" the counter fills 14 to 19, so a DLCOUNTERLEN of 3 reads "[12". With FDESCSTART 26, "No
// description available", which begins in 20, is read from the "c" of "description". When you edit
// a listing, count its blanks again, because the expected numbers rest on them.
const MisfitCase kMisfits[] = {
    {"long names run past the name field",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 19\n",
     "linux-2.0.tar.gz  The Linux kernel sources\r\n"
     "README.TXT        Read me first\r\n",
     "nameCut", 1, 1, 0,
     {{"linux-2.0.tar.gz", 0, "The Linux kernel sources"}, {"README.TXT", 0, "Read me first"}}},
    {"description read from the dash between name and description",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 14\n",
     "autoexec.bat - start the system\r\n"
     "config.sys   - the configuration\r\n",
     "descriptionCut", 2, 0, 2,
     {{"autoexec.bat", 0, "start the system"}, {"config.sys", 0, "the configuration"}}},
    {"name field takes in the counter",
     "FILENAMESTART 1\nFILENAMELEN 20\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n",
     "FOO.ZIP      [  3] A foo archive\r\n"
     "BAR.ZIP      [ 12] Bars of all kinds\r\n",
     "nameTakesInMore", 0, 2, 0,
     {{"FOO.ZIP", 3, "A foo archive"}, {"BAR.ZIP", 12, "Bars of all kinds"}}},
    {"names start in another column",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n",
     " FOO.ZIP     [  3] A foo archive\r\n"
     " BAR.ZIP     [ 12] Bars of all kinds\r\n",
     "nameStartsElsewhere", 0, 2, 0,
     {{"FOO.ZIP", 3, "A foo archive"}, {"BAR.ZIP", 12, "Bars of all kinds"}}},
    {"counters never read",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 0\nFDESCSTART 20\n",
     "FOO.ZIP      [  3] A foo archive\r\n"
     "BAR.ZIP      [ 12] Bars of all kinds\r\n",
     "counterWrong", 2, 0, 2,
     {{"FOO.ZIP", 3, "A foo archive"}, {"BAR.ZIP", 12, "Bars of all kinds"}}},
    {"counter length too small for the counts",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 3\nFDESCSTART 21\n",
     "FOO.ZIP      [1234] A foo archive\r\n"
     "BAR.ZIP      [   7] Bars of all kinds\r\n",
     "counterTooShort", 2, 0, 2,
     {{"FOO.ZIP", 1234, "A foo archive"}, {"BAR.ZIP", 7, "Bars of all kinds"}}},
    {"descriptions start inside a word",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 26\n",
     "FOO.ZIP      [  3] No description available\r\n"
     "BAR.ZIP      [ 12] Bars of all kinds\r\n",
     "descriptionCut", 2, 0, 2,
     {{"FOO.ZIP", 3, "No description available"}, {"BAR.ZIP", 12, "Bars of all kinds"}}},
    {"continuation lines without FDESCCONT",
     "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n",
     "FOO.ZIP      [  3] A foo archive\r\n"
     "             | in two lines\r\n"
     "BAR.ZIP      [ 12] Bars of all kinds\r\n",
     "continuationUnread", 2, 0, 1,
     {{"FOO.ZIP", 3, "A foo archive in two lines"}, {"BAR.ZIP", 12, "Bars of all kinds"}}},
    {"entries read as continuation lines",
     "FILENAMESTART 2\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\nFDESCCONT 2\n",
     " FOO.ZIP     [  3] A foo archive\r\n"
     " BAR.ZIP     [ 12] Bars of all kinds\r\n",
     "entryReadAsContinuation", 2, 0, 2,
     {{"FOO.ZIP", 3, "A foo archive"}, {"BAR.ZIP", 12, "Bars of all kinds"}}},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test beside the one FsysEndToEnd already has.
class CheckLayout : public FsysEndToEnd, public ::testing::WithParamInterface<MisfitCase> {
 protected:
  // Lays out a board with a single area. Each expected entry gets a one-byte file, because fsys
  // check reports a listed name without a file as a finding of its own, which would mix with the
  // misfit under test.
  void board(const char* parameters, const char* listing, const std::vector<Entry>& files) {
    dir.write("tarvick.prm", parameters);
    dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH MISC\nAREAEND\n");
    dir.write("MISC/FILES.BBS", listing);
    for (const Entry& e : files) dir.write("MISC/" + e.name, "x");
  }
  // Returns the parsed document and leaves the exit code in lastExit, so read lastExit before the
  // next call overwrites it. Output that is not JSON makes json::parse throw, which fails the
  // test.
  json checkJson() {
    auto run = fsys({"check", "--format", "json"});
    lastExit = run.exitCode;
    return json::parse(run.out);
  }
  // No expected exit code is -1, so an assertion made before the first checkJson() fails.
  int lastExit = -1;
};

// The parameter file lines the text shows under "fit it:", as it shows them.
std::string fittingLines(const std::string& text) {
  // Walks the text line by line with one flag. A heading holding "fit it:" switches it on,
  // indented lines are then collected, and the first line without the indent switches it off again
  // unless it is itself such a heading.
  std::istringstream in(text);
  std::string line, lines;
  bool inLines = false;
  while (std::getline(in, line)) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (inLines && line.rfind("    ", 0) == 0) {
      // Just the indent goes. A remark such as "(now 12)" stays on its line, so the import also
      // proves that the lines can be pasted with their remarks.
      lines += line.substr(4) + "\n";
      // Skips the assignment below, which would otherwise end the block after its first line.
      continue;
    }
    inLines = line.find("fit it:") != std::string::npos;
  }
  // Empty if no heading was found. Several blocks would be run together, and the caller's count of
  // six lines catches both.
  return lines;
}

// The first half holds the JSON report against the row's numbers. The second takes the advice from
// the text report, imports with it and looks at what was registered.
TEST_P(CheckLayout, NamesTheMisfitAndItsLinesMakeTheImportWhole) {
  const MisfitCase& c = GetParam();
  board(c.parameters, c.listing, c.entries);
  // This has to be a copy: the document checkJson() returns is gone at the end of the statement,
  // and a reference into it would dangle.
  json area = checkJson()["areas"][0];
  EXPECT_EQ(lastExit, 3);
  // Points into area, so it must not be used once area is assigned again near the end of the test.
  const json& layout = area["layout"];
  EXPECT_FALSE(layout["fits"]);
  EXPECT_TRUE(area["needsAttention"]);
  // One listing can show more than one misfit, so the row's kind has to be among those reported,
  // and others beside it are no failure.
  std::vector<std::string> kinds;
  for (const auto& m : layout["misfits"]) kinds.push_back(m["kind"]);
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), c.kind), kinds.end()) << layout.dump();
  EXPECT_EQ(layout["registeredNow"], c.registeredNow);
  // The suggestion has to bring in the whole listing, whatever the present columns lose.
  EXPECT_EQ(layout["registeredSuggested"], c.entries.size());
  EXPECT_EQ(layout["lost"], c.lost);
  EXPECT_EQ(layout["cut"], c.cut);

  auto text = fsys({"check"});
  EXPECT_NE(text.out.find("  the columns of tarvick.prm do not fit this listing: "), std::string::npos)
      << text.out;
  std::string lines = fittingLines(text.out);
  // One line for each of the six column parameters. This is an ASSERT because an import with an
  // incomplete parameter file would fail further down with misleading differences.
  ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 6) << text.out;
  // Replaces the misfitting parameter file, so the import below reads the listing in the suggested
  // columns.
  dir.write("tarvick.prm", lines);
  import();
  json exported = json::parse(fsys({"export", "--format", "json"}).out);
  // Guards the loop, which indexes the exported files by the row's entries.
  ASSERT_EQ(exported["files"].size(), c.entries.size()) << exported.dump();
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    const json& f = exported["files"][i];
    EXPECT_EQ(f["name"], c.entries[i].name);
    EXPECT_EQ(f["downloads"], c.entries[i].downloads) << c.entries[i].name;
    // For the row with a continuation line this is "A foo archive in two lines": the two parts are
    // joined by one blank and the bar before the second is dropped.
    EXPECT_EQ(f["description"], c.entries[i].description) << c.entries[i].name;
  }

  // The lines as written now fit: the check has nothing to say of them.
  std::filesystem::remove(dir.path() / "filebase.db");
  // The database of the import had to go first. With it in place the names would count as
  // registered again, and the exit code would be 3 although the columns fit.
  area = checkJson()["areas"][0];
  EXPECT_EQ(lastExit, 0) << area.dump();
  EXPECT_TRUE(area["layout"]["fits"]);
}

// CaseNamer supplies the test names. googletest takes letters, digits and underscores there, while
// the names in the table contain blanks.
INSTANTIATE_TEST_SUITE_P(EachKind, CheckLayout, ::testing::ValuesIn(kMisfits), CaseNamer{});

// Runs two parameter files over one listing. The first reads descriptions from column 20 though
// they begin in 14, so "A foo archive" becomes "archive" and "Bars of all kinds" becomes "f all
// kinds"; the second has the right column.
TEST_F(FsysEndToEnd, CheckLayoutOfAFittingListingInJson) {
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\nFDESCCONT 14\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH MISC\nAREAEND\n");
  dir.write("MISC/FILES.BBS", "FOO.ZIP      A foo archive\r\nBAR.ZIP      Bars of all kinds\r\n");
  dir.write("MISC/FOO.ZIP", "x");
  dir.write("MISC/BAR.ZIP", "x");
  auto run = fsys({"check", "--format", "json"});
  // The counter and continuation columns read nothing wrong here: the
  // listing fits, and its own layout names no counter and no continuation.
  EXPECT_EQ(run.exitCode, 3) << "the description column is 14, not 20";
  json layout = json::parse(run.out)["areas"][0]["layout"];
  EXPECT_FALSE(layout["fits"]);
  // A start of 0 means that the listing has no such column. nlohmann::json sorts its keys, so this
  // comparison says nothing about their order, and the output is parsed a second time below to
  // test that.
  EXPECT_EQ(layout["suggested"], json::parse(R"({"FILENAMESTART": 1, "FILENAMELEN": 12, "DLCOUNTERSTART": 0,
      "DLCOUNTERLEN": 0, "FDESCSTART": 14, "FDESCCONT": 0})"));
  // In the order of a parameter file, for a script that writes them out.
  auto ordered = nlohmann::ordered_json::parse(run.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : ordered["areas"][0]["layout"]["suggested"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"FILENAMESTART", "FILENAMELEN", "DLCOUNTERSTART", "DLCOUNTERLEN",
                                            "FDESCSTART", "FDESCCONT"}));
  // Both names are read right in columns 1 to 12. The misfit costs the two descriptions, hence
  // nothing more to register and a cut of 2.
  EXPECT_EQ(layout["registeredNow"], 2);
  EXPECT_EQ(layout["registeredSuggested"], 2);
  EXPECT_EQ(layout["cut"], 2);

  // Leaves out the counter and continuation parameters, which has to count as a fit just as their
  // suggested value of 0 does.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  run = fsys({"check", "--format", "json"});
  EXPECT_EQ(run.exitCode, 0) << run.out;
  layout = json::parse(run.out)["areas"][0]["layout"];
  EXPECT_TRUE(layout["fits"]);
  EXPECT_EQ(layout["lost"], 0);
  EXPECT_EQ(layout["cut"], 0);
  // A suggestion is given for a fitting listing too, and repeats the column in use.
  EXPECT_EQ(layout["suggested"]["FDESCSTART"], 14);
}

// Names of any length up to a single blank: each fixed name field loses
// some entry, and the check says so instead of suggesting lines that fit.
TEST_F(FsysEndToEnd, CheckNamesAListingNoFixedColumnsRead) {
  // The present field of 12 reads "A.ZIP An arc", "LONGERNAME.Z", "X.Y The shor" and "B.ZIP
  // Anothe", so none of the four names comes out right.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Misc\nDLPATH MISC\nAREAEND\n");
  dir.write("MISC/FILES.BBS",
            "A.ZIP An archive\r\nLONGERNAME.ZIP A longer one\r\nX.Y The shortest\r\nB.ZIP Another\r\n");
  for (const char* name : {"A.ZIP", "LONGERNAME.ZIP", "X.Y", "B.ZIP"}) dir.write(std::string("MISC/") + name, "x");
  auto run = fsys({"check", "--format", "json"});
  EXPECT_EQ(run.exitCode, 3);
  json layout = json::parse(run.out)["areas"][0]["layout"];
  EXPECT_FALSE(layout["fits"]);
  EXPECT_FALSE(layout["fixedColumnsReadAll"]);
  // A.ZIP and B.ZIP with the blank after them, the most any name field reads.
  EXPECT_EQ(layout["suggested"]["FILENAMELEN"], 6);
  EXPECT_EQ(layout["registeredSuggested"], 2);
  EXPECT_EQ(layout["suggestedLoses"], 2) << "LONGERNAME.ZIP and X.Y";

  auto text = fsys({"check"});
  // The losses of tarvick.prm are told as the difference from the best columns: 4 lost now less
  // the 2 that stay lost gives "2 more".
  EXPECT_NE(text.out.find("  no fixed columns read this listing whole (names ending at the first blank whatever "
                          "their length, or descriptions in no common column): of its 4 entries the best columns "
                          "still lose 2 and cut 0; the columns of tarvick.prm lose 2 more and cut 0 more\n"),
            std::string::npos)
      << text.out;
  // The remark with the present value stands on the changed line. FILENAMESTART is 1 already and
  // has none.
  EXPECT_NE(text.out.find("  the best columns there are:\n    FILENAMESTART 1\n    FILENAMELEN 6       (now 12)\n"),
            std::string::npos)
      << text.out;
}

// One parameter file for a board whose areas need two: each layout is
// named with the areas it fits.
TEST_F(FsysEndToEnd, CheckGroupsTheAreasByTheColumnsThatFitThem) {
  // These columns suit areas 1 and 3. In area 2 they cut the name of 16 characters at 12 and read
  // the counter from 14 to 18, which is ".gz" and two blanks.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n");
  dir.write("File_Areas",
            "AREABEGIN\nNAME One\nDLPATH ONE\nAREAEND\nAREABEGIN\nNAME Two\nDLPATH TWO\nAREAEND\n"
            "AREABEGIN\nNAME Three\nDLPATH THREE\nAREAEND\n");
  dir.write("ONE/FILES.BBS", "FOO.ZIP      [  3] A foo archive\r\n");
  dir.write("ONE/FOO.ZIP", "x");
  dir.write("TWO/FILES.BBS", "linux-2.0.tar.gz      The Linux kernel sources\r\n");
  dir.write("TWO/linux-2.0.tar.gz", "x");
  dir.write("THREE/FILES.BBS", "BAR.ZIP      [ 12] Bars of all kinds\r\nBAZ.ZIP      [  1] Baz\r\n");
  dir.write("THREE/BAR.ZIP", "x");
  dir.write("THREE/BAZ.ZIP", "x");
  auto run = fsys({"check", "--format", "json"});
  EXPECT_EQ(run.exitCode, 3);
  json doc = json::parse(run.out);
  // The areas array is indexed from 0, whereas the area numbers inside layouts below count from 1.
  EXPECT_TRUE(doc["areas"][0]["layout"]["fits"]);
  EXPECT_FALSE(doc["areas"][1]["layout"]["fits"]);
  EXPECT_TRUE(doc["areas"][2]["layout"]["fits"]);
  ASSERT_EQ(doc["layouts"].size(), 2u) << doc["layouts"].dump();
  EXPECT_EQ(doc["layouts"][0]["areas"], json::array({1, 3}));
  EXPECT_EQ(doc["layouts"][0]["suggested"]["FDESCSTART"], 20);
  EXPECT_EQ(doc["layouts"][1]["areas"], json::array({2}));
  EXPECT_EQ(doc["layouts"][1]["suggested"]["FILENAMELEN"], 16);
  EXPECT_EQ(doc["layouts"][1]["suggested"]["DLCOUNTERSTART"], 0);
  // The description begins in column 23 and the name ends in 16, so 20 falls in the blanks between
  // them and the board's present value can stay.
  EXPECT_EQ(doc["layouts"][1]["suggested"]["FDESCSTART"], 20) << "in the blanks before the description";

  // Null for the group that tarvick.prm already reads right. The other group gets a line whose
  // file name is made with its area number.
  EXPECT_EQ(doc["layouts"][0]["paramsLine"], nullptr);
  EXPECT_EQ(doc["layouts"][1]["paramsLine"], "PARAMS area2.prm");
  EXPECT_EQ(doc["layouts"][1]["paramsFor"], json::array({2}));

  // The advice is a PARAMS line for the misfit area: a second parameter
  // file for the whole board would garble areas 1 and 3.
  auto text = fsys({"check"});
  // Searched for as one piece, so the order of the groups and the wording between them are tested
  // as well.
  EXPECT_NE(text.out.find("the areas' listings need 2 different layouts; a PARAMS line in an area's block of "
                          "File_Areas gives it a parameter file of its own:\n"
                          "  areas 1 One, 3 Three: read right in the columns they are read in now\n"
                          "  area 2 Two: add the line PARAMS area2.prm to its block, and write area2.prm with these "
                          "lines:\n    FILENAMESTART 1\n    FILENAMELEN 16      (now 12)\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find("tarvick -c"), std::string::npos) << text.out;
}

// The advice for a board of several layouts, followed as it is written
// (the PARAMS line into the area's block, the lines into the file it
// names): check calls the board clean, reading each area in its own
// columns, and the import registers every name whole.
TEST_F(FsysEndToEnd, CheckAdviceOfAParamsLineFollowedAsWrittenImportsEveryName) {
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n");
  const std::string one = "AREABEGIN\nNAME One\nDLPATH ONE\nAREAEND\n";
  // Left without its AREAEND, so that the advised line can later be put inside the block.
  const std::string two = "AREABEGIN\nNAME Two\nDLPATH TWO\n";
  dir.write("File_Areas", one + two + "AREAEND\n");
  dir.write("ONE/FILES.BBS", "FOO.ZIP      [  3] A foo archive\r\nBAR.ZIP      [ 12] Bars of all kinds\r\n");
  dir.write("ONE/FOO.ZIP", "x");
  dir.write("ONE/BAR.ZIP", "x");
  dir.write("TWO/FILES.BBS",
            "linux-2.0.tar.gz      The Linux kernel sources\r\nREADME.TXT            Read me first\r\n");
  dir.write("TWO/linux-2.0.tar.gz", "x");
  dir.write("TWO/README.TXT", "x");

  auto advised = fsys({"check"});
  ASSERT_EQ(advised.exitCode, 3) << advised.out;
  const std::string intro = "  area 2 Two: add the line ";
  std::size_t at = advised.out.find(intro);
  ASSERT_NE(at, std::string::npos) << advised.out;
  // Starts just behind the intro, so the first line read holds the PARAMS line followed by the
  // rest of the sentence.
  std::istringstream rest(advised.out.substr(at + intro.size()));
  std::string paramsLine;
  std::string file;
  {
    std::string first;
    std::getline(rest, first);
    std::istringstream words(first);
    std::string keyword;
    // The first two words are the advice proper; the words after them on that line are prose and
    // stay unread.
    words >> keyword >> file;
    ASSERT_EQ(keyword, "PARAMS") << first;
    paramsLine = keyword + " " + file;
  }
  // Collects the indented lines that follow directly and stops at the first other line, so advice
  // for a further area would not get in.
  std::string lines, line;
  while (std::getline(rest, line) && line.rfind("    ", 0) == 0) lines += line.substr(4) + "\n";
  // Without this an empty parameter file could be written, and the failure would show up much
  // later.
  ASSERT_NE(lines.find("FILENAMELEN"), std::string::npos) << advised.out;
  dir.write("File_Areas", one + two + paramsLine + "\nAREAEND\n");
  dir.write(file, lines);

  // Nothing has been imported yet, so no name counts as registered again and exit code 0 speaks
  // for the columns alone.
  auto clean = fsys({"check"});
  EXPECT_EQ(clean.exitCode, 0) << clean.out;
  EXPECT_EQ(clean.out.find("different layouts"), std::string::npos) << clean.out;
  import();
  auto listed = fsys({"export", "--format", "json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  std::vector<std::string> names;
  // Kept in a variable because the loop below runs over a part of it, and a temporary document
  // could be gone before the first turn.
  const json exported = json::parse(listed.out);
  for (const json& f : exported["files"])
    names.push_back(f["name"].get<std::string>() + "|" + f["description"].get<std::string>());
  // Comparing whole vectors also fixes the order: areas as File_Areas has them, and within an area
  // the order of its listing.
  EXPECT_EQ(names, (std::vector<std::string>{"FOO.ZIP|A foo archive", "BAR.ZIP|Bars of all kinds",
                                             "linux-2.0.tar.gz|The Linux kernel sources",
                                             "README.TXT|Read me first"}));
}

}  // namespace
}  // namespace tarvick::testing
