/*
 * Runs fsys add on small boards laid out in temporary directories and checks the exit code, the
 * report and the records left behind. The fixture writes a board before each of its tests; add()
 * runs the tool there, and records() opens the filebase anew, so the checks see what was stored
 * and not just what was reported. Reports are mostly compared after withoutDates or withoutSizes
 * has replaced what varies. Two parameterized suites derive from the fixture, for the order of
 * description sources and for refusals. AddedRecord and AddedDescription go below the command and
 * compare what it stores with the import's results.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <regex>

#include "archives/add_description.h"
#include "board/listing_fields.h"
#include "board/reflow.h"
#include "fsys/filebase_reader.h"
#include "fsys/register_file.h"
#include "fsys/upkeep.h"
#include "fsys_tool_test_support.h"
#include "listing/listing_files_bbs.h"
#include "support/archive_maker.h"
#include "sums/content_sums.h"

namespace tarvick::fsys_tool {
namespace {

using tarvick::testing::makeArchive;
using testing::runTool;

// Dates come from the files' birth times, which a test cannot choose.
std::string withoutDates(const std::string& text) {
  // Replaces each run of four, two and two digits joined by hyphens, wherever it stands in the
  // text, so an expected text must say DATE there too.
  return std::regex_replace(text, std::regex(R"(\d{4}-\d{2}-\d{2})"), "DATE");
}

// The DIZ goes in byte for byte, line ends and code page bytes included. The size of the archive
// that comes out is not fixed here, which is why the expected reports say SIZE for it.
std::string zipWithDiz(const std::string& diz) {
  return makeArchive({"zip", "", "", ""}, {{"PROGRAM.EXE", "MZ"}, {"FILE_ID.DIZ", diz}});
}

// A board of two areas. UTIL's filebase knows OLD.ZIP (on disk as old.zip,
// another case); on disk beside it: an archive with a DIZ, one without,
// files described only in DESCRIPT.ION (one of them named with blanks),
// and what add leaves alone: the listing, its backups, DESCRIPT.ION, a
// dot-file and a subdirectory. GAMES has one new archive and no
// DESCRIPT.ION.
class AddCommandTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so a test may overwrite or remove these
  // files without touching another test's board.
  void SetUp() override {
    // The record's fields are name, area, size, downloads, date word, time word and description:
    // area 1, 3 bytes, 7 downloads. The size agrees with the three bytes written to old.zip below.
    testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\GAMES"},
                           {{"OLD.ZIP", 1, 3, 7, 63581, 0, "An old file"}});
    // Areas are numbered by their place in this file, from 1, while the filebase's paths count
    // from 0: Games is area 2 with path index 1.
    dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
                            "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nAREAEND\n");
    // FILENAMELEN 16 is the limit the tests of long names run into; the longest name on this
    // board, my notes.txt, has 12 characters.
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 16\nDLCOUNTERSTART 18\nDLCOUNTERLEN 5\nFDESCSTART 24\n");
    dir.write("FILES/UTIL/old.zip", "old");
    dir.write("FILES/UTIL/FILES.BBS", "OLD.ZIP          [  7] An old file\n");
    dir.write("FILES/UTIL/FILES.BBS.bak", "an older listing\n");
    dir.write("FILES/UTIL/.hidden", "x");
    dir.directory("FILES/UTIL/SUBDIR");
    // The blank after each \xDB is part of the text and also ends the hex escape. DB alone is no
    // valid UTF-8, so the description has to travel as code page bytes.
    dir.write("FILES/UTIL/TOOL.ZIP", zipWithDiz("\xDB TOOL 1.0 \xDB\r\nDoes things.\r\n"));
    // An archive that can be read but has no FILE_ID.DIZ, so its text has to come from
    // DESCRIPT.ION or not at all.
    dir.write("FILES/UTIL/PLAIN.ZIP", makeArchive({"zip", "", "", ""}, {{"README", "no diz"}}));
    // This file and the next hold 10 bytes each. Two digits are too few for withoutSizes to
    // replace, so their sizes are checked exactly.
    dir.write("FILES/UTIL/NOTES.TXT", "some notes");
    dir.write("FILES/UTIL/my notes.txt", "more notes");
    // The entries cover a tab and a blank as separator, a quoted name with blanks, and names in
    // another case than the file's. The one for tool.zip competes with a DIZ, and the one for
    // old.zip must not reach the registered record.
    dir.write("FILES/UTIL/Descript.Ion",
              "NOTES.TXT\tThe sysop's notes\r\n\"my notes.txt\" Notes with blanks in the name\r\n"
              "PLAIN.ZIP A plain archive\r\ntool.zip Not this one: the DIZ comes first\r\n"
              "old.zip Not this one either\r\n");
    dir.write("FILES/GAMES/GAME.ZIP", zipWithDiz("A game\r\n"));
  }

  // The arguments given follow the word add; the directory and the command are put in front of
  // them.
  testing::Run add(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"-d", dir.str(), "add"});
    return runTool(args);
  }

  // Opens a new reader on each call, so a call after a run shows what that run stored. The key is
  // the name exactly as stored: OLD.ZIP and old.zip would be two entries, but one name in two
  // areas would leave only the record read last.
  std::map<std::string, fsys::FileRecord> records() {
    std::unique_ptr<fsys::FilebaseReader> reader;
    std::string message;
    EXPECT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
    std::map<std::string, fsys::FileRecord> all;
    // EXPECT_EQ goes on after a failure, so the reader may still be null here; the caller then
    // gets an empty map.
    if (reader)
      reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
        all[*f.name] = f;
        return true;
      });
    return all;
  }

  tarvick::testing::TempDir dir;
};

// In the order the import's search takes names: without regard to case.
const char* const kPlan =
    "1 Utilities  my notes.txt  DATE  10 bytes: description from DESCRIPT.ION\n"
    "1 Utilities  NOTES.TXT  DATE  10 bytes: description from DESCRIPT.ION\n"
    "1 Utilities  PLAIN.ZIP  DATE  SIZE bytes: description from DESCRIPT.ION\n"
    "1 Utilities  TOOL.ZIP  DATE  SIZE bytes: description from FILE_ID.DIZ\n"
    "2 Games  GAME.ZIP  DATE  SIZE bytes: description from FILE_ID.DIZ\n";

// Takes out the dates first, then sizes of three digits or more that follow two blanks. "  10
// bytes" stays as it is, "  148 bytes" becomes "  SIZE bytes".
std::string withoutSizes(const std::string& text) {
  return std::regex_replace(withoutDates(text), std::regex(R"(  \d{3,} bytes)"), "  SIZE bytes");
}

// The files added get their sums, read as fsys sum reads them, and a file
// whose content the board holds already is named with the record that
// holds it, in the dry run too.
TEST_F(AddCommandTest, TheAddedFilesGetTheirSumsAndAContentOnTheBoardIsNamed) {
  // Gives OLD.ZIP, so far the only record, its sums before add runs; the loop below expects sums
  // on every record, not just on the added ones.
  ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, kDone);
  // The same three bytes as old.zip under another name and in another area, so nothing but the
  // content ties the two together.
  dir.write("FILES/GAMES/OLDCOPY.BIN", "old");
  const std::string named = "(Unrecognized archive format); no DESCRIPT.ION; its content is on the board "
                            "already as 1 Utilities  OLD.ZIP (record 1)\n";
  // The dry run is held to Games, yet it has to name a record of Utilities: the search for the
  // same content is not limited to the area asked for.
  testing::Run dry = add({"--dry-run", "Games"});
  EXPECT_NE(withoutDates(dry.out).find(named), std::string::npos) << dry.out;
  testing::Run run = add();
  EXPECT_EQ(run.exitCode, kDone) << run.err;
  EXPECT_NE(withoutDates(run.out).find(named), std::string::npos) << run.out;
  // The first and the last place of the phrase are the same, so it occurs once; the check above
  // has shown that it occurs at all.
  EXPECT_EQ(run.out.find("its content"), run.out.rfind("its content")) << "no other file is named: " << run.out;

  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  ASSERT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
  std::size_t summed = 0;
  ASSERT_TRUE(reader->forEachFileWithSums(std::nullopt, [&](const fsys::FileRecord& f,
                                                            const std::optional<fsys::FileSums>& sums) {
    EXPECT_TRUE(sums) << *f.name;
    // A record without sums has already failed the test; going on to the next one avoids reading
    // an empty optional and still reports the others.
    if (!sums) return true;
    ++summed;
    // The record says OLD.ZIP but the file on disk is old.zip, and a file system that minds case
    // finds it only under its own spelling.
    const std::string onDisk = *f.name == "OLD.ZIP" ? "old.zip" : *f.name;
    const std::string path = dir.at((f.area == 1 ? "FILES/UTIL/" : "FILES/GAMES/") + onDisk);
    // The path begins with the temporary directory, while read takes a name relative to it; the 1
    // takes off the slash between them.
    fsys::FileSums expected = sumBytes(dir.read(path.substr(dir.str().size() + 1)));
    EXPECT_EQ(sums->sha256, expected.sha256) << *f.name;
    EXPECT_EQ(sums->crc32, expected.crc32) << *f.name;
    EXPECT_EQ(sums->size, expected.size) << *f.name;
    return true;
  }));
  // OLD.ZIP, the five files of kPlan and OLDCOPY.BIN make seven.
  EXPECT_EQ(summed, 7u);
  // "fsys sum: " has 10 characters, so the phrase must be found at position 10: the summary opens
  // the output with no row before it, and there was nothing left to sum.
  EXPECT_EQ(runTool({"-d", dir.str(), "sum"}).out.find("summed 0 files"), 0u + std::string("fsys sum: ").size())
      << "what add stored is current";
}

TEST_F(AddCommandTest, ADryRunSaysWhatTheRunThenDoes) {
  const auto before = records();
  testing::Run dry = add({"--dry-run"});
  EXPECT_EQ(dry.exitCode, kDone) << dry.err;
  EXPECT_EQ(dry.err, "");
  // The whole output is compared, so a line for the listing, its backup, the dot-file or the
  // subdirectory would fail the test as surely as a wrong one.
  EXPECT_EQ(withoutSizes(dry.out),
            std::string(kPlan) + "fsys add --dry-run: would add 5 files (2 described from FILE_ID.DIZ, 3 from "
                                 "DESCRIPT.ION, 0 without a description); 1 file already in the filebase; nothing "
                                 "was changed\n");
  EXPECT_EQ(records().size(), before.size()) << "the dry run changed the filebase";

  // The same kPlan is expected as from the dry run; only the summary line differs.
  testing::Run run = add();
  EXPECT_EQ(run.exitCode, kDone) << run.err;
  EXPECT_EQ(withoutSizes(run.out),
            std::string(kPlan) + "fsys add: added 5 files (2 described from FILE_ID.DIZ, 3 from DESCRIPT.ION, 0 "
                                 "without a description); 1 file already in the filebase\n");
  // Not const, because operator[] is used below. For a name that is missing it makes an empty
  // record, so the comparison fails with a message instead of the test stopping.
  auto after = records();
  // OLD.ZIP and the five added.
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(after["TOOL.ZIP"].description, std::optional<std::string>("\xDB TOOL 1.0 \xDB Does things."))
      << "the DIZ's lines reflowed as the import reflows a listing's text";
  EXPECT_EQ(after["my notes.txt"].description, std::optional<std::string>("Notes with blanks in the name"));
  EXPECT_EQ(after["NOTES.TXT"].description, std::optional<std::string>("The sysop's notes"));
  EXPECT_EQ(after["PLAIN.ZIP"].description, std::optional<std::string>("A plain archive"));
  // Area numbers count from 1 and path indexes from 0, so area 2 goes with index 1, the second
  // path given to writeFilebase.
  EXPECT_EQ(after["GAME.ZIP"].area, 2);
  EXPECT_EQ(after["GAME.ZIP"].pathIndex, 1);
  for (const char* name : {"TOOL.ZIP", "GAME.ZIP", "my notes.txt"}) {
    EXPECT_EQ(after[name].downloads, 0) << name;
    EXPECT_EQ(after[name].uploader, std::optional<std::string>(kUploader)) << name;
  }
  EXPECT_EQ(after["OLD.ZIP"].downloads, 7) << "the registered file stays as it was";
  // Asks with count, which adds nothing to the map, where operator[] would create the very key
  // looked for.
  EXPECT_FALSE(after.count("old.zip")) << "registered in another case: not added again";

  // With all six files registered, a second run finds nothing to do. That is still exit code
  // kDone, and the summary leaves out the counts by source.
  testing::Run again = add();
  EXPECT_EQ(again.exitCode, kDone) << again.err;
  EXPECT_EQ(again.out, "fsys add: added 0 files; 6 files already in the filebase\n");
  EXPECT_EQ(records().size(), 6u);
}

// One value of --descriptions and the texts it must lead to. TOOL.ZIP has a text in both sources
// and so shows their order; PLAIN.ZIP has one only in DESCRIPT.ION and so shows what happens when
// the DIZ is missing.
struct SourcesCase {
  const char* name;
  std::string option;
  // TOOL.ZIP's and PLAIN.ZIP's descriptions afterwards: empty, as the
  // import stores a listed file without one, when no source has a text.
  const char* tool;
  const char* plain;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SourcesCase; without it a failure would show the struct as raw bytes.
void PrintTo(const SourcesCase& each, std::ostream* out) { *out << each.name; }

// Deriving from the fixture gives each case a board of its own, so no case sees files that another
// one has added.
class AddSources : public AddCommandTest, public ::testing::WithParamInterface<SourcesCase> {};

TEST_P(AddSources, TheFirstSourceWithATextWins) {
  // The area is given by number here and by name in other tests; add takes both.
  testing::Run run = add({"--descriptions", GetParam().option, "1"});
  ASSERT_EQ(run.exitCode, kDone) << run.err;
  auto after = records();
  // An absent description reads as "(none)", so it cannot pass for the empty one that the cases
  // without a text expect.
  auto description = [&](const char* name) { return after[name].description.value_or("(none)"); };
  EXPECT_EQ(description("TOOL.ZIP"), GetParam().tool) << run.out;
  EXPECT_EQ(description("PLAIN.ZIP"), GetParam().plain) << run.out;
  EXPECT_FALSE(after.count("GAME.ZIP")) << "only the area named";
}

// The name of each case becomes part of the test's name, where GoogleTest allows only letters,
// digits and underscores; hence DescriptIonFirst and not the option's own spelling.
INSTANTIATE_TEST_SUITE_P(
    Orders, AddSources,
    ::testing::Values(SourcesCase{"DizAlone", "diz", "\xDB TOOL 1.0 \xDB Does things.", ""},
                      SourcesCase{"DescriptIonAlone", "descript-ion", "Not this one: the DIZ comes first",
                                  "A plain archive"},
                      SourcesCase{"DescriptIonFirst", "descript-ion,diz", "Not this one: the DIZ comes first",
                                  "A plain archive"},
                      SourcesCase{"None", "none", "", ""}),
    [](const ::testing::TestParamInfo<SourcesCase>& each) { return std::string(each.param.name); });

// With the DIZ as the only source, both files lose the text DESCRIPT.ION has for them, each for
// another reason: one is an archive without a DIZ, the other no archive.
TEST_F(AddCommandTest, TheReportSaysWhyAFileHasNoDescription) {
  testing::Run run = add({"--descriptions", "diz", "Utilities"});
  ASSERT_EQ(run.exitCode, kDone) << run.err;
  EXPECT_NE(withoutSizes(run.out).find("1 Utilities  PLAIN.ZIP  DATE  SIZE bytes: no description: no FILE_ID.DIZ\n"),
            std::string::npos)
      << run.out;
  // The expected text stops before the end of the line, so the report may say more about why the
  // file is no archive.
  EXPECT_NE(withoutSizes(run.out).find("1 Utilities  NOTES.TXT  DATE  10 bytes: no description: not an archive"),
            std::string::npos)
      << run.out;
}

// An area with a parameter file of its own (PARAMS, its path taken from
// the filebase's directory as tarvick takes it) is judged by its own name
// column, the other areas by the board's.
TEST_F(AddCommandTest, AnAreasOwnNameColumnDecidesWhatFits) {
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
                          "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nPARAMS CD\\games.prm\nAREAEND\n");
  // Games gets 24 characters for a name where the board's own file gives 16.
  dir.write("CD/games.prm", "FILENAMELEN 24\nFDESCSTART 26\n");
  // This name has 20 characters and the next one 21. Both are over 16 and under 24, so only the
  // column of its own area can let this one in.
  dir.write("FILES/GAMES/A_VERY_LONG_NAME.ZIP", "long");
  dir.write("FILES/UTIL/ANOTHER_LONG_NAME.ZIP", "long");
  testing::Run run = add({"--descriptions", "none"});
  // One file left out is enough for kNeedsAttention, although the others were added in the same
  // run.
  EXPECT_EQ(run.exitCode, kNeedsAttention) << run.err;
  EXPECT_NE(run.out.find("1 Utilities  ANOTHER_LONG_NAME.ZIP: not added: its name is longer than the listing's name "
                         "column (FILENAMELEN 16)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("A_VERY_LONG_NAME.ZIP: not added"), std::string::npos) << run.out;
  EXPECT_TRUE(records().count("A_VERY_LONG_NAME.ZIP"));

  // A parameter file that is named but cannot be opened fails the command; it does not fall back
  // to the board's 16 characters.
  std::filesystem::remove(dir.path() / "CD/games.prm");
  testing::Run missing = add({"--descriptions", "none", "2"});
  EXPECT_EQ(missing.exitCode, kFailed);
  EXPECT_NE(missing.err.find("cannot open the parameter file " + dir.str() + "/CD/games.prm of area 2 Games "),
            std::string::npos)
      << missing.err;
}

TEST_F(AddCommandTest, FilesThatCannotBeAddedAreSaidWithExitCode3) {
  // 20 characters against the 16 of FILENAMELEN.
  dir.write("FILES/GAMES/A_VERY_LONG_NAME.ZIP", "long");
  dir.write("FILES/GAMES/WILD*.ZIP", "wild");
  // Stands beside GAME.ZIP only on a file system that minds case; elsewhere it would overwrite
  // that file.
  dir.write("FILES/GAMES/game.zip", "the same name but for case");
  testing::Run run = add({"--descriptions", "none", "2"});
  EXPECT_EQ(run.exitCode, kNeedsAttention) << run.err;
  // The rows follow the names without regard to case, and of the two that differ only in case
  // GAME.ZIP comes first and is the one added. The three refused files are counted apart from the
  // one added.
  EXPECT_EQ(withoutSizes(run.out),
            "2 Games  A_VERY_LONG_NAME.ZIP: not added: its name is longer than the listing's name column "
            "(FILENAMELEN 16)\n"
            "2 Games  GAME.ZIP  DATE  SIZE bytes: no description (none asked for)\n"
            "2 Games  game.zip: not added: another file of the same name but for case comes first, and a listing "
            "line would find that one\n"
            "2 Games  WILD*.ZIP: not added: its name holds * or ?, which the import reads as a wildcard\n"
            "fsys add: added 1 file (0 described from FILE_ID.DIZ, 0 from DESCRIPT.ION, 1 without a description); "
            "3 files could not be added; 0 files already in the filebase\n");
  auto after = records();
  EXPECT_TRUE(after.count("GAME.ZIP"));
  EXPECT_FALSE(after.count("game.zip"));
  EXPECT_FALSE(after.count("WILD*.ZIP"));
}

// FDATESOURCE MODIFIED dates an added file by its last write, as it dates
// an imported one.
TEST_F(AddCommandTest, DatesFollowTheParameterFile) {
  // Replaces the fixture's file; the name column stays at 16, and FDATESOURCE is what this test is
  // about.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 16\nFDESCSTART 24\nFDATESOURCE MODIFIED\n");
  const std::string path = (dir.path() / "FILES/GAMES/GAME.ZIP").string();
  struct tm written {};
  // tm_year counts from 1900 and tm_mon from 0, so 101 and 1 mean February 2001.
  written.tm_year = 2001 - 1900;
  written.tm_mon = 1;
  written.tm_mday = 3;
  written.tm_hour = 12;
  // A negative value lets mktime work out whether daylight saving applied, so the hour stays 12 in
  // any time zone.
  written.tm_isdst = -1;
  // utimensat takes the time of last access first and that of last write second; both are set to
  // the same moment.
  const struct timespec times[2] = {{std::mktime(&written), 0}, {std::mktime(&written), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  testing::Run run = add({"Games"});
  ASSERT_EQ(run.exitCode, kDone) << run.err;
  EXPECT_NE(run.out.find("2 Games  GAME.ZIP  2001-02-03  "), std::string::npos) << run.out;
  // The year since 1900 stands from bit 9, the month from bit 5 and the day below: 101 << 9 is
  // 51712, 2 << 5 is 64, and with day 3 the word is 51779.
  EXPECT_EQ(records()["GAME.ZIP"].dateWord, (2001 - 1900) << 9 | 2 << 5 | 3);
  // The hour stands from bit 11, so noon is 24576, with minutes and seconds zero.
  EXPECT_EQ(records()["GAME.ZIP"].timeWord, 12 << 11);
}

// A call that must be refused, with its exit code and a part of what stderr says.
struct UsageCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* message;
};

void PrintTo(const UsageCase& each, std::ostream* out) { *out << each.name; }

// Takes the fixture's complete board, so a refusal comes from the arguments and not from something
// the board lacks.
class AddRefusals : public AddCommandTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(AddRefusals, ChangeNothing) {
  const auto before = records();
  testing::Run run = add(GetParam().args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(records().size(), before.size());
}

// The first three are wrong whatever the board holds and end as kBadUsage. The last three are well
// formed but do not fit this board, which has two areas and no file Missing_Areas, and end as
// kFailed.
INSTANTIATE_TEST_SUITE_P(
    Usage, AddRefusals,
    ::testing::Values(UsageCase{"UnknownSource", {"--descriptions", "diz,nfo"}, kBadUsage, "unknown description source 'nfo'"},
                      UsageCase{"SourceTwice", {"--descriptions", "diz,diz"}, kBadUsage, "named twice"},
                      UsageCase{"NoneWithAnother", {"--descriptions", "none,diz"}, kBadUsage, "it goes alone"},
                      UsageCase{"UnknownAreaName", {"Nowhere"}, kFailed, "no area named Nowhere"},
                      UsageCase{"AreaBeyondTheAreaFile", {"3"}, kFailed, "no area 3 in"},
                      UsageCase{"NoAreaFile", {"--areas", "Missing_Areas"}, kFailed, "fsys add takes the areas"}),
    [](const ::testing::TestParamInfo<UsageCase>& each) { return std::string(each.param.name); });

// Goes without the fixture, which would write a filebase. The area file, the parameter file and a
// new file are there, so the filebase is all that is missing.
TEST(AddWithoutFilebase, IsRefusedAndCreatesNone) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME A\nDLPATH A\nAREAEND\n");
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\n");
  dir.write("A/NEW.ZIP", "new");
  testing::Run run = runTool({"-d", dir.str(), "add"});
  EXPECT_EQ(run.exitCode, kFailed);
  EXPECT_NE(run.err.find("no filebase in"), std::string::npos) << run.err;
  // Opening a database can create its file; a refused add must not leave an empty one behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db"));
}

// The record add stores is the record the import's fifteen calls store:
// every field and the index entry, written both ways into two filebases.
TEST(AddedRecord, IsWhatTheImportRegisters) {
  // The values all differ from one another, so two fields stored in each other's place would show
  // in the comparison.
  RegisteredFile file;
  file.name = "SAME.ZIP";
  file.area = 2;
  file.pathIndex = 1;
  file.dateWord = 0x5A21;
  file.timeWord = 0x8A5D;
  file.size = 12345;
  file.downloads = 0;
  tarvick::testing::TempDir imported, added;
  testing::writeFilebase(imported, {"A", "B"}, {{file.name, 2, file.size, 0, file.dateWord, file.timeWord, nullptr}});
  // The same two paths but no record, so the path index means the same in both filebases and the
  // first id given is 1.
  testing::writeFilebase(added, {"A", "B"}, {});
  std::unique_ptr<fsys::UpkeepWriter> writer;
  std::string message;
  ASSERT_EQ(fsys::UpkeepWriter::open(added.str(), writer, message), fsys::UpkeepWriter::Status::kOk) << message;
  std::int64_t id = 0;
  ASSERT_TRUE(writer->addFile(registeredRecord(file), id)) << writer->error();
  EXPECT_EQ(id, 1);
  // Nothing is read back until the commit has succeeded; contents() opens the filebase with a
  // reader of its own.
  ASSERT_EQ(writer->commit(message), fsys::UpkeepWriter::Status::kOk) << message;

  // Turns the records and the index entries into lines of text, so one comparison covers every
  // field and a failure prints the rows that differ.
  auto contents = [](const tarvick::testing::TempDir& dir) {
    std::unique_ptr<fsys::FilebaseReader> reader;
    std::string error;
    EXPECT_EQ(fsys::FilebaseReader::open(dir.str(), reader, error), fsys::FilebaseReader::Status::kOk) << error;
    std::vector<std::string> rows;
    if (!reader) return rows;
    reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
      // Uploader and description may be absent and get a mark of their own, so an absent
      // description differs from an empty one. The other fields are read without asking and must
      // be there.
      rows.push_back(*f.name + " " + std::to_string(*f.id) + " " + std::to_string(*f.area) + " " +
                     std::to_string(*f.pathIndex) + " " + f.uploader.value_or("-") + " " +
                     std::to_string(*f.dateWord) + " " + std::to_string(*f.timeWord) + " " +
                     std::to_string(*f.size) + " " + std::to_string(*f.downloads) + " " +
                     std::to_string(*f.downloadable) + " " + std::to_string(*f.listed) + " " +
                     f.description.value_or("(no description)"));
      return true;
    });
    reader->forEachIndexEntry([&](const fsys::IndexRow& r) {
      // An absent number shows as -1.
      rows.push_back("index " + r.name + " " + std::to_string(r.area.value_or(-1)) + " " +
                     std::to_string(r.dateWord.value_or(-1)) + " " + std::to_string(r.timeWord.value_or(-1)) + " " +
                     std::to_string(r.fileId));
      return true;
    });
    return rows;
  };
  std::vector<std::string> expected = contents(imported);
  // One record and one index entry. Without this check two filebases that could not be read would
  // both give no rows and compare equal.
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(contents(added), expected);
}

// A description add stores reads back unchanged through the listing fsys
// writes and the import's reflow of it.
TEST(AddedDescription, IsWhatTheImportStoresFromTheRewrittenListing) {
  // Code page bytes, leading blanks, single line ends and an empty line: what the reflow has to
  // settle once, so that a second pass over its own result changes nothing.
  const std::string diz =
      "\xDB\xDB STARFALL 1.2 \xDB\xDB\n  Catch the falling stars before they reach the ground; three levels,\n"
      "   a high-score table and sound for the PC speaker.\n\n(c) 1994 by the author";
  const std::string stored = importedDescription(diz);
  EXPECT_NE(stored.find('\n'), std::string::npos) << "long enough to be broken into lines";
  // The listing fsys writes, read back as the import reads a line.
  fsys::FileRecord record;
  record.name = "STARFALL.ZIP";
  record.description = stored;
  // Name from column 1 with 12 characters, no download counter, description from column 14.
  // STARFALL.ZIP has exactly 12 characters and fills its column. The settings below must give the
  // same columns, or the line would be cut in the wrong places.
  FilesBbsEntry entry = filesBbsEntry(record, FilesBbsLayout{1, 12, 0, 0, 14});
  ASSERT_TRUE(entry.problems.empty());
  // The next step takes one character off the end, which is right only if that is the line end.
  ASSERT_EQ(entry.lines.back(), '\n');
  Settings settings;
  settings.fileNameStart = 1;
  settings.fileNameLength = 12;
  settings.fileDescriptionStart = 14;
  EXPECT_EQ(reflowDescription(listingDescription(entry.lines.substr(0, entry.lines.size() - 1), settings)), stored);
}

// fsys add FILE --area AREA: that file alone, from its area's directory or
// moved there from elsewhere, with the description given, the archive's,
// or none; what is refused changes nothing.
TEST_F(AddCommandTest, OneNamedUpload) {
  // Lies outside both download directories, so adding it means moving it; its DIZ has to be found
  // all the same.
  dir.write("incoming/UPLOAD.ZIP", zipWithDiz("The upload's own DIZ\r\n"));
  dir.write("incoming/PLAIN.TXT", "plain");
  // The cases run in this order on one board, so each starts from what those before it added:
  // TOOL.ZIP is first refused and must then still be free to add.
  struct Case {
    std::vector<std::string> args;
    // 0 is done, 1 failed, 2 bad usage and 3 a file that needs attention.
    int exitCode;
    const char* added;        // the record added, with its description; null: none
    const char* description;
    const char* said;
  } cases[] = {
      {{"NOTES.TXT", "--area", "Utilities"}, 0, "NOTES.TXT", "The sysop's notes", "added 1 file"},
      {{"TOOL.ZIP", "--area", "1", "--description", "A tool,", "given"}, 2, nullptr, nullptr, ""},
      {{"TOOL.ZIP", "--area", "1", "--description", "A tool, described here."}, 0, "TOOL.ZIP",
       "A tool, described here.", "with the description given"},
      {{"old.zip", "--area", "1"}, 3, nullptr, nullptr, "the filebase has a record of it"},
      {{"NOSUCH.ZIP", "--area", "1"}, 3, nullptr, nullptr, "no such file in its download directory"},
      {{"DIR/incoming/UPLOAD.ZIP", "--area", "Games"}, 0, "UPLOAD.ZIP", "The upload's own DIZ", "moved "},
      {{"DIR/incoming/PLAIN.TXT", "--area", "Games", "--description", "Caf\xc3\xa9 \xe2\x82\xac"}, 1, nullptr,
       nullptr, "has no U+20AC"},
      {{"PLAIN.ZIP", "--description", "x"}, 2, nullptr, nullptr, "go with one FILE and --area AREA"},
  };
  // Starts at 1, for OLD.ZIP, and grows only with a case that names an added record, so a refusal
  // that stored something would show at once.
  std::size_t expected = records().size();
  for (const Case& c : cases) {
    std::vector<std::string> args;
    // DIR/ stands for the temporary directory, whose path is not known when the table is written;
    // the 4 is the length of that mark. A name without it goes in as typed and is looked for in
    // the area's directory.
    for (const std::string& a : c.args) args.push_back(a.rfind("DIR/", 0) == 0 ? dir.at(a.substr(4)) : a);
    auto run = add(args);
    // Adds the run's output to any failure further down in this round of the loop, which tells the
    // cases apart.
    SCOPED_TRACE(run.out + run.err);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE((run.out + run.err).find(c.said), std::string::npos);
    if (c.added) ++expected;
    const auto all = records();
    EXPECT_EQ(all.size(), expected);
    if (c.added) {
      // Ends the test when the record is missing, because at() below would throw.
      ASSERT_TRUE(all.count(c.added));
      EXPECT_EQ(all.at(c.added).description.value_or("(none)"), c.description);
    }
  }
  // Moved in from elsewhere, and the one refused left where it was.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "FILES/GAMES/UPLOAD.ZIP"));
  // Gone from its old place: the upload was moved, not copied.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "incoming/UPLOAD.ZIP"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "incoming/PLAIN.TXT"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "FILES/GAMES/PLAIN.TXT"));
}

}  // namespace
}  // namespace tarvick::fsys_tool
