/*
 * Runs the export command on small filebases built in a temporary directory and compares what it
 * prints with exact expected values. The two fixtures write their filebase in SetUp, and a test
 * then passes that directory to the tool with -d. JSON is parsed to check values, and searched as
 * raw text for what parsing hides, namely member order and escapes. CSV is compared as bytes, line
 * ends included. The last two tests need no fixture: one calls csvField directly, the other
 * exports a filebase without rows.
 */
#include "commands/export.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fsys/upkeep.h"
#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::FileSpec;
using testing::runTool;
using testing::writeFilebase;
using Json = nlohmann::json;

// Three records chosen for their edge cases: one with every field filled, one with a null
// description, and one whose name and description hold commas, quotes, a line feed and CP437
// bytes, with date and time words of zero.
class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The values after a name are area, size, downloads, date word, time word and description. No
    // area file is written here, so the texts are read as CP437. One path ends in a backslash and
    // one does not, and both must come out as recorded.
    writeFilebase(dir, {"D:\\FILES\\UTIL", "D:\\FILES\\GAMES\\"},
                  {{"DEMO.ZIP", 1, 1234, 7, 63581, 0x8A5D, "text with\n line feeds"},
                   {"GAME.ARJ", 2, 99, 0, 63581, 0, nullptr},
                   {"CAF\x90,\"1\".ZIP", 2, 5, 1, 0, 0, "a, \"quoted\"\n \xB0 CP437 text"}});
  }
  tarvick::testing::TempDir dir;
};

