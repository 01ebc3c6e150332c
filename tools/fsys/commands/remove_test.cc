// fsys remove over a table of cases on a board of two areas: which records,
// listing entries and files go, what stays, and the exit code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "file_replacer.h"
#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"
#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

// The binary mode keeps the CR LF line ends as they are. A file that cannot be opened gives an
// empty string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records left, as "area:name".
std::vector<std::string> recordsOf(const tarvick::testing::TempDir& dir) {
  // Area and name are dereferenced unchecked, so each record must have both, as those written by
  // SetUp do.
  return testing::recordLines(dir, [](const fsys::FileRecord& f) { return std::to_string(*f.area) + ":" + *f.name; });
}

// The columns count from 1 and must fit the tarvick.prm of SetUp. In the PKZ204G.EXE line the name
// starts at 1, "[ 42]" fills 14 to 18 and the description starts at 20; the bar of the
// continuation line stands at 14.
const std::string kUtil =
    "; Utilities\r\n"
    "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
    "             |     extracts ZIP archives.\r\n"
    "SAME.ZIP     [  1] In both areas.\r\n"
    "DISKED.ZIP   [  3] Sector-level disk editor.\r\n";
const std::string kGames =
    "SAME.ZIP     [  5] In both areas, the games' copy.\r\n"
    "CHESS.ZIP    [  9] Chess.\r\n";

// In the order SetUp writes the records, since the tests compare whole lists. Each string is also
// the content of its file, so a file read back shows whether it is still the right one, even for
// SAME.ZIP, which both areas have.
const std::vector<std::string> kAll = {"1:PKZ204G.EXE", "1:SAME.ZIP", "1:DISKED.ZIP", "1:UNLISTED.ZIP",
                                       "2:SAME.ZIP", "2:CHESS.ZIP"};

// A case states only what differs from an untouched board: members left out at its end take the
// defaults below.
struct RemoveCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // Strings spelled as in kAll; one that is not there would match nothing and leave the record
  // expected to stay.
  std::vector<std::string> gone;   // records, and their files unless kept
  std::string util = kUtil;        // the listings afterwards
  std::string games = kGames;
  bool filesKept = false;
  // The default is found at the start of whatever stderr holds, so a case without a message checks
  // nothing here.
  const char* said = "";  // on stderr
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of the
// bytes of the struct.
void PrintTo(const RemoveCase& c, std::ostream* os) { *os << c.name; }

// Serves the table and the single tests alike. Those written with TEST_F have no parameter and
// must not call GetParam.
class Remove : public ::testing::TestWithParam<RemoveCase> {
 protected:
  void SetUp() override {
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH UTIL\nAREAEND\n"
              "AREABEGIN\nNAME Games\nDLPATH GAMES\nAREAEND\n");
    // Positions count from 1 and agree with kUtil and kGames; changing one side alone makes the
    // listings unfit for editing, which has a test of its own below.
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\n"
                             "FDESCSTART 20\nFDESCCONT 14\n");
    // After name and area come size, downloads, date word, time word and description. The
    // downloads agree with the counters of the listings, 42 with "[ 42]", and UNLISTED.ZIP has a
    // record and a file but no entry.
    testing::writeFilebase(dir, {"UTIL", "GAMES"},
                           {{"PKZ204G.EXE", 1, 10, 42, 63581, 0,
                             "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives."},
                            {"SAME.ZIP", 1, 11, 1, 63581, 0, "In both areas."},
                            {"DISKED.ZIP", 1, 12, 3, 63581, 0, "Sector-level disk editor."},
                            {"UNLISTED.ZIP", 1, 13, 0, 63581, 0, "On disk, in no listing."},
                            {"SAME.ZIP", 2, 14, 5, 63581, 0, "In both areas, the games' copy."},
                            {"CHESS.ZIP", 2, 15, 9, 63581, 0, "Chess."}});
    dir.write("UTIL/FILES.BBS", kUtil);
    dir.write("GAMES/FILES.BBS", kGames);
    // substr(2) drops the area digit and the colon: "2:CHESS.ZIP" becomes GAMES/CHESS.ZIP, holding
    // the text "2:CHESS.ZIP".
    for (const std::string& f : kAll) dir.write(folder(f) + "/" + f.substr(2), f);
  }
  // Looks at the first character alone, so it serves one-digit areas, and whatever is not area 1
  // counts as GAMES.
  static std::string folder(const std::string& record) { return record[0] == '1' ? "UTIL" : "GAMES"; }
  tarvick::testing::TempDir dir;
};

