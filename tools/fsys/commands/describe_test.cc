// fsys describe over a table of cases: the description stored as the import
// stores one, the listing entry rewritten alone, and what is refused.
#include <gtest/gtest.h>

#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"
#include "support/case_name.h"
#include "support/environment_variable.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

// The stored description of each record, as "area:name=text".
std::vector<std::string> descriptionsOf(const tarvick::testing::TempDir& dir) {
  // A record without a description shows as (none), which tells it from an empty one.
  return testing::recordLines(dir, [](const fsys::FileRecord& f) {
    return std::to_string(*f.area) + ":" + *f.name + "=" + f.description.value_or("(none)");
  });
}

// Laid out to the columns SetUp writes into tarvick.prm: the counter's bracket stands in column
// 14, the text starts in column 20, and the bar of a continuation line is in column 14 again.
const std::string kUtil =
    "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\n"
    "             |     extracts ZIP archives.\n"
    "DISKED.ZIP   [  3] Sector-level disk editor.\n";
// The Russian area keeps its texts in CP866: "Шахматы" is its bytes.
const std::string kRussian = "CHESS.ZIP    [  9] \x98\xa0\xe5\xac\xa0\xe2\xeb\n";

// The records as SetUp stores them, in the order they are read back. The archiver's two listing
// lines are one line here, because the stored text does not follow the listing's breaks.
const std::vector<std::string> kBefore = {
    "1:PKZ204G.EXE=PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives.",
    "1:DISKED.ZIP=Sector-level disk editor.",
    "2:CHESS.ZIP=\x98\xa0\xe5\xac\xa0\xe2\xeb",
};

// The defaults describe a run that changes nothing, so a case for a dry run or an unchanged text
// gives only its name, arguments and exit code. Members are filled by position: a case that
// expects a message must spell out the three before it.
struct DescribeCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> after = kBefore;
  std::string util = kUtil;
  std::string russian = kRussian;
  const char* said = "";  // on stderr
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const DescribeCase& c, std::ostream* os) { *os << c.name; }

// Gives each test a fresh board of two areas, one of them in CP866, with the filebase and the
// listings in agreement and a set of small scripts to act as the editor.
class Describe : public ::testing::TestWithParam<DescribeCase> {
 protected:
  void SetUp() override {
    // Only the second area names a code page, so its number 2 is the one the CP866 cases work on.
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH UTIL\nAREAEND\n"
              "AREABEGIN\nNAME Russian\nDLPATH RUS\nCODEPAGE cp866\nAREAEND\n");
    // Without columns that fit the listings, a change would be refused instead of made.
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\n"
                             "FDESCSTART 20\nFDESCCONT 14\n");
    // The descriptions repeat those in the listings, so any difference afterwards comes from the
    // command.
    testing::writeFilebase(dir, {"UTIL", "RUS"},
                           {{"PKZ204G.EXE", 1, 10, 47, 63581, 0,
                             "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives."},
                            {"DISKED.ZIP", 1, 12, 3, 63581, 0, "Sector-level disk editor."},
                            {"CHESS.ZIP", 2, 15, 9, 63581, 0, "\x98\xa0\xe5\xac\xa0\xe2\xeb"}});
    dir.write("UTIL/FILES.BBS", kUtil);
    dir.write("RUS/FILES.BBS", kRussian);
    // Line breaks and a tab in odd places, which must come out as single blanks in the stored
    // text.
    dir.write("new.txt", "Sector-level disk editor\nwith undo,\n\ton two lines.\n");
    // The scripts get the path of the text to edit as their first argument; this one replaces the
    // text with a sentence of its own.
    dir.write("editor.sh", "#!/bin/sh\nprintf 'Edited in the editor.\\n' > \"$1\"\n");
    // Truncates the text to nothing, the way a user gives up an edit.
    dir.write("empty-editor.sh", "#!/bin/sh\n: > \"$1\"\n");
    // Succeeds without touching the text, so the command must find the description unchanged.
    dir.write("same-editor.sh", "#!/bin/sh\nexit 0\n");
    // Writes something and then fails: the half-written text must not be taken, whatever the
    // editor left behind.
    dir.write("failing-editor.sh", "#!/bin/sh\nprintf 'Half typed' > \"$1\"\nexit 1\n");
  }
  tarvick::testing::TempDir dir;
};