TEST_F(ExportTest, JsonHasTheDocumentedShape) {
  auto run = runTool({"export", "--format", "json", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Json doc = Json::parse(run.out);
  EXPECT_EQ(doc["format"], 1);
  ASSERT_EQ(doc["paths"].size(), 2u);
  EXPECT_EQ(doc["paths"][0], (Json{{"index", 0}, {"path", "D:\\FILES\\UTIL"}}));
  EXPECT_EQ(doc["paths"][1]["path"], "D:\\FILES\\GAMES\\");

  ASSERT_EQ(doc["files"].size(), 3u);
  const Json& demo = doc["files"][0];
  EXPECT_EQ(demo["id"], 1);
  EXPECT_EQ(demo["name"], "DEMO.ZIP");
  EXPECT_EQ(demo["area"], 1);
  EXPECT_EQ(demo["pathIndex"], 0);
  EXPECT_EQ(demo["uploader"], "System-Upload");
  // 63581 is 124 * 512 + 2 * 32 + 29, so the word holds year 124 counted from 1900, month 2 and
  // day 29: 2024-02-29.
  EXPECT_EQ(demo["dateWord"], 63581);
  EXPECT_EQ(demo["date"], "2024-02-29");
  // 0x8A5D is 35421, or 17 * 2048 + 18 * 32 + 29. The seconds are stored halved, so 29 reads as 58
  // and the time is 17:18:58.
  EXPECT_EQ(demo["timeWord"], 0x8A5D);
  EXPECT_EQ(demo["time"], "17:18:58");
  EXPECT_EQ(demo["size"], 1234);
  EXPECT_EQ(demo["downloads"], 7);
  EXPECT_EQ(demo["downloadable"], true);
  EXPECT_EQ(demo["listed"], true);
  EXPECT_EQ(demo["description"], "text with\n line feeds");
  EXPECT_TRUE(doc["files"][1]["description"].is_null());
  // Byte 0x90 is É in CP437, which is C3 89 in the UTF-8 of the output.
  EXPECT_EQ(doc["files"][2]["name"], "CAF\xC3\x89,\"1\".ZIP");
  // A date word of zero is still printed as a date: its year reads as 2028, and its month and day
  // stay 00 instead of becoming null.
  EXPECT_EQ(doc["files"][2]["date"], "2028-00-00");
  EXPECT_EQ(doc["files"][2]["description"], "a, \"quoted\"\n ░ CP437 text");

  ASSERT_EQ(doc["index"].size(), 3u);
  EXPECT_EQ(doc["index"][0]["name"], "DEMO.ZIP");
  EXPECT_EQ(doc["index"][0]["area"], 1);
  EXPECT_EQ(doc["index"][0]["dateWord"], 63581);
  EXPECT_EQ(doc["index"][0]["fileId"], 1);
  EXPECT_EQ(doc["index"][2]["fileId"], 3);
}

// Searches the raw text because nlohmann::json keeps object members sorted by name, so a parsed
// document could not show the order they were written in.
TEST_F(ExportTest, JsonKeepsTheFieldOrderOfTheIssue) {
  auto run = runTool({"export", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.substr(0, 12), "{\"format\":1,");
  EXPECT_NE(run.out.find("{\"id\":1,\"name\":\"DEMO.ZIP\",\"area\":1,\"pathIndex\":0,"
                         "\"uploader\":\"System-Upload\",\"dateWord\":63581,"
                         "\"date\":\"2024-02-29\","),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.back(), '\n');
}

TEST_F(ExportTest, CsvQuotesAsRfc4180Asks) {
  auto run = runTool({"export", "--format", "csv", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The null description of GAME.ARJ and the sums of the unsummed files are empty fields without
  // quotes. A line feed inside a quoted description stays a bare LF, while each record ends in CR
  // LF.
  std::string expected =
      "id,name,area,pathIndex,uploader,dateWord,date,timeWord,time,size,downloads,downloadable,"
      "listed,description,crc32,sha256\r\n"
      "1,DEMO.ZIP,1,0,System-Upload,63581,2024-02-29,35421,17:18:58,1234,7,true,true,"
      "\"text with\n line feeds\",,\r\n"
      "2,GAME.ARJ,2,1,System-Upload,63581,2024-02-29,0,00:00:00,99,0,true,true,,,\r\n"
      "3,\"CAF\xC3\x89,\"\"1\"\".ZIP\",2,1,System-Upload,0,2028-00-00,0,00:00:00,5,1,true,true,"
      "\"a, \"\"quoted\"\"\n ░ CP437 text\",,\r\n";
  EXPECT_EQ(run.out, expected);
}

// The sums of a summed record follow its description, as sha256sum and
// crc32 print them; a record without has null (JSON) or empty fields.
TEST_F(ExportTest, TheSumsOfASummedRecord) {
  {
    // The inner scope destroys the writer before the tool opens the same filebase.
    std::unique_ptr<fsys::UpkeepWriter> writer;
    std::string message;
    ASSERT_EQ(fsys::UpkeepWriter::open(dir.str(), writer, message), fsys::UpkeepWriter::Status::kOk) << message;
    bool stored = false;
    // The sum is stored as 32 raw bytes, 31 of 01 and one of FE, so 64 hex digits are expected
    // below. The CRC begins with a zero digit to show that it is printed padded to eight digits.
    ASSERT_TRUE(writer->storeSums(2, fsys::FileSums{99, 1, 0x0A0B0C0D, std::string(31, '\x01') + "\xFE"}, stored));
    ASSERT_TRUE(stored);
    ASSERT_EQ(writer->commit(message), fsys::UpkeepWriter::Status::kOk) << message;
  }
  std::string hex;
  for (int i = 0; i < 31; ++i) hex += "01";
  hex += "fe";
  auto json = runTool({"export", "-d", dir.str()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"description\":null,\"crc32\":\"0a0b0c0d\",\"sha256\":\"" + hex + "\"}"),
            std::string::npos)
      << json.out;
  // DEMO.ZIP was given no sums, so both members must be present and null.
  EXPECT_NE(json.out.find("line feeds\",\"crc32\":null,\"sha256\":null}"), std::string::npos) << json.out;
  auto csv = runTool({"export", "--format", "csv", "-d", dir.str()});
  EXPECT_NE(csv.out.find("\r\n2,GAME.ARJ,2,1,System-Upload,63581,2024-02-29,0,00:00:00,99,0,true,true,,0a0b0c0d," +
                         hex + "\r\n"),
            std::string::npos)
      << csv.out;
}

TEST_F(ExportTest, CsvOfPathsAndIndexEntries) {
  auto paths = runTool({"export", "--format", "csv", "--table", "paths", "-d", dir.str()});
  EXPECT_EQ(paths.out, "index,path\r\n0,D:\\FILES\\UTIL\r\n1,D:\\FILES\\GAMES\\\r\n");
  auto index = runTool({"export", "--format", "csv", "--table", "index", "-d", dir.str()});
  EXPECT_EQ(index.out.substr(0, index.out.find("\r\n")),
            "name,area,dateWord,date,timeWord,time,fileId");
  // The leading CR LF ties the match to the start of a record, whatever its place among the
  // entries.
  EXPECT_NE(index.out.find("\r\nDEMO.ZIP,1,63581,2024-02-29,35421,17:18:58,1\r\n"),
            std::string::npos);
}

// A FILE_ID.DIZ may hold what a terminal obeys: a title set by OSC, the
// screen cleared by CSI, a bell, the C1 forms of both, and text turned
// round by a bidirectional override.
const char kHostileDescription[] =
    "\x1B]0;owned\x07\x1B[2J bell\x07 \xC2\x9B" "2J \xC2\x9D" "0;t\xC2\x9C EVIL\xE2\x80\xAE" "PIZ.EXE\n line two";

// Two areas with different code pages, each with one file whose description holds control
// characters. Area 1 names no code page and area 2 is iso-8859-1, where byte 0x9B is the control
// U+009B and 0xE9 is é; CP437 would give ¢ and Θ.
class ExportControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // The literal is split after \x9B because a hex escape takes in all hex digits that follow,
    // and the 2 would become part of it.
    writeFilebase(dir, {"FILES\\UTIL", "FILES\\LATIN"},
                  {{"ART.ZIP", 1, 10, 0, 63581, 0, kHostileDescription},
                   {"LATIN.ZIP", 2, 10, 0, 63581, 0, "\x9B" "2J caf\xE9"}});
    // The order of the blocks numbers the areas, so Latin is area 2, the area of LATIN.ZIP.
    dir.write("File_Areas", "AREABEGIN\nNAME Util\nDLPATH FILES\\UTIL\nAREAEND\n"
                            "AREABEGIN\nCODEPAGE iso-8859-1\nNAME Latin\nDLPATH FILES\\LATIN\nAREAEND\n");
  }
  tarvick::testing::TempDir dir;
};

TEST_F(ExportControls, CsvOnATerminalShowsControlsAsListDoes) {
  auto terminal = runTool({"export", "--format", "csv", "-d", dir.str()}, true);
  ASSERT_EQ(terminal.exitCode, 0) << terminal.err;
  // ESC and BEL appear as their CP437 glyphs, ← and •, while C1 and bidirectional controls appear
  // as <U+XXXX>. The line feed is kept, so the field is still quoted.
  EXPECT_NE(terminal.out.find(",\"←]0;owned•←[2J bell• <U+009B>2J <U+009D>0;t<U+009C> "
                              "EVIL<U+202E>PIZ.EXE\n line two\",,\r\n"),
            std::string::npos)
      << terminal.out;
  EXPECT_NE(terminal.out.find(",<U+009B>2J café,,\r\n"), std::string::npos) << terminal.out;
  for (const char* raw : {"\x1B", "\x07", "\xC2\x9B", "\xC2\x9D", "\xE2\x80\xAE"})
    EXPECT_EQ(terminal.out.find(raw), std::string::npos) << "a control reached the terminal raw";
  // The record's line feed stays a line feed, and every record ends in CR LF
  // (after the two sums' columns, empty where a file is not summed).
  EXPECT_EQ(terminal.out.find("\r\n"), terminal.out.find("sha256\r\n") + 6);

  // In a pipe the fields are the texts themselves, as a program reads them.
  auto piped = runTool({"export", "--format", "csv", "-d", dir.str()});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  // The description is already UTF-8 and must come out byte for byte, not decoded again as CP437.
  EXPECT_NE(piped.out.find(std::string(",\"") + kHostileDescription + "\",,\r\n"), std::string::npos)
      << piped.out;
  EXPECT_NE(piped.out.find(",\xC2\x9B" "2J caf\xC3\xA9,,\r\n"), std::string::npos) << piped.out;
}

// Runs with and without a terminal because JSON takes no account of it: the controls are escaped
// either way, and a parser gets the same text back.
TEST_F(ExportControls, JsonEscapesC1AndBidirectionalControlsAndReadsBackTheSame) {
  for (bool terminal : {false, true}) {
    auto run = runTool({"export", "-d", dir.str()}, terminal);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* raw : {"\x1B", "\x07", "\xC2\x9B", "\xC2\x9D", "\xE2\x80\xAE"})
      EXPECT_EQ(run.out.find(raw), std::string::npos) << "a control written raw";
    EXPECT_NE(run.out.find("\\u009b2J \\u009d0;t\\u009c EVIL\\u202ePIZ.EXE"), std::string::npos) << run.out;
    Json doc = Json::parse(run.out);
    EXPECT_EQ(doc["files"][0]["description"], kHostileDescription);
    EXPECT_EQ(doc["files"][1]["description"], "\xC2\x9B" "2J caf\xC3\xA9");
  }
}

TEST(CsvField, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(csvField("plain text"), "plain text");
  EXPECT_EQ(csvField(""), "");
  EXPECT_EQ(csvField("a,b"), "\"a,b\"");
  // The three quotes at the end are the doubled quote after hi and the one that closes the field.
  EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csvField("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csvField("cr\r"), "\"cr\r\"");
}

TEST(ExportEmpty, AFilebaseWithoutFilesGivesEmptyArrays) {
  tarvick::testing::TempDir dir;
  writeFilebase(dir, {}, {});
  auto run = runTool({"export", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // An array without elements closes on its own line, as the line break before the bracket is
  // written only after a first element.
  EXPECT_EQ(run.out, "{\"format\":1,\n\"paths\":[],\n\"files\":[],\n\"index\":[]}\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
