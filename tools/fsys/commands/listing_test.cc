/*
 * Runs the listing command end to end against a small board in a temporary directory and compares
 * exit code, standard output and standard error. The fixture writes a filebase, the area file and
 * the parameter file before each test, and args() puts the board's directory and the subcommand in
 * front of a test's own arguments. Tests that need other columns or other records write those
 * files again before they call runTool. Expected totals, columns and ages follow from the
 * fixture's numbers, so a change to its records or columns has to be carried through the
 * expectations.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

using testing::daysAgo;

// GoogleTest makes a new fixture object for each test, so a board that one test rewrites is not
// seen by the next.
class ListingCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Two files in area 1 (1000 + 200 = 1200 bytes), two in area 2 (30 + 4 = 34) and none in area
    // 3. The ages 0, 7 and 8 days stand on both sides of the --new limits, and the null
    // description covers a file that has none.
    testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\GAMES", "FILES\\EMPTY"},
                           {{"TODAY.ZIP", 1, 1000, 7, daysAgo(0), 0, "Made today."},
                            {"WEEK.ZIP", 1, 200, 0, daysAgo(7), 0, "Exactly a week old."},
                            {"OLDER.ZIP", 2, 30, 120, daysAgo(8), 0, "One day more."},
                            {"ANCIENT.ZIP", 2, 4, 1, 63581, 0, nullptr}});
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
              "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nAREAEND\n"
              "AREABEGIN\nNAME Empty\nDLPATH FILES\\EMPTY\nAREAEND\n");
    // The name takes columns 1-12, the counter 14-18 and the description starts at 20, which
    // leaves one blank column between the fields.
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\n"
                             "DLCOUNTERLEN 5\nFDESCSTART 20\n");
  }
  // Global options have to come before the subcommand, so -d and its directory go in front of
  // "listing" and the test's arguments after it.
  std::vector<std::string> args(std::vector<std::string> more) {
    more.insert(more.begin(), {"-d", dir.str(), "listing"});
    return more;
  }
  tarvick::testing::TempDir dir;
};

TEST_F(ListingCommand, TextTotalsAddUpTheAreasShown) {
  auto all = runTool(args({"--format", "text"}));
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // rfind with position 0 can match at the very start alone, which makes this a test for a prefix.
  EXPECT_EQ(all.out.rfind("All files, made ", 0), 0u) << all.out;
  for (const char* part : {"Area 1  Utilities\n2 files, 1200 bytes\n",
                           "Area 2  Games\n2 files, 34 bytes\n", "Area 3  Empty\n0 files, 0 bytes\n"})
    EXPECT_NE(all.out.find(part), std::string::npos) << part << all.out;
  // The empty area counts among the three: 1200 + 34 + 0 bytes.
  EXPECT_NE(all.out.find("\nTotal: 4 files, 1234 bytes in 3 areas\n"), std::string::npos) << all.out;
  // The line ends right after the download count, as this record has no description.
  EXPECT_NE(all.out.find("ANCIENT.ZIP    4  2024-02-29    1\n"), std::string::npos) << "[" << all.out << "]";

  auto week = runTool(args({"--format", "text", "--new", "7"}));
  ASSERT_EQ(week.exitCode, 0) << week.err;
  EXPECT_EQ(week.out.rfind("New files of the last 7 days, made ", 0), 0u) << week.out;
  EXPECT_NE(week.out.find("TODAY.ZIP"), std::string::npos);
  EXPECT_NE(week.out.find("WEEK.ZIP"), std::string::npos);
  EXPECT_EQ(week.out.find("OLDER.ZIP"), std::string::npos);
  // Areas without new files are left out, and the totals count what is shown.
  EXPECT_EQ(week.out.find("Area 2"), std::string::npos) << week.out;
  // Only area 1 has files young enough, 1000 + 200 bytes, and a single area is written in the
  // singular.
  EXPECT_NE(week.out.find("\nTotal: 2 files, 1200 bytes in 1 area\n"), std::string::npos) << week.out;
}

// The limit is inclusive: --new 7 keeps WEEK.ZIP at seven days and drops OLDER.ZIP at eight. The
// three limits are tried in each of three formats, so that no format applies a rule of its own.
TEST_F(ListingCommand, NewKeepsAFileExactlyDaysOldInEveryFormat) {
  struct Case {
    const char* days;
    std::vector<const char*> kept, dropped;
  } cases[] = {
      {"0", {"TODAY.ZIP"}, {"WEEK.ZIP", "OLDER.ZIP", "ANCIENT.ZIP"}},
      {"7", {"TODAY.ZIP", "WEEK.ZIP"}, {"OLDER.ZIP", "ANCIENT.ZIP"}},
      {"8", {"TODAY.ZIP", "WEEK.ZIP", "OLDER.ZIP"}, {"ANCIENT.ZIP"}},
  };
  for (const char* format : {"files-bbs", "text", "html"})
    for (const Case& c : cases) {
      auto run = runTool(args({"--format", format, "--new", c.days}));
      ASSERT_EQ(run.exitCode, 0) << format << " " << run.err;
      for (const char* name : c.kept)
        EXPECT_NE(run.out.find(name), std::string::npos) << format << " --new " << c.days << " " << name;
      for (const char* name : c.dropped)
        EXPECT_EQ(run.out.find(name), std::string::npos) << format << " --new " << c.days << " " << name;
    }
}

TEST_F(ListingCommand, OneAreaByNumberOrName) {
  auto byName = runTool(args({"games"}));
  ASSERT_EQ(byName.exitCode, 0) << byName.err;
  // OLDER.ZIP has 9 characters, so 4 blanks bring the counter to column 14; its three digits are
  // padded between the brackets, and 1 becomes [  1]. A file without a description ends at the
  // bracket, with no trailing blank.
  EXPECT_EQ(byName.out, "OLDER.ZIP    [120] One day more.\nANCIENT.ZIP  [  1]\n");
  EXPECT_EQ(runTool(args({"2"})).out, byName.out);
  auto header = runTool(args({"2", "--header"}));
  // Exactly 80 bytes come before the title line of the header.
  EXPECT_EQ(header.out.find(" Area 2  Games  -  2 files, 34 bytes\n"), 80u) << header.out;
  auto unknown = runTool(args({"Nonesuch"}));
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("fsys: no area named Nonesuch; areas are: 1 Utilities, 2 Games"),
            std::string::npos)
      << unknown.err;
}

TEST_F(ListingCommand, WhatAListingCannotCarryIsSaidAndExitsThree) {
  // With 8 name columns WEEK.ZIP just fits and TODAY.ZIP, at 9 characters, does not. The counter
  // shrinks to 4 columns, brackets included, hence [ 0] in the expected line.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 8\nDLCOUNTERSTART 10\n"
                           "DLCOUNTERLEN 4\nFDESCSTART 15\n");
  // Exit code 3 still comes with a listing: the file that fits is written, and the one left out is
  // named on standard error.
  auto run = runTool(args({"1"}));
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.out, "WEEK.ZIP [ 0] Exactly a week old.\n");
  EXPECT_EQ(run.err,
            "fsys: area 1 Utilities: \"TODAY.ZIP\" is longer than the 8 name columns "
            "(FILENAMELEN); left out of the listing\n");
}

TEST_F(ListingCommand, ConfigurationAndUsageErrors) {
  // Each row is one run; message needs to be only a part of what standard error says.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"--format", "text", "--in-place"}, 2, "--in-place replaces FILES.BBS listings"},
      {{"--in-place", "--out", "x"}, 2, "--out names one file"},
      {{"--in-place", "--new", "3"}, 2, "--new goes with --out"},
      {{"--format", "html", "--wrap", "60"}, 2, "--wrap goes with --format files-bbs"},
      {{"--format", "html", "--encoding", "utf8"}, 2, "--encoding goes with --format text"},
      {{"--format", "text", "--crlf"}, 2, "--crlf goes with --format files-bbs"},
      {{"--wrap", "25"}, 2, "--wrap 25 leaves no room after the description column 20"},
      // Without FDESCCONT the import would drop every continuation line.
      {{"--wrap", "60"}, 2, "tarvick reads them back only with FDESCCONT; set FDESCCONT 14 in "},
      {{"--dry-run"}, 2, "--dry-run shows what --in-place would change"},
      {{"--out", "x", "--backups", "2"}, 2, "--backups says how many old listings --in-place keeps"},
      {{"--in-place", "--backups", "-1"}, 2, "--backups"},
      {{"--despite-layout"}, 2, "--despite-layout writes a FILES.BBS that --in-place would leave as it is"},
      {{"--format", "descript-ion", "--in-place", "--despite-changes"}, 2, "--despite-changes writes a FILES.BBS"},
      {{"--new", "-1"}, 2, "--new"},
      {{"--format", "pdf"}, 2, "--format"},
      {{"9"}, 1, "no area 9 in the filebase"},
  };
  for (const Case& c : cases) {
    auto run = runTool(args(c.args));
    // front() needs at least one argument in each row of the table.
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.front() << run.err;
    EXPECT_EQ(run.err.rfind("fsys: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Usage is expected after a wrong command line, not after exit code 1, where the arguments are
    // well formed but the board has no such area.
    if (c.exitCode == 2) {
      EXPECT_NE(run.err.find("usage: fsys [-d DIR] listing"), std::string::npos) << run.err;
    }
  }
  // An FDESCCONT at which every file's line would pass for a continuation.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\n"
                           "DLCOUNTERLEN 5\nFDESCSTART 20\nFDESCCONT 1\n");
  auto early = runTool(args({"--wrap", "60"}));
  EXPECT_EQ(early.exitCode, 2);
  EXPECT_NE(early.err.find("FDESCCONT 1 is not after the first column of a file's line (1); "
                           "set FDESCCONT 14 in "),
            std::string::npos)
      << early.err;
  // Removed last, because the runs above need the columns.
  std::filesystem::remove(dir.path() / "tarvick.prm");
  auto noColumns = runTool(args({}));
  EXPECT_EQ(noColumns.exitCode, 1);
  EXPECT_NE(noColumns.err.find("tarvick.prm"), std::string::npos) << noColumns.err;
  // The text and the page need no columns.
  EXPECT_EQ(runTool(args({"--format", "html"})).exitCode, 0);
}

TEST_F(ListingCommand, TextIsUtf8OnATerminalAndCp437Otherwise) {
  // Replaces the fixture's filebase. In CP437 the byte 0x82 is é, and C9 CD BB draw ╔═╗.
  testing::writeFilebase(dir, {"FILES\\UTIL"}, {{"GAME\x82.ZIP", 1, 1, 0, 63581, 0, "\xC9\xCD\xBB"}});
  auto piped = runTool(args({"--format", "text", "1"}));
  EXPECT_NE(piped.out.find("GAME\x82.ZIP"), std::string::npos);
  // The second argument of runTool makes standard output count as a terminal.
  auto terminal = runTool(args({"--format", "text", "1"}), true);
  EXPECT_NE(terminal.out.find("GAMEé.ZIP"), std::string::npos);
  EXPECT_NE(terminal.out.find("╔═╗"), std::string::npos);
  // An explicit --encoding gives UTF-8 even where the output is no terminal.
  auto chosen = runTool(args({"--format", "text", "--encoding", "utf8", "1"}));
  EXPECT_NE(chosen.out.find("GAMEé.ZIP"), std::string::npos);
  // A FILES.BBS keeps the stored bytes, but a terminal is never sent them raw.
  EXPECT_NE(runTool(args({"1"})).out.find("GAME\x82.ZIP"), std::string::npos);
  EXPECT_NE(runTool(args({"1"}), true).out.find("GAMEé.ZIP"), std::string::npos);
}

// A list in a code page is plain text: no control character gets into it,
// neither those of the code page's bytes nor the C1 and bidirectional
// controls of a text stored in UTF-8.
TEST_F(ListingCommand, TextInACodePageHoldsNoControlCharacter) {
  // The literals are split where a digit follows an escape, as "\x9B2" would be read as one longer
  // hexadecimal escape. E2 80 AE is U+202E in UTF-8, and C2 9B, C2 9D and C2 9C are C1 controls.
  testing::writeFilebase(dir, {"FILES\\UTIL"},
                         {{"EVIL\xE2\x80\xAE" "PIZ.EXE", 1, 1, 0, 63581, 0,
                           "\x1B]0;owned\x07\x1B[2J \xC2\x9B" "2J \xC2\x9D" "0;t\xC2\x9C caf\xC3\xA9\x7F"}});
  for (const char* encoding : {"cp437", "iso-8859-1"}) {
    auto run = runTool(args({"--format", "text", "--encoding", encoding, "1"}));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "a control is no character the code page lacks";
    // The three bytes of U+202E give one question mark, as they are one character.
    EXPECT_NE(run.out.find(std::string("EVIL?PIZ.EXE  ")), std::string::npos) << run.out;
    // One question mark for each control: ESC before "]0;", BEL and ESC side by side after
    // "owned", then the three C1 controls and DEL at the end. The é is kept, as 0x82 in CP437 and
    // 0xE9 in ISO-8859-1.
    EXPECT_NE(run.out.find(std::string("  ?]0;owned??[2J ?2J ?0;t? caf") +
                           (std::string(encoding) == "cp437" ? "\x82" : "\xE9") + "?\n"),
              std::string::npos)
        << run.out;
    // The newline is the one control character a list needs; even a tab or a carriage return would
    // fail here.
    for (unsigned char b = 0; b < 0x20; ++b) {
      if (b == '\n') continue;
      EXPECT_EQ(run.out.find(static_cast<char>(b)), std::string::npos) << encoding << " " << int(b);
    }
    for (const char* raw : {"\x7F", "\xC2\x9B", "\xC2\x9D", "\xC2\x9C", "\xE2\x80\xAE"})
      EXPECT_EQ(run.out.find(raw), std::string::npos) << encoding;
    // In ISO-8859-1 the bytes 0x80-0x9F are the C1 controls themselves.
    if (std::string(encoding) == "iso-8859-1") {
      // CP437 has printable characters at these bytes, the é at 0x82 among them, so the check
      // would fail there.
      for (unsigned b = 0x80; b < 0xA0; ++b)
        EXPECT_EQ(run.out.find(static_cast<char>(b)), std::string::npos) << std::hex << b;
    }
  }
}

// Each file's line is shown by itself: a CP437 name beside a UTF-8 one
// leaves the UTF-8 one as it is, as list shows both.
TEST_F(ListingCommand, OnATerminalEachLineOfAFilesBbsIsShownByItself) {
  // The first name is not valid UTF-8 and is read as CP437, the second is valid and stays as it
  // is.
  testing::writeFilebase(dir, {"FILES\\UTIL"},
                         {{"GAME\x82.ZIP", 1, 1, 0, 63581, 0, "\xC9\xCD\xBB"},
                          {"CAF\xC3\x89.ZIP", 1, 1, 0, 63581, 0, "Caf\xC3\xA9 \xE2\x80\xAE fun"}});
  auto terminal = runTool(args({"1"}), true);
  ASSERT_EQ(terminal.exitCode, 0) << terminal.err;
  EXPECT_NE(terminal.out.find("GAMEé.ZIP    [  0] ╔═╗\n"), std::string::npos) << terminal.out;
  // The name is padded by its stored bytes: É takes two, so CAFÉ.ZIP counts as 9 and gets 4
  // blanks, and on the screen its counter stands one column further left than the one above. The
  // bidirectional control is spelled out as <U+202E>.
  EXPECT_NE(terminal.out.find("CAFÉ.ZIP    [  0] Café <U+202E> fun\n"), std::string::npos) << terminal.out;
  auto list = runTool({"-d", dir.str(), "list", "1"});
  EXPECT_NE(list.out.find("\tCAFÉ.ZIP\t"), std::string::npos) << list.out;
}

TEST_F(ListingCommand, OutWritesTheFileAndNothingToStandardOutput) {
  std::string page = (dir.path() / "page.html").string();
  auto run = runTool(args({"--format", "html", "--out", page}));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  std::ifstream in(page);
  std::string first;
  std::getline(in, first);
  // getline has taken off the newline, so the first line is compared without it.
  EXPECT_EQ(first, "<!DOCTYPE html>");
  // The parent directories do not exist, so the file cannot be created, which is a failure (1) and
  // not wrong usage (2).
  auto unwritable = runTool(args({"--format", "html", "--out", dir.str() + "/no/such/dir/x.html"}));
  EXPECT_EQ(unwritable.exitCode, 1);
  EXPECT_NE(unwritable.err.find("cannot write the listing"), std::string::npos) << unwritable.err;
}

}  // namespace
}  // namespace tarvick::fsys_tool