TEST_P(Describe, StoresTheTextAndRewritesTheEntryAlone) {
  const DescribeCase& c = GetParam();
  std::vector<std::string> args = {"-d", dir.str(), "describe"};
  std::string script;
  // Turns a case's arguments into real ones. DIR/new.txt becomes the path of new.txt in the
  // temporary directory. The word after --edit is not passed on but kept as the script, so
  // "--edit", "editor.sh" passes a bare --edit and runs editor.sh. A case with --edit must
  // therefore have a word after it.
  for (std::size_t k = 0; k < c.args.size(); ++k) {
    const std::string& a = c.args[k];
    args.push_back(a.rfind("DIR/", 0) == 0 ? dir.at(a.substr(4)) : a);
    if (a == "--edit") script = c.args[++k];
  }
  // Blanked so that a VISUAL set where the tests run cannot take the place of the case's script.
  tarvick::testing::EnvironmentVariable visual("VISUAL", "");
  tarvick::testing::EnvironmentVariable editor("EDITOR", "sh " + dir.at(script));
  auto run = runTool(args);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
  // Looks at stderr alone; a case that gives no text passes here, as an empty string is found in
  // any output.
  EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  EXPECT_EQ(descriptionsOf(dir), c.after);
  // Both listings are compared whole in every case, which shows that the other entries and the
  // other area's listing keep their bytes.
  EXPECT_EQ(dir.read("UTIL/FILES.BBS"), c.util);
  EXPECT_EQ(dir.read("RUS/FILES.BBS"), c.russian);
}

// After --edit a case names the script that is $EDITOR.
INSTANTIATE_TEST_SUITE_P(
    Cases, Describe,
    ::testing::Values(
        DescribeCase{"words_joined_and_the_counter_left",
                     {"PKZ204G.EXE", "Archiver", "2.04g,", " now", "shorter."},
                     0,
                     {"1:PKZ204G.EXE=Archiver 2.04g, now shorter.", kBefore[1], kBefore[2]},
                     "PKZ204G.EXE  [ 42] Archiver 2.04g, now shorter.\nDISKED.ZIP   [  3] Sector-level disk editor.\n"},
        DescribeCase{"a_long_text_on_continuation_lines_in_the_listings_style",
                     {"DISKED.ZIP", "Sector-level disk editor with undo, a hex view and a search that finds "
                                    "bytes across sectors."},
                     0,
                     {kBefore[0],
                      "1:DISKED.ZIP=Sector-level disk editor with undo, a hex view and a search that\n finds "
                      "bytes across sectors.",
                      kBefore[2]},
                     "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\n"
                     "             |     extracts ZIP archives.\n"
                     "DISKED.ZIP   [  3] Sector-level disk editor with undo, a hex view and a\n"
                     "             |     search that finds bytes across sectors.\n"},
        DescribeCase{"from_a_file_its_lines_reflowed",
                     {"DISKED.ZIP", "--from-file", "DIR/new.txt"},
                     0,
                     {kBefore[0], "1:DISKED.ZIP=Sector-level disk editor with undo, on two lines.", kBefore[2]},
                     "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\n"
                     "             |     extracts ZIP archives.\n"
                     "DISKED.ZIP   [  3] Sector-level disk editor with undo, on two lines.\n"},
        DescribeCase{"utf8_into_the_areas_code_page",
                     {"CHESS.ZIP", "Шахматы для двоих"},
                     0,
                     {kBefore[0], kBefore[1], "2:CHESS.ZIP=\x98\xa0\xe5\xac\xa0\xe2\xeb \xa4\xab\xef \xa4\xa2\xae\xa8\xe5"},
                     kUtil,
                     "CHESS.ZIP    [  9] \x98\xa0\xe5\xac\xa0\xe2\xeb \xa4\xab\xef \xa4\xa2\xae\xa8\xe5\n"},
        DescribeCase{"a_character_the_code_page_lacks",
                     {"CHESS.ZIP", "Chess \xe2\x82\xac 5"},
                     1,
                     kBefore,
                     kUtil,
                     kRussian,
                     "cp866 has no U+20AC"},
        DescribeCase{"the_same_text", {"DISKED.ZIP", "Sector-level", "disk", "editor."}, 0},
        DescribeCase{"no_words", {"DISKED.ZIP", "  "}, 1, kBefore, kUtil, kRussian, "has no words"},
        DescribeCase{"no_such_file", {"NOSUCH.ZIP", "Text."}, 3, kBefore, kUtil, kRussian, "no file named"},
        DescribeCase{"dry_run", {"-n", "DISKED.ZIP", "New text."}, 0},
        DescribeCase{"edited",
                     {"DISKED.ZIP", "--edit", "editor.sh"},
                     0,
                     {kBefore[0], "1:DISKED.ZIP=Edited in the editor.", kBefore[2]},
                     "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\n"
                     "             |     extracts ZIP archives.\n"
                     "DISKED.ZIP   [  3] Edited in the editor.\n"},
        DescribeCase{"an_edit_left_unchanged", {"DISKED.ZIP", "--edit", "same-editor.sh"}, 0},
        DescribeCase{"an_edit_emptied", {"DISKED.ZIP", "--edit", "empty-editor.sh"}, 0},
        DescribeCase{"an_editor_that_fails",
                     {"DISKED.ZIP", "--edit", "failing-editor.sh"},
                     1,
                     kBefore,
                     kUtil,
                     kRussian,
                     "failed; nothing was changed"}),
    tarvick::testing::CaseNamer());

