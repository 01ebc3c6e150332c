// Whole imports through the built program into a real filebase, checked with
// the filebase's own export.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "support/export_json.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace tarvick {
namespace {

using nlohmann::json;
using testing::runProcess;

// Columns count from 1. In "DEMO.ZIP      [07] A demonstration archive" the name lies in columns 1
// to 12, the counter "[07]" in 15 to 18, and the description starts at 20. The listings in these
// tests are padded to fit, so a change here means realigning them.
const std::string kParameters =
    "FILENAMESTART 1\r\nFILENAMELEN 12\r\nDLCOUNTERSTART 15\r\nDLCOUNTERLEN 4\r\nFDESCSTART 20\r\n";

// A single area with a single path, which is why rows from such a board read "|1|0|" for area and
// path index.
std::string oneArea(const std::string& path) {
  return "AREABEGIN\r\nNAME Only\r\nDLPATH " + path + "\r\nAREAEND\r\n";
}

class ImportTest : public ::testing::Test {
 protected:
  testing::ProcessResult tarvick(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv = {TARVICK_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, dir.str());
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. Output that is not
  // JSON makes the parser throw, which gtest reports as a failure of the test.
  json exported() {
    auto result = runProcess({FSYS_BINARY, "export", "--format", "json"}, dir.str());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return json::parse(result.out);
  }
  // The files of the export as "name|area|pathIndex|size|downloads".
  std::vector<std::string> fileRows() {
    std::vector<std::string> rows;
    // The export needs a name of its own: looping over exported()["files"] directly would leave
    // the loop with a reference into a destroyed temporary.
    json data = exported();
    for (const json& f : data["files"])
      rows.push_back(f["name"].get<std::string>() + "|" + std::to_string(f["area"].get<int>()) + "|" +
                     std::to_string(f["pathIndex"].get<int>()) + "|" + std::to_string(f["size"].get<long>()) +
                     "|" + std::to_string(f["downloads"].get<long>()));
    return rows;
  }
  testing::TempDir dir;
};

// The demo board as every board without FDESCCONT has it: its parameter
// file without the keyword and its comment, byte for byte the file it was
// before the keyword existed.
void dropContinuationKeyword(const testing::TempDir& dir) {
  std::ifstream in(dir.path() / "tarvick.prm", std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string prm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* line : {"; continuation lines: blank up to column 13, the | or + marker in column 14\r\n",
                           "FDESCCONT 14\r\n"}) {
    std::size_t at = prm.find(line);
    // Guards against an edited example file in which the line is no longer found. A failed ASSERT
    // leaves only this function, not the calling test, and tarvick.prm then stays as it was.
    ASSERT_NE(at, std::string::npos) << line;
    prm.erase(at, std::string(line).size());
  }
  dir.write("tarvick.prm", prm);
}

// Throws when a description is null, so it suits only exports in which each file has a string, if
// only an empty one. ListingRulesEndToEnd has a null description and looks at the fields directly.
std::vector<std::string> descriptions(const json& data) {
  std::vector<std::string> all;
  for (const json& f : data["files"]) all.push_back(f["description"].get<std::string>());
  return all;
}

TEST_F(ImportTest, DemoBoardPrintsTheProgressSequenceAndStoresItsFiles) {
  std::filesystem::copy(TARVICK_EXAMPLES_DIR "/board", dir.path(), std::filesystem::copy_options::recursive);
  dropContinuationKeyword(dir);
  auto result = tarvick();
  EXPECT_EQ(result.exitCode, 0);
  // "help\n\n" is the end of the banner's hint and six characters long, hence the 6 added below.
  // The expected text thus begins with the blank line before "Using".
  std::size_t afterBanner = result.out.find("help\n\n");
  ASSERT_NE(afterBanner, std::string::npos);
  EXPECT_EQ(result.out.substr(afterBanner + 6),
            "\nUsing FileArea-Configfile : File_Areas\nUsing TARVICK-Configfile  : tarvick.prm\n"
            "\nparsing config-file ... \nparsing area-file ... \ncheck Areas ... "
            "\ncan`t open files.bbs  in area Graphics\nget Filedescriptions ... "
            "\nc`ant open files.bbs  in area Graphics");

  json data = exported();
  std::vector<std::string> paths;
  for (const json& p : data["paths"]) paths.push_back(std::to_string(p["index"].get<int>()) + p["path"].get<std::string>());
  // Each string is the index followed directly by the path. Paths are kept as configured: the
  // second has its trailing backslash and the others gain none.
  EXPECT_EQ(paths, (std::vector<std::string>{"0FILES\\UTIL", "1FILES\\GAMES\\", "2FILES\\GFX", "3FILES\\TEXTS"}));
  // Names keep the case of the listing. Path 2 has no rows, yet FAQ.TXT has path index 3: a path
  // takes its index whether or not files were registered from it.
  EXPECT_EQ(fileRows(), (std::vector<std::string>{
                            "PKZ204G.EXE|1|0|2048|42", "LHA255.ZIP|1|0|1500|17", "DISKED.ZIP|1|0|777|3",
                            "SYSMON.ZIP|1|0|4096|0", "HEXVIEW.ZIP|1|0|746|2", "tetris2.zip|2|1|3000|120",
                            "chess.zip|2|1|5120|55", "Maze3D.Zip|2|1|640|8", "STARFALL.ZIP|2|1|717|0",
                            "FAQ.TXT|4|3|56|1", "RULES.TXT|4|3|42|5", "BBSLIST.ZIP|4|3|337|4"}));
  const json& lha = data["files"][1];
  EXPECT_EQ(lha["uploader"], "System-Upload");
  EXPECT_EQ(lha["downloadable"], true);
  EXPECT_EQ(lha["listed"], true);
  // Each description from its file's own line alone: the continuation
  // lines below PKZ204G.EXE and tetris2.zip are looked up and pass.
  EXPECT_EQ(descriptions(data),
            (std::vector<std::string>{
                "PKZIP-compatible archiver, version 2.04g. Creates and",
                "LHA archiver 2.55 for OS/2 and DOS, small and fast, handles LZH\n archives of every level, with a "
                "test mode and a self-extracting\n option.",
                "Sector-level disk editor with undo.",
                "System monitor: shows processes, threads and memory use in a\n window.",
                "",
                "Falling blocks, the classic. Two players on one keyboard.",
                "Chess against the computer, five levels, with an opening book\n of several thousand positions, a "
                "move list that can be saved\n and loaded, and hints for beginners.",
                "First-person maze runner.",
                "",
                "Frequently asked questions about this board.",
                "House rules. Please read before you upload.",
                "",
            }));
  // One index entry for each of the twelve files, in the same order, so entry 5 can be held
  // against file 5. Its id and date word must be equal to those of the file record.
  ASSERT_EQ(data["index"].size(), 12u);
  EXPECT_EQ(data["index"][5]["name"], "tetris2.zip");
  EXPECT_EQ(data["index"][5]["area"], 2);
  EXPECT_EQ(data["index"][5]["fileId"], data["files"][5]["id"]);
  EXPECT_EQ(data["index"][5]["dateWord"], data["files"][5]["dateWord"]);
}

// With FDESCCONT, as the demo board ships, the two files with continuation
// lines get their whole descriptions; nothing else of the filebase differs
// from the import without the keyword.
TEST_F(ImportTest, DemoBoardWithContinuationLinesStoresWholeDescriptions) {
  std::filesystem::copy(TARVICK_EXAMPLES_DIR "/board", dir.path(), std::filesystem::copy_options::recursive);
  auto joined = tarvick();
  EXPECT_EQ(joined.exitCode, 0);
  // Exported before the filebase is removed, since the second import needs a fresh one: a run adds
  // to the records it finds, as ImportsAreAddedAndEachIsOneTransaction shows.
  json withKeyword = exported();
  std::filesystem::remove(dir.path() / "filebase.db");
  dropContinuationKeyword(dir);
  auto alone = tarvick();
  EXPECT_EQ(alone.exitCode, 0);
  // Joining lines must not show in the progress output either.
  EXPECT_EQ(joined.out, alone.out);
  json without = exported();

  // Without the keyword this description stops at "Creates and". The continuation is joined with a
  // blank, and the line break falls after "extracts", so the joined text is wrapped as a whole
  // rather than broken where the listing's line ended.
  EXPECT_EQ(withKeyword["files"][0]["description"],
            "PKZIP-compatible archiver, version 2.04g. Creates and extracts\n ZIP archives, with long "
            "command-line options.");
  EXPECT_EQ(withKeyword["files"][5]["description"],
            "Falling blocks, the classic. Two players on one keyboard. Needs\n a colour screen; the speed rises "
            "with every level.");
  // The dates come from the files' times, which the two imports share.
  EXPECT_EQ(testing::withoutDescriptions(withKeyword, {0u, 5u}), testing::withoutDescriptions(without, {0u, 5u}));
}

// fsys's CODEPAGE lines are lines the import passes over: with them the
// filebase holds the same bytes and the run prints the same text.
TEST_F(ImportTest, CodePageLinesChangeNothingAnImportDoes) {
  std::filesystem::copy(TARVICK_EXAMPLES_DIR "/board", dir.path(), std::filesystem::copy_options::recursive);
  // The dump is the filebase's schema and rows as SQL text, so comparing two of them also covers
  // what the JSON export may not show. env looks sqlite3 up in the PATH.
  auto dump = [&] {
    auto result = runProcess({"/usr/bin/env", "sqlite3", "filebase.db", ".dump"}, dir.str());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  };
  auto plain = tarvick();
  ASSERT_EQ(plain.exitCode, 0);
  const std::string without = dump();
  // Without this check two dumps that hold no rows would pass as equal.
  ASSERT_NE(without.find("INSERT INTO"), std::string::npos) << without;
  std::filesystem::remove(dir.path() / "filebase.db");

  std::ifstream in(dir.path() / "File_Areas", std::ios::binary);
  std::string areas((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The inner search finds the first AREABEGIN, and the outer one starts a character behind it, so
  // this is the start of the second area.
  const std::size_t second = areas.find("AREABEGIN", areas.find("AREABEGIN") + 1);
  ASSERT_NE(second, std::string::npos);
  // "AREABEGIN\r\n" has 11 characters, so the text goes in at offset 10, between CR and LF. It
  // brings its own LF first and its CR last, and the old LF then ends the new line. The result is
  // "AREABEGIN\r\nCODEPAGE cp850 and more\r\n", with both lines ending in CR LF.
  areas.insert(second + std::string("AREABEGIN\r\n").size() - 1, "\nCODEPAGE cp850 and more\r");
  // Together with the line inside the second area this covers the keyword before the first area
  // and after the last, there with a name that is no code page.
  dir.write("File_Areas", "CODEPAGE cp866\r\n" + areas + "CODEPAGE bogus\r\n");
  auto coded = tarvick();
  EXPECT_EQ(coded.exitCode, 0);
  EXPECT_EQ(coded.out, plain.out);
  EXPECT_EQ(dump(), without);
}

// A board put together from three collections, each listing in columns of
// its own: the board's, long names padded to column 32 without a counter,
// and short ones with continuation lines. Each area read in the board's
// columns would lose names or cut descriptions inside a word.
struct ThreeLayoutBoard {
  static constexpr const char* kLongNames = "FILENAMESTART 1\r\nFILENAMELEN 30\r\nFDESCSTART 32\r\n";
  static constexpr const char* kContinued =
      "FILENAMESTART 1\r\nFILENAMELEN 12\r\nDLCOUNTERSTART 0\r\nDLCOUNTERLEN 0\r\nFDESCSTART 14\r\nFDESCCONT 14\r\n";

  static std::string areaFile(bool withParams) {
    auto block = [&](const char* name, const char* path, const char* params) {
      return std::string("AREABEGIN\r\nNAME ") + name + "\r\nDLPATH " + path + "\r\n" +
             (withParams && params != nullptr ? std::string("PARAMS ") + params + "\r\n" : "") + "AREAEND\r\n";
    };
    return block("Base", "base", nullptr) + block("LongNames", "cd1", "layouts\\cd1.prm") +
           block("Continued", "cd2", "layouts\\cd2.prm");
  }

  static void write(const testing::TempDir& dir) {
    dir.write("tarvick.prm", kParameters);
    dir.write("layouts/cd1.prm", kLongNames);
    dir.write("layouts/cd2.prm", kContinued);
    dir.write("base/BASE.ZIP", "1");
    dir.write("base/FILES.BBS", "BASE.ZIP      [07] The board's own layout\r\n");
    dir.write("cd1/Norton_Commander_5_full.zip", "22");
    dir.write("cd1/short.zip", "333");
    dir.write("cd1/FILES.BBS",
              "Norton_Commander_5_full.zip    The file manager, whole\r\n"
              "short.zip                      A short name in long columns\r\n");
    dir.write("cd2/GAME.ZIP", "4444");
    dir.write("cd2/TOOL.ZIP", "55555");
    dir.write("cd2/FILES.BBS",
              "GAME.ZIP     Falling blocks,\r\n"
              "             | two players.\r\n"
              "TOOL.ZIP     A disk tool\r\n");
  }
};

TEST_F(ImportTest, EachAreaIsReadInTheColumnsOfItsParamsLine) {
  ThreeLayoutBoard::write(dir);
  dir.write("File_Areas", ThreeLayoutBoard::areaFile(true));
  auto result = tarvick();
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_NE(result.out.find("\nparsing area-file ... \nparsing config-file of area LongNames ... "
                            "\nparsing config-file of area Continued ... \ncheck Areas ... "),
            std::string::npos)
      << result.out;
  EXPECT_EQ(fileRows(), (std::vector<std::string>{"BASE.ZIP|1|0|1|7", "Norton_Commander_5_full.zip|2|1|2|0",
                                                  "short.zip|2|1|3|0", "GAME.ZIP|3|2|4|0", "TOOL.ZIP|3|2|5|0"}));
  EXPECT_EQ(descriptions(exported()),
            (std::vector<std::string>{"The board's own layout", "The file manager, whole",
                                      "A short name in long columns", "Falling blocks, two players.",
                                      "A disk tool"}));
}

// Without the lines the area file is read as it always was: the areas in
// the board's columns, the run's text and the filebase those of a board
// that never had them, the long names lost as before.
TEST_F(ImportTest, WithoutParamsLinesTheBoardsColumnsReadEveryArea) {
  ThreeLayoutBoard::write(dir);
  auto dump = [&] {
    auto result = runProcess({"/usr/bin/env", "sqlite3", "filebase.db", ".dump"}, dir.str());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  };
  dir.write("File_Areas", ThreeLayoutBoard::areaFile(false));
  auto plain = tarvick();
  ASSERT_EQ(plain.exitCode, 0) << plain.out;
  EXPECT_EQ(plain.out.find("config-file of area"), std::string::npos) << plain.out;
  EXPECT_EQ(fileRows(), (std::vector<std::string>{"BASE.ZIP|1|0|1|7", "short.zip|2|1|3|0", "GAME.ZIP|3|2|4|0",
                                                  "TOOL.ZIP|3|2|5|0"}));
  const std::string without = dump();

  // Lines that name the board's own parameter file change no byte.
  std::filesystem::remove(dir.path() / "filebase.db");
  dir.write("layouts/cd1.prm", kParameters);
  dir.write("layouts/cd2.prm", kParameters);
  dir.write("File_Areas", ThreeLayoutBoard::areaFile(true));
  auto same = tarvick();
  ASSERT_EQ(same.exitCode, 0) << same.out;
  EXPECT_EQ(dump(), without);
}

// An area's parameter file that cannot be read ends the run before the
// filebase is touched: the board's columns would garble that area.
TEST_F(ImportTest, AMissingParamsFileEndsTheRunBeforeTheFilebase) {
  ThreeLayoutBoard::write(dir);
  dir.write("File_Areas", ThreeLayoutBoard::areaFile(true));
  std::filesystem::remove(dir.path() / "layouts/cd2.prm");
  auto result = tarvick();
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.out.find("\nparsing config-file of area Continued ... can't open config-file : layouts\\cd2.prm\n"),
            std::string::npos)
      << result.out;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db"));
}

// fsys toss's TAG lines are passed over as well, inside a block and out.
TEST_F(ImportTest, EchoTagLinesChangeNothingAnImportDoes) {
  std::filesystem::copy(TARVICK_EXAMPLES_DIR "/board", dir.path(), std::filesystem::copy_options::recursive);
  auto dump = [&] {
    auto result = runProcess({"/usr/bin/env", "sqlite3", "filebase.db", ".dump"}, dir.str());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  };
  auto plain = tarvick();
  ASSERT_EQ(plain.exitCode, 0);
  const std::string without = dump();
  ASSERT_NE(without.find("INSERT INTO"), std::string::npos) << without;
  std::filesystem::remove(dir.path() / "filebase.db");

  std::ifstream in(dir.path() / "File_Areas", std::ios::binary);
  std::string areas((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t first = areas.find("AREABEGIN");
  const std::size_t second = areas.find("AREABEGIN", first + 1);
  ASSERT_NE(second, std::string::npos);
  areas.insert(second + std::string("AREABEGIN\r\n").size() - 1, "\nTAG NODEDIFF extra\r");
  areas.insert(first + std::string("AREABEGIN\r\n").size() - 1, "\nTAG FSX_PICS\r");
  dir.write("File_Areas", "TAG OUTSIDE\r\n" + areas + "TAG\r\n");
  auto tagged = tarvick();
  EXPECT_EQ(tagged.exitCode, 0);
  EXPECT_EQ(tagged.out, plain.out);
  EXPECT_EQ(dump(), without);
}

TEST_F(ImportTest, ListingRulesEndToEnd) {
  dir.write("tarvick.prm", kParameters);
  dir.write("File_Areas", oneArea("area"));
  // Exists on disk on purpose: if the import followed "../OUT.ZIP" it would find a file and a row
  // would appear. A missing file would prove nothing.
  dir.write("OUT.ZIP", "not in the area");
  dir.write("area/DEMO.ZIP", "1234567");
  dir.write("area/twice.zip", "22");
  dir.write("area/wild1.zip", "333");
  // One byte longer than wild1.zip, so the size in the row tells which of the two files the
  // pattern matched.
  dir.write("area/wild2.zip", "4444");
  dir.write("area/.hidden", "5");
  dir.write("area/LAST.ZIP", "666666");
  std::filesystem::create_directory(dir.path() / "area/subdir.zip");
  // One rule a line. The last has no line end, so a reader that needs one would lose LAST.ZIP or
  // its counter of 42.
  dir.write("area/files.bbs",
            "DEMO.ZIP      [07] A demonstration archive\r\n"
            "../OUT.ZIP    [01] reaches out of the area\r\n"
            "TWICE.ZIP     [01] first line\r\n"
            "TWICE.ZIP     [02] second line\r\n"
            "WILD?.ZIP     [03] a pattern\r\n"
            ".hidden       [04] hidden\r\n"
            "subdir.zip    [05] a directory\r\n"
            "missing.zip   [06] not on disk\r\n"
            "LAST.ZIP      [42] no line feed at the end");
  auto result = tarvick();
  EXPECT_EQ(result.exitCode, 0) << result.out;
  // Names come from the listing and sizes from the disk: "twice.zip" is found for TWICE.ZIP
  // regardless of case and gives size 2. The pattern makes a single row under its own text, with
  // the 3 bytes of wild1.zip. The path out of the area, the hidden file, the directory and the
  // missing file leave no row.
  EXPECT_EQ(fileRows(), (std::vector<std::string>{"DEMO.ZIP|1|0|7|7", "TWICE.ZIP|1|0|2|1", "TWICE.ZIP|1|0|2|2",
                                                  "WILD?.ZIP|1|0|3|3", "LAST.ZIP|1|0|6|42"}));
  json files = exported()["files"];
  EXPECT_EQ(files[0]["description"], "A demonstration archive");
  // Both records of a file listed twice exist; the later line's description
  // goes to the later record.
  EXPECT_TRUE(files[1]["description"].is_null());
  EXPECT_EQ(files[2]["description"], "second line");
  EXPECT_EQ(files[4]["description"], "no line feed at the end");
}

// FDATESOURCE: the date of a file whose last write (set as `touch -d` sets
// it) lies years before its birth on this disk, as after a copy.
TEST_F(ImportTest, DateSourceChoosesBirthOrLastWrite) {
  // Child processes inherit TZ, so touch reads its time and the programs convert theirs in the
  // same zone. That lets the test expect exactly 06:07:08 below.
  testing::TimeZone zone("UTC");
  dir.write("File_Areas", oneArea("area"));
  dir.write("area/FILES.BBS", "OLD.ZIP       [01] made in 2003, copied today\r\n");
  dir.write("area/OLD.ZIP", "old");
  auto touched = runProcess({"/usr/bin/touch", "-d", "2003-04-05 06:07:08", "area/OLD.ZIP"}, dir.str());
  ASSERT_EQ(touched.exitCode, 0) << touched.err;
  struct statx info {};
  ASSERT_EQ(::statx(AT_FDCWD, dir.at("area/OLD.ZIP").c_str(), 0, STATX_BTIME | STATX_MTIME, &info), 0);
  // Not every file system records a birth time; the returned mask says whether this one filled it
  // in.
  const bool born = (info.stx_mask & STATX_BTIME) != 0;

  struct Case {
    const char* parameters;
    bool lastWrite;
  };
  // Where there is no birth time, the default and CREATED are expected to fall back to the last
  // write, so their flag is !born. MODIFIED gives the last write on any disk.
  const Case cases[] = {{"", !born}, {"FDATESOURCE CREATED\r\n", !born}, {"FDATESOURCE MODIFIED\r\n", true}};
  std::optional<json> withoutKeyword;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    // Each round needs a fresh filebase, or the single-file check below would count earlier
    // records as well. In the first round there is nothing to remove, which is no error.
    std::filesystem::remove(dir.path() / "filebase.db");
    dir.write("tarvick.prm", kParameters + c.parameters);
    auto result = tarvick();
    ASSERT_EQ(result.exitCode, 0) << result.out;
    // A keyword the program did not know might be named in its output; its absence shows that the
    // line was taken quietly.
    EXPECT_EQ(result.out.find("FDATESOURCE"), std::string::npos) << result.out;
    json data = exported();
    ASSERT_EQ(data["files"].size(), 1u);
    const json& file = data["files"][0];
    if (c.lastWrite) {
      EXPECT_EQ(file["date"], "2003-04-05");
      EXPECT_EQ(file["time"], "06:07:08");
    } else {
      // The birth time is the moment the test ran, so it can only be told apart from 2003 and not
      // compared with a fixed value.
      EXPECT_NE(file["date"], "2003-04-05") << "the birth time, not the last write";
    }
    EXPECT_EQ(data["index"][0]["dateWord"], file["dateWord"]);
    // Without the keyword the filebase is the one CREATED makes.
    if (!withoutKeyword) {
      withoutKeyword = data;
    } else if (!c.lastWrite || !born) {
      // With a birth time only the CREATED round gets here, since MODIFIED must give another date.
      // Without one all rounds use the last write, so both later exports must equal the first.
      EXPECT_EQ(data, *withoutKeyword);
    }
  }
}

// A name listed twice, each with continuation lines: each record gets its
// own line's description with the lines under it, and a word of a
// continuation line finds the record it belongs to.
TEST_F(ImportTest, ANameListedTwiceKeepsEachLinesContinuations) {
  // The marker column is 14: the continuation lines below have 13 blanks and then the bar.
  dir.write("tarvick.prm", kParameters + "FDESCCONT 14\r\n");
  dir.write("File_Areas", oneArea("area"));
  dir.write("area/TWICE.ZIP", "22");
  dir.write("area/FILES.BBS",
            "TWICE.ZIP     [01] The first entry,\r\n"
            "             | with a quokka below it.\r\n"
            "TWICE.ZIP     [02] The second entry,\r\n"
            "             | with a wombat below it.\r\n");
  auto result = tarvick();
  ASSERT_EQ(result.exitCode, 0) << result.out;
  EXPECT_EQ(fileRows(), (std::vector<std::string>{"TWICE.ZIP|1|0|2|1", "TWICE.ZIP|1|0|2|2"}));
  // The marker and the blanks around it are gone and a single blank joins the parts: "entry," and
  // "with" become "entry, with".
  EXPECT_EQ(descriptions(exported()), (std::vector<std::string>{"The first entry, with a quokka below it.",
                                                                "The second entry, with a wombat below it."}));
  // Searches for a word that stands only in a continuation line, so a match shows that the joined
  // text, not just the listing's first line, can be searched.
  auto found = runProcess({FSYS_BINARY, "find", "--text", "quokka"}, dir.str());
  EXPECT_EQ(found.exitCode, 0) << found.err;
  EXPECT_NE(found.out.find("The first entry, with a quokka"), std::string::npos) << found.out;
}

TEST_F(ImportTest, ImportsAreAddedAndEachIsOneTransaction) {
  dir.write("tarvick.prm", kParameters);
  dir.write("File_Areas", oneArea("area"));
  // Ends in a bare LF, unlike the CR LF listings above, and is read the same way.
  dir.write("area/FILES.BBS", "A.ZIP         [01] first\n");
  dir.write("area/A.ZIP", "a");
  ASSERT_EQ(tarvick().exitCode, 0);
  ASSERT_EQ(tarvick().exitCode, 0);
  // Nothing checks what an earlier run registered: the second run adds again.
  EXPECT_EQ(fileRows(), (std::vector<std::string>{"A.ZIP|1|0|1|1", "A.ZIP|1|0|1|1"}));
}

TEST_F(ImportTest, FilebaseThatCannotBeOpenedIsNoSuccess) {
  dir.write("tarvick.prm", kParameters);
  dir.write("File_Areas", oneArea("area"));
  dir.write("area/FILES.BBS", "A.ZIP         [01] first\n");
  dir.write("area/A.ZIP", "a");
  // A directory in the place of the filebase makes opening it fail whatever rights the test runs
  // with, which taking away permissions would not do for root.
  std::filesystem::create_directory(dir.path() / "filebase.db");
  auto result = tarvick();
  EXPECT_EQ(result.exitCode, 1);
  // The failure is reported after "check Areas", so both configuration files were read before the
  // filebase was opened.
  EXPECT_NE(result.out.find("\ncheck Areas ... can't open the filebase in the current directory\n"),
            std::string::npos)
      << result.out;
  // The run must leave what stood in the filebase's place as it was, with no file created inside
  // it.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "filebase.db"));
}

}  // namespace
}  // namespace tarvick
