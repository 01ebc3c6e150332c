// fsys on the filebase that the real tarvick makes of the demo board.
#include <nlohmann/json.hpp>

#include "fsys_e2e_support.h"
#include "reliability_support.h"
#include "support/export_json.h"

namespace tarvick::testing {
namespace {

using nlohmann::json;

class FsysDemoTest : public FsysEndToEnd {
 protected:
  void SetUp() override {
    FsysEndToEnd::SetUp();
    if (IsSkipped()) return;
    copyDemoBoard();
    import();
  }
};

// The first column counts from 0 and the second from 1. Bytes are the sum of an area's file sizes:
// 2048 + 1500 + 777 + 4096 + 746 = 9167 for Utilities. A path keeps its closing backslash if it
// was written with one.
TEST_F(FsysDemoTest, AreasForScriptsAndForPeople) {
  auto tsv = fsys({"areas"});
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  EXPECT_EQ(tsv.err, "");
  EXPECT_EQ(tsv.out,
            "0\t1\tUtilities\t5\t9167\tFILES\\UTIL\n"
            "1\t2\tGames\t4\t9477\tFILES\\GAMES\\\n"
            "2\t3\tGraphics\t0\t0\tFILES\\GFX\n"
            "3\t4\tTexts\t3\t435\tFILES\\TEXTS\n");
  auto table = fsys({"areas", "--format", "table"});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  // In the table the numbers are set flush right and the texts flush left, so a longer name or
  // larger number in the demo would shift the columns.
  EXPECT_EQ(table.out,
            "INDEX  AREA  NAME       FILES  BYTES  PATH\n"
            "    0     1  Utilities      5   9167  FILES\\UTIL\n"
            "    1     2  Games          4   9477  FILES\\GAMES\\\n"
            "    2     3  Graphics       0      0  FILES\\GFX\n"
            "    3     4  Texts          3    435  FILES\\TEXTS\n");
}

// The demo's parameter file sets FDESCCONT, so PKZ204G.EXE and tetris2.zip
// have their continuation lines in their descriptions; the three archives
// listed without a description have an empty one.
TEST_F(FsysDemoTest, ListEveryFileInStoredOrder) {
  // A description of several lines is represented by its first, so LHA255.ZIP ends at "LZH" here.
  // A missing one still has its tab, which keeps seven fields in a row for scripts.
  auto run = fsys({"list"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(withoutDates(run.out),
            "1\tUtilities\tPKZ204G.EXE\t2048\tDATE\t42\tPKZIP-compatible archiver, version 2.04g. Creates and "
            "extracts\n"
            "1\tUtilities\tLHA255.ZIP\t1500\tDATE\t17\tLHA archiver 2.55 for OS/2 and DOS, small and fast, "
            "handles LZH\n"
            "1\tUtilities\tDISKED.ZIP\t777\tDATE\t3\tSector-level disk editor with undo.\n"
            "1\tUtilities\tSYSMON.ZIP\t4096\tDATE\t0\tSystem monitor: shows processes, threads and memory use "
            "in a\n"
            "1\tUtilities\tHEXVIEW.ZIP\t746\tDATE\t2\t\n"
            "2\tGames\ttetris2.zip\t3000\tDATE\t120\tFalling blocks, the classic. Two players on one "
            "keyboard. Needs\n"
            "2\tGames\tchess.zip\t5120\tDATE\t55\tChess against the computer, five levels, with an "
            "opening book\n"
            "2\tGames\tMaze3D.Zip\t640\tDATE\t8\tFirst-person maze runner.\n"
            "2\tGames\tSTARFALL.ZIP\t717\tDATE\t0\t\n"
            "4\tTexts\tFAQ.TXT\t56\tDATE\t1\tFrequently asked questions about this board.\n"
            "4\tTexts\tRULES.TXT\t42\tDATE\t5\tHouse rules. Please read before you upload.\n"
            "4\tTexts\tBBSLIST.ZIP\t337\tDATE\t4\t\n");
}

TEST_F(FsysDemoTest, ListOneAreaAlignedUnderAHeading) {
  // (DATE stands for the ten characters of a date.)
  auto run = fsys({"list", "4", "--format", "table"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The row of BBSLIST.ZIP ends right after its counter: with no description, no blanks are left
  // at the end.
  EXPECT_EQ(withoutDates(run.out),
            "AREA  AREA NAME  NAME         SIZE  DATE        DOWNLOADS  DESCRIPTION\n"
            "   4  Texts      FAQ.TXT        56  DATE          1  Frequently asked questions about "
            "this board.\n"
            "   4  Texts      RULES.TXT      42  DATE          5  House rules. Please read before "
            "you upload.\n"
            "   4  Texts      BBSLIST.ZIP   337  DATE          4\n");
  // An area without files is an empty answer and not an error; an area number the filebase does
  // not know gives exit code 1 instead.
  auto empty = fsys({"list", "3"});
  EXPECT_EQ(empty.exitCode, 0) << "the area without a listing is known, and has no files";
  EXPECT_EQ(empty.out, "");
}

TEST_F(FsysDemoTest, ShowTheWholeRecordOfAFile) {
  auto run = fsys({"show", "LHA255.ZIP"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The description is indented by four blanks. Its second and third lines show five, because
  // reflowing left the blank of the break at their head.
  EXPECT_EQ(withoutDates(run.out),
            "LHA255.ZIP\n"
            "  id            2\n"
            "  area          1 Utilities\n"
            "  path index    0  FILES\\UTIL\n"
            "  uploader      System-Upload\n"
            "  date          DATE  (date word N)\n"
            "  time          TIME  (time word N)\n"
            "  size          1500\n"
            "  downloads     17\n"
            "  downloadable  yes\n"
            "  listed        yes\n"
            "  sums          (not summed)\n"
            "  description\n"
            "    LHA archiver 2.55 for OS/2 and DOS, small and fast, handles LZH\n"
            "     archives of every level, with a test mode and a self-extracting\n"
            "     option.\n"
            "  index entries\n"
            "    LHA255.ZIP  area 1  DATE  TIME\n");
  // With -i the name is found in any letter case, and the heading gives it as stored, not as
  // typed.
  auto folded = fsys({"show", "-i", "TETRIS2.ZIP", "2"});
  ASSERT_EQ(folded.exitCode, 0) << folded.err;
  EXPECT_EQ(folded.out.substr(0, folded.out.find('\n')), "tetris2.zip");
}

// The three archives the listings give no description take theirs from
// their FILE_ID.DIZ (one as file_id.diz, one a DESC.SDI); the rest keep
// the listings' descriptions.
TEST_F(FsysDemoTest, DizFillsTheArchivesListedWithoutADescription) {
  // Taken before diz changes anything, for the comparison at the end of the first half.
  auto before = fsys({"export"});
  auto run = fsys({"diz"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "1 Utilities  HEXVIEW.ZIP  record 5: took file_id.diz, 4 lines\n"
            "2 Games  STARFALL.ZIP  record 9: took FILE_ID.DIZ, 5 lines\n"
            "4 Texts  BBSLIST.ZIP  record 12: took DESC.SDI, 1 line\n"
            "fsys diz: 3 files, took 3 descriptions, skipped 0\n");
  json was = json::parse(before.out);
  json now = json::parse(fsys({"export"}).out);
  // The exported files are indexed from 0 in the order of their records, so record 5 is files[4];
  // likewise 9 is files[8] and 12 is files[11].
  EXPECT_EQ(now["files"][4]["description"],
            "HEXVIEW 3.0 - file viewer\n  * hex and ASCII side by side\n  * jumps to any offset\n"
            "  * 4 KB, runs from a floppy");
  // CP437 0xDB, the full block, as the export shows it.
  EXPECT_EQ(now["files"][8]["description"],
            "\u2588\u2588 STARFALL v1.2 \u2588\u2588\nCatch the falling stars before\nthey reach the ground. VGA, "
            "mouse\nor keyboard, high-score table.\nShareware from Harbour Soft.");
  EXPECT_EQ(now["files"][11]["description"], "Boards of the bay area, phone numbers and hours.");
  // Outside the descriptions of these three positions the two exports must be equal, so a change
  // to another record or field shows here.
  EXPECT_EQ(withoutDescriptions(now, {4u, 8u, 11u}), withoutDescriptions(was, {4u, 8u, 11u}));

  // With --replace, files that have a description are looked at too, which is how chess.zip comes
  // up as skipped; --dry-run is there to leave the filebase as it is.
  auto replace = fsys({"diz", "--replace", "--dry-run", "--area", "Games"});
  EXPECT_EQ(replace.exitCode, 0);
  // The demo's other ZIPs hold only a README.TXT.
  EXPECT_NE(replace.out.find("2 Games  chess.zip  record 7: skipped: no FILE_ID.DIZ\n"), std::string::npos)
      << replace.out;
}

// A file's sums are kept by its record: a move to another area keeps them
// (the same record), a remove takes them with the record.
TEST_F(FsysDemoTest, AFilesSumsGoWhereItsRecordGoes) {
  ASSERT_EQ(fsys({"sum"}).exitCode, 0);
  // Converting to a string throws if the field is null, so the test also fails here when no sum
  // was stored.
  const std::string before = json::parse(fsys({"export"}).out)["files"][3]["sha256"];
  // A SHA-256 sum is 32 bytes, written as 64 hex digits.
  ASSERT_EQ(before.size(), 64u);
  auto moved = fsys({"move", "SYSMON.ZIP", "--to", "2"});
  ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
  json now = json::parse(fsys({"export"}).out);
  // Still at position 3: the move changes the record's area and does not make a new record at the
  // end.
  EXPECT_EQ(now["files"][3]["name"], "SYSMON.ZIP");
  EXPECT_EQ(now["files"][3]["area"], 2);
  EXPECT_EQ(now["files"][3]["sha256"], before);
  // All 12 files count as unchanged, the moved one among them, although it lies under another path
  // now.
  EXPECT_EQ(fsys({"sum"}).out, "fsys sum: summed 0 files (0 B), 12 unchanged in 0:00\n")
      << "the moved file is not read again";
  auto removed = fsys({"remove", "SYSMON.ZIP"});
  ASSERT_EQ(removed.exitCode, 0) << removed.out << removed.err;
  // One row for each of the 12 files less the removed one. The table is read directly, since the
  // export could not show a sum left behind without its record.
  EXPECT_EQ(sqlite3(dir.str(), "SELECT count(*) FROM file_sums;"), "11\n");
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
}

TEST_F(FsysDemoTest, EverySubcommandTellsTheSameDates) {
  auto exported = fsys({"export"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  json data = json::parse(exported.out);
  ASSERT_EQ(data["files"].size(), 12u);
  // The second record, LHA255.ZIP, stands for the others. Its date is followed through export,
  // show, list and the name index.
  const json& lha = data["files"][1];
  std::string date = lha["date"];
  int word = lha["dateWord"];
  // Builds the date from the word's bits: the day in the lowest 5, the month in the next 4, and
  // the years since 1900 above them. The word 49263 gives 96, 3 and 15, which is 1996-03-15. A FAT
  // date has the same layout but counts from 1980.
  EXPECT_EQ(date, std::to_string(1900 + (word >> 9)) + "-" +
                      (((word >> 5) & 15) < 10 ? "0" : "") + std::to_string((word >> 5) & 15) + "-" +
                      ((word & 31) < 10 ? "0" : "") + std::to_string(word & 31));
  // Date and word are expected together, so the one cannot be changed without the other.
  EXPECT_NE(fsys({"show", "LHA255.ZIP"}).out.find("  date          " + date + "  (date word " +
                                                  std::to_string(word) + ")"),
            std::string::npos);
  EXPECT_NE(fsys({"list", "1"}).out.find("LHA255.ZIP\t1500\t" + date + "\t17\t"), std::string::npos);
  // The index keeps a date of its own, and the entry at position 1 belongs to the file at position
  // 1.
  EXPECT_EQ(data["index"][1]["date"], date);
}

TEST_F(FsysDemoTest, ExportAsCsv) {
  auto run = fsys({"export", "--format", "csv"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Everything up to the first line end is the heading. Scripts may rely on the order of its
  // columns, which this fixes.
  EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")),
            "id,name,area,pathIndex,uploader,dateWord,date,timeWord,time,size,downloads,"
            "downloadable,listed,description,crc32,sha256");
  // The LHA description was reflowed into three lines: one quoted field.
  EXPECT_NE(withoutDates(run.out)
                .find("\r\n2,LHA255.ZIP,1,0,System-Upload,"),
            std::string::npos);
  // Commas or line feeds alone would call for the quotes. The two empty fields behind them are
  // crc32 and sha256 before any fsys sum.
  EXPECT_NE(run.out.find(",1500,17,true,true,\"LHA archiver 2.55 for OS/2 and DOS, small and "
                         "fast, handles LZH\n archives of every level, with a test mode and a "
                         "self-extracting\n option.\",,\r\n"),
            std::string::npos)
      << run.out;
  // The other table has a heading of its own, and its index is the pathIndex of the files table.
  auto paths = fsys({"export", "--format", "csv", "--table", "paths"});
  EXPECT_EQ(paths.out,
            "index,path\r\n0,FILES\\UTIL\r\n1,FILES\\GAMES\\\r\n2,FILES\\GFX\r\n3,FILES\\TEXTS\r\n");
}

// The nightly check of the README's cron line on a board imported again
// and again (import, then prune --duplicates): every name the listings
// give is in the filebase already, as the cycle has it, and only what is
// wrong besides needs attention. Quiet (exit 0, nothing mailed) once the
// sysop has mended the demo's own faults; a name listed twice is still found.
TEST_F(FsysDemoTest, TheNightlyCheckIsQuietOnABoardWithNothingWrong) {
  // SetUp has imported the board once, so the listed names are in the filebase already, which is
  // what the option expects. Exit code 3 comes from the two faults below.
  auto demo = fsys({"check", "--expect-reimport"});
  EXPECT_EQ(demo.exitCode, 3) << demo.out << demo.err;
  // The expected names must not appear under the wording used for a real second record; they have
  // a line of their own, marked as information.
  EXPECT_EQ(demo.out.find("would be registered again"), std::string::npos) << demo.out;
  for (const char* finding :
       {"  1 listed but not on disk: OLDTOOL.ZIP\n", "area 3 Graphics (FILES\\GFX): no listing used",
        "  5 already in the filebase, registered again as --expect-reimport expects (prune --duplicates merges "
        "them) [information]: PKZ204G.EXE, LHA255.ZIP, DISKED.ZIP, SYSMON.ZIP, HEXVIEW.ZIP\n",
        "total: 4 areas, 12 files would be registered; 2 areas need attention\n"})
    EXPECT_NE(demo.out.find(finding), std::string::npos) << finding << "\n" << demo.out;

  // The line of the file long gone taken out, a listing for the logo.
  const std::string util = dir.read("FILES/UTIL/FILES.BBS");
  const std::string gone = "OLDTOOL.ZIP  [ 99] This file was removed from the disk long ago.\r\n";
  // Without the ASSERT a changed demo listing would give npos, and the cut below would work with a
  // meaningless position.
  ASSERT_NE(util.find(gone), std::string::npos) << util;
  // Cuts the line out together with its CR LF, so no empty line stays behind.
  dir.write("FILES/UTIL/FILES.BBS", util.substr(0, util.find(gone)) + util.substr(util.find(gone) + gone.size()));
  dir.write("FILES/GFX/FILES.BBS", "LOGO.GIF     [  0] The board's logo.\r\n");
  import();
  // The second import gave the 12 names already known a second record. The prune merges them,
  // which completes one turn of the cycle.
  auto pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;

  // The same board without the option: each known name counts as a finding, so the exit code is 3
  // and a nightly mail would never stop.
  auto plain = fsys({"check"});
  EXPECT_EQ(plain.exitCode, 3);
  EXPECT_NE(plain.out.find("  5 would be registered again (a second record of the name): PKZ204G.EXE"),
            std::string::npos)
      << plain.out;
  auto nightly = fsys({"check", "--expect-reimport"});
  EXPECT_EQ(nightly.exitCode, 0) << nightly.out << nightly.err;
  EXPECT_EQ(nightly.err, "");
  // 13 are the 12 of the demo and LOGO.GIF, which the new listing of the Graphics area adds.
  EXPECT_NE(nightly.out.find("\ntotal: 4 areas, 13 files would be registered; nothing needs attention\n"),
            std::string::npos)
      << nightly.out;
  auto document = json::parse(fsys({"check", "--expect-reimport", "--format", "json"}).out);
  EXPECT_EQ(document["reimportExpected"], true);
  EXPECT_EQ(document["needsAttention"], false);
  // The names are still in the document, where they no longer make an area need attention.
  EXPECT_EQ(document["areas"][0]["registeredAgain"].size(), 5u);

  // Listed twice, a name gets two records of this import.
  std::string twiceListed = dir.read("FILES/UTIL/FILES.BBS");
  const std::string disked = "DISKED.ZIP   [  3] Sector-level disk editor with undo.\r\n";
  ASSERT_NE(twiceListed.find(disked), std::string::npos) << twiceListed;
  // Inserts the line in front of itself, so DISKED.ZIP stands twice in a row.
  twiceListed.insert(twiceListed.find(disked), disked);
  dir.write("FILES/UTIL/FILES.BBS", twiceListed);
  auto twice = fsys({"check", "--expect-reimport"});
  EXPECT_EQ(twice.exitCode, 3);
  // The option allows for the record a name has from the last import, not for two from the same
  // listing, so this one goes back to the stricter wording.
  EXPECT_NE(twice.out.find("  1 would be registered again (a second record of the name): DISKED.ZIP\n"),
            std::string::npos)
      << twice.out;
  EXPECT_EQ(json::parse(fsys({"check", "--expect-reimport", "--format", "json"}).out)["areas"][0]["needsAttention"],
            true);
}

TEST_F(FsysDemoTest, ErrorsAreExitCodeOneOnStandardError) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Covers an unknown area by number and by name, a file that is in no area, a file in another
  // area than the one asked for, and a name that differs in letter case.
  const std::vector<Case> cases = {
      {{"list", "9"}, "fsys: no area 9 in the filebase\n"},
      {{"list", "Gamez"},
       "fsys: no area named Gamez; areas are: 1 Utilities, 2 Games, 3 Graphics, 4 Texts\n"},
      {{"show", "OLDTOOL.ZIP"}, "fsys: no file named OLDTOOL.ZIP in the filebase\n"},
      {{"show", "LHA255.ZIP", "2"}, "fsys: no file named LHA255.ZIP in area 2 Games in the filebase\n"},
      {{"show", "lha255.zip"}, "fsys: no file named lha255.zip in the filebase; LHA255.ZIP in area 1 Utilities differs in letter case only (fsys show LHA255.ZIP, or fsys show -i lha255.zip for any case)\n"},
  };
  for (const Case& c : cases) {
    auto run = fsys(c.args);
    EXPECT_EQ(run.exitCode, 1) << c.args[0];
    // Nothing on standard output, so a script reading it does not take a message for data.
    EXPECT_EQ(run.out, "");
    // The whole of standard error is compared, so a second message or a missing line end fails
    // too.
    EXPECT_EQ(run.err, c.message);
  }
}

TEST_F(FsysDemoTest, BadUsageIsExitCodeTwo) {
  // The empty list is a call with no subcommand. The others are a misspelt one, an argument too
  // many, one too few, formats the subcommand does not have, and an option by itself.
  const std::vector<std::vector<std::string>> cases = {
      {}, {"lsit"}, {"list", "1", "2"}, {"show"}, {"areas", "--format", "xml"},
      {"export", "--format", "yaml"}, {"-d"}};
  for (const auto& args : cases) {
    auto run = fsys(args);
    // The label needs the test for an empty list, since args[0] does not exist there. Code 2 keeps
    // a wrong command line apart from the 1 of a name or area that is not found.
    EXPECT_EQ(run.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage: fsys"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace tarvick::testing