// The editor sees the present text in UTF-8, whatever the area's code page.
TEST_F(Describe, TheEditorIsGivenThePresentTextInUtf8) {
  // Copies the text it is given to seen.txt beside the script itself, which is in the temporary
  // directory, and leaves the text alone.
  dir.write("copy-editor.sh", "#!/bin/sh\ncp \"$1\" \"$(dirname \"$0\")/seen.txt\"\n");
  // Goes through VISUAL, where the table of cases uses EDITOR, so both variables are exercised.
  tarvick::testing::EnvironmentVariable visual("VISUAL", "sh " + dir.at("copy-editor.sh"));
  auto run = runTool({"-d", dir.str(), "describe", "CHESS.ZIP", "--edit"});
  // The text comes back as it was given, so the run ends as one with nothing to change.
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The editor's copy ends in a newline that the stored text does not have; the description still
  // counts as unchanged, because storing drops it again.
  EXPECT_EQ(dir.read("seen.txt"), "Шахматы\n");
  EXPECT_EQ(descriptionsOf(dir), kBefore);
}

// Covers no source at all, words with --edit, and a file with --edit.
TEST_F(Describe, OneWayOfGivingTheText) {
  for (std::vector<std::string> args : {std::vector<std::string>{"DISKED.ZIP"},
                                        {"DISKED.ZIP", "Text.", "--edit"},
                                        {"DISKED.ZIP", "--from-file", "x", "--edit"}}) {
    // Put in front because args starts with the file name, which has to follow the subcommand.
    args.insert(args.begin(), {"-d", dir.str(), "describe"});
    auto run = runTool(args);
    // 2 is bad usage: the callback refuses before runDescribe is called, so no editor starts and
    // the file x, which does not exist, is never opened.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find("give the description one way"), std::string::npos) << run.err;
  }
  EXPECT_EQ(descriptionsOf(dir), kBefore);
}

}  // namespace
}  // namespace tarvick::fsys_tool