TEST_P(Remove, TakesOffTheRecordItsEntryAndItsFile) {
  const RemoveCase& c = GetParam();
  std::vector<std::string> args = {"-d", dir.str(), "remove"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  auto run = runTool(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  std::vector<std::string> left;
  // Walking kAll keeps its order, which the comparison with the records needs.
  for (const std::string& f : kAll)
    if (std::find(c.gone.begin(), c.gone.end(), f) == c.gone.end()) left.push_back(f);
  EXPECT_EQ(recordsOf(dir), left);
  for (const std::string& f : kAll) {
    const bool gone = std::find(c.gone.begin(), c.gone.end(), f) != c.gone.end();
    // The condition groups as (gone && !filesKept). A removed file is expected to read as empty;
    // one kept by --keep-file still holds its own text although its record is gone.
    EXPECT_EQ(dir.read(folder(f) + "/" + f.substr(2)), gone && !c.filesKept ? "" : f) << f;
  }
  EXPECT_EQ(dir.read("UTIL/FILES.BBS"), c.util);
  EXPECT_EQ(dir.read("GAMES/FILES.BBS"), c.games);
}

// Exit code 3 goes with a refused name, and a refusal does not stop the others: NOSUCH.ZIP is
// refused while CHESS.ZIP still goes. The dry run expects exit code 0 with nothing gone. When the
// wildcard takes both games, their listing is expected to be empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, Remove,
    ::testing::Values(
        RemoveCase{"an_entry_with_continuation_lines",
                   {"PKZ204G.EXE"},
                   0,
                   {"1:PKZ204G.EXE"},
                   "; Utilities\r\nSAME.ZIP     [  1] In both areas.\r\nDISKED.ZIP   [  3] Sector-level disk editor.\r\n"},
        RemoveCase{"keep_file",
                   {"--keep-file", "DISKED.ZIP"},
                   0,
                   {"1:DISKED.ZIP"},
                   "; Utilities\r\n"
                   "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
                   "             |     extracts ZIP archives.\r\n"
                   "SAME.ZIP     [  1] In both areas.\r\n",
                   kGames,
                   true},
        RemoveCase{"dry_run", {"--dry-run", "PKZ204G.EXE", "CHESS.ZIP"}, 0, {}},
        RemoveCase{"a_name_in_two_areas", {"SAME.ZIP"}, 3, {}, kUtil, kGames, false, "is in 2 areas"},
        RemoveCase{"a_name_in_two_areas_with_area",
                   {"SAME.ZIP", "--area", "games"},
                   0,
                   {"2:SAME.ZIP"},
                   kUtil,
                   "CHESS.ZIP    [  9] Chess.\r\n"},
        RemoveCase{"another_case", {"disked.zip"}, 3, {}, kUtil, kGames, false, "no file named disked.zip"},
        RemoveCase{"another_case_with_i",
                   {"-i", "chess.zip"},
                   0,
                   {"2:CHESS.ZIP"},
                   kUtil,
                   "SAME.ZIP     [  5] In both areas, the games' copy.\r\n"},
        RemoveCase{"a_wildcard_without_all", {"--area", "2", "*.ZIP"}, 3, {}, kUtil, kGames, false, "only with --all"},
        RemoveCase{"a_wildcard_with_all",
                   {"--all", "--area", "2", "*.ZIP"},
                   0,
                   {"2:SAME.ZIP", "2:CHESS.ZIP"},
                   kUtil,
                   ""},
        RemoveCase{"a_file_no_listing_names", {"UNLISTED.ZIP"}, 0, {"1:UNLISTED.ZIP"}},
        RemoveCase{"one_refused_the_other_removed",
                   {"NOSUCH.ZIP", "CHESS.ZIP"},
                   3,
                   {"2:CHESS.ZIP"},
                   kUtil,
                   "SAME.ZIP     [  5] In both areas, the games' copy.\r\n",
                   false,
                   "no file named NOSUCH.ZIP"}),
    tarvick::testing::CaseNamer());

// A listing whose columns do not fit the parameter file would have the
// wrong lines taken for the entry: the name is refused and nothing changes.
TEST_F(Remove, AListingTheColumnsDoNotFitIsLeftAndTheNameRefused) {
  // The counters start at column 18, where the parameter file says 14.
  const std::string shifted =
      "PKZ204G.EXE      [ 42] PKZIP-compatible archiver.\r\n"
      "SAME.ZIP         [  1] In both areas.\r\n"
      "DISKED.ZIP       [  3] Sector-level disk editor.\r\n";
  dir.write("UTIL/FILES.BBS", shifted);
  auto run = runTool({"-d", dir.str(), "remove", "DISKED.ZIP"});
  EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
  EXPECT_NE(run.err.find("do not fit"), std::string::npos) << run.err;
  // Record, listing and file are checked apart, so a refusal that came after one of them had been
  // changed would show.
  EXPECT_EQ(recordsOf(dir), kAll);
  EXPECT_EQ(dir.read("UTIL/FILES.BBS"), shifted);
  EXPECT_EQ(dir.read("UTIL/DISKED.ZIP"), "1:DISKED.ZIP");
}

// The dry run shows the listing's change as a diff and its total, and
// writes nothing at all.
TEST_F(Remove, TheDryRunPrintsTheDiffOfTheListing) {
  auto run = runTool({"-d", dir.str(), "remove", "-n", "PKZ204G.EXE"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("would remove  1 Utilities  PKZ204G.EXE  record 1, "), std::string::npos) << run.out;
  // The hunk covers all five lines of the listing; the entry takes two, its text and its
  // continuation, which leaves three.
  EXPECT_NE(run.out.find("@@ -1,5 +1,3 @@\n ; Utilities\r\n"
                         "-PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
                         "-             |     extracts ZIP archives.\r\n"),
            std::string::npos)
      << run.out;
  // The total counts entries, not lines: the two lines taken out are 1 listing entry.
  EXPECT_NE(run.out.find("fsys remove --dry-run: would remove 1 record, 1 listing entry, 1 file; nothing was changed\n"),
            std::string::npos)
      << run.out;
  // The full list of names also shows that no temporary file is left beside the listing.
  EXPECT_EQ(dir.names("UTIL"), (std::vector<std::string>{"DISKED.ZIP", "FILES.BBS", "PKZ204G.EXE", "SAME.ZIP",
                                                         "UNLISTED.ZIP"}));
}

// The board adds an upload's line while fsys edits the listing: the
// change is seen before the new listing replaces the old, the listing is
// read and edited again, and the upload's line stays beside the edit.
TEST_F(Remove, AListingChangedWhileItIsEditedKeepsTheOtherProgramsLine) {
  // Two commands that edit a listing, each given the same interference. SAME.ZIP needs its --area
  // because both areas have the name.
  struct Case {
    std::vector<std::string> args;
    std::string util;
  } cases[] = {
      {{"remove", "DISKED.ZIP"},
       "; Utilities\r\n"
       "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
       "             |     extracts ZIP archives.\r\n"
       "SAME.ZIP     [  1] In both areas.\r\n"
       "UPLOAD.ZIP   [  0] Uploaded meanwhile.\r\n"},
      {{"describe", "--area", "1", "SAME.ZIP", "Now", "described", "anew."},
       "; Utilities\r\n"
       "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
       "             |     extracts ZIP archives.\r\n"
       "SAME.ZIP     [  1] Now described anew.\r\n"
       "DISKED.ZIP   [  3] Sector-level disk editor.\r\n"
       "UPLOAD.ZIP   [  0] Uploaded meanwhile.\r\n"},
  };
  for (const Case& c : cases) {
    // Only the listing is put back between the cases. The record of DISKED.ZIP stays removed, so
    // the second case must work on another file.
    dir.write("UTIL/FILES.BBS", kUtil);
    int calls = 0;
    // The hook interferes on its first call only; if it wrote each time, each new try would meet
    // another change. It holds references to locals of this loop.
    FileReplacer::setBeforeRename([&](const std::string& path) {
      if (calls++ == 0) dir.write("UTIL/FILES.BBS", readFile(path) + "UPLOAD.ZIP   [  0] Uploaded meanwhile.\r\n");
    });
    std::vector<std::string> args = {"-d", dir.str()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = runTool(args);
    // Taken out before calls goes out of scope, and so that no later test runs with it.
    FileReplacer::setBeforeRename(nullptr);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // One call for the try that is given up, one for the try that goes through.
    EXPECT_EQ(calls, 2) << "the listing was not edited again";
    EXPECT_EQ(dir.read("UTIL/FILES.BBS"), c.util) << c.args.front();
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
