// TICs as hatchers write them, and the ones a toss must send to bad.
#include "echo/tic_file.h"

#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"
#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

// A nodelist hatcher's TIC: CR LF, keywords in capitals and in mixed case,
// the long description over several lines, the path and seen-bys in order,
// a hex date, a password, a keyword this reader has no use for, a Ctrl-Z.
const char kNodediff[] =
    "Area NODEDIFF\r\n"
    "Areadesc Weekly nodelist differences\r\n"
    "Origin 2:2/0\r\n"
    "From 2:5020/1\r\n"
    "To 2:5020/9999\r\n"
    "File NODEDIFF.Z17\r\n"
    "Replaces NODEDIFF.*\r\n"
    "Desc Nodediff for day 017\r\n"
    "LDESC Weekly nodelist difference file.\r\n"
    "LDesc   Apply it to last week's list.\r\n"
    "Size 18234\r\n"
    "Crc 0A1B2C3D\r\n"
    "Date 6592F080\r\n"
    "Created by Hatcher 1.07\r\n"
    "Path 2:2/0 1704122496 Mon Jan 01 15:21:36 2024 UTC\r\n"
    "Path 2:5020/1 1704122501\r\n"
    "Seenby 2:2/0\r\n"
    "Seenby 2:5020/1\r\n"
    "Seenby 2:5020/9999\r\n"
    "App HATCH1 sent\r\n"
    "Pw SeCrEt\r\n"
    "\x1a";

// A small system's TIC: LF only, lower-case keywords, a decimal date and
// the long name of FTS-5006, no Path, Seenby or Created.
const char kPictures[] =
    "area fsx_pics\n"
    "file SUNSET~1.JPG\n"
    "lfile Sunset over the harbour.jpg\n"
    "desc A sunset, 1920x1080\n"
    "crc 1f2e3d4c\n"
    "size 0\n"
    "date 1704122496\n"
    "from 21:1/100@fsxnet\n"
    "pw pics\n";

// Parses both sample TICs into the same object. The empty path and seen-by lists after the second
// one therefore also show that parseTic clears what the first one left.
TEST(TicFile, AsHatchersWriteThem) {
  TicFile tic;
  ASSERT_EQ(parseTic(kNodediff, tic), "");
  EXPECT_EQ(tic.area, "NODEDIFF");
  EXPECT_EQ(tic.areaDescription, "Weekly nodelist differences");
  EXPECT_EQ(tic.file, "NODEDIFF.Z17");
  EXPECT_EQ(tic.longName, "");
  EXPECT_EQ(tic.replaces, "NODEDIFF.*");
  EXPECT_EQ(tic.crc, 0x0A1B2C3Du);
  EXPECT_EQ(tic.size, 18234u);
  EXPECT_EQ(tic.date, 0x6592F080);
  EXPECT_EQ(tic.origin, "2:2/0");
  EXPECT_EQ(tic.from, "2:5020/1");
  // From here on the fields are plain text: the addresses are stored as written and not parsed.
  EXPECT_EQ(tic.to, "2:5020/9999");
  EXPECT_EQ(tic.password, "SeCrEt");
  EXPECT_EQ(tic.created, "by Hatcher 1.07");
  EXPECT_EQ(tic.desc, std::vector<std::string>{"Nodediff for day 017"});
  // A description line keeps its own blanks after the one that ends the keyword.
  EXPECT_EQ(tic.ldesc, (std::vector<std::string>{"Weekly nodelist difference file.", "  Apply it to last week's list."}));
  EXPECT_EQ(tic.path, (std::vector<std::string>{"2:2/0 1704122496 Mon Jan 01 15:21:36 2024 UTC", "2:5020/1 1704122501"}));
  EXPECT_EQ(tic.seenby, (std::vector<std::string>{"2:2/0", "2:5020/1", "2:5020/9999"}));
  // App is a keyword that parseTic has no field for, so the pair keeps the capital A and the value
  // as written.
  EXPECT_EQ(tic.other, (std::vector<std::pair<std::string, std::string>>{{"App", "HATCH1 sent"}}));

  ASSERT_EQ(parseTic(kPictures, tic), "");
  EXPECT_EQ(tic.area, "fsx_pics");
  EXPECT_EQ(tic.file, "SUNSET~1.JPG");
  EXPECT_EQ(tic.longName, "Sunset over the harbour.jpg");
  EXPECT_EQ(tic.crc, 0x1f2e3d4cu);
  // A Size line of 0 has to give a value of 0, which is not the same as an absent size.
  EXPECT_EQ(tic.size, 0u);
  EXPECT_EQ(tic.date, 1704122496);
  EXPECT_EQ(tic.from, "21:1/100@fsxnet");
  EXPECT_TRUE(tic.path.empty());
  EXPECT_TRUE(tic.seenby.empty());
}

// In the first TIC Fullname fills the empty longName and the later Lfile replaces it. In the
// second there is no Lfile, so Fullname stands. The Crc of 0 counts as given in both.
TEST(TicFile, LfileComesBeforeFullnameInAnyOrder) {
  TicFile tic;
  ASSERT_EQ(parseTic("Fullname Long One.zip\nArea A\nLfile Longer One.zip\nFile LONGON~1.ZIP\nCrc 0\n", tic), "");
  EXPECT_EQ(tic.longName, "Longer One.zip");
  ASSERT_EQ(parseTic("Area A\nFile LONGON~1.ZIP\nCrc 0\nFullname Long One.zip\n", tic), "");
  EXPECT_EQ(tic.longName, "Long One.zip");
}

// One TIC that must be refused, with the full message expected. The bytes are a std::string so
// that a case can hold a NUL.
struct BadTic {
  const char* name;
  std::string bytes;
  const char* reason;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadTic. Without it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const BadTic& c, std::ostream* out) { *out << c.name; }

class BadTics : public ::testing::TestWithParam<BadTic> {};

// Compares the complete message, so a change of wording in parseTic needs the same change in the
// cases below.
TEST_P(BadTics, AreRefusedWithTheirReason) {
  TicFile tic;
  EXPECT_EQ(parseTic(GetParam().bytes, tic), GetParam().reason);
}

// 5 characters of "Desc " and 251 more make 256, one over the limit of a line.
const std::string kLongDesc = "Desc " + std::string(251, 'x');

// Cases with a faulty line give the needed keywords before it, so the message can only come from
// that line. The first three have no faulty line and reach the check for needed keywords, which
// names the absent ones in the order Area, File, Crc. The NUL case passes an explicit length,
// because a string made from the bare literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadTics,
    ::testing::Values(
        BadTic{"no Crc", "Area NODEDIFF\r\nFile NODEDIFF.Z17\r\n", "no Crc line, which every TIC needs"},
        BadTic{"nothing needed", "Desc only a description\r\n", "no Area, File, Crc line, which every TIC needs"},
        BadTic{"empty", "", "no Area, File, Crc line, which every TIC needs"},
        BadTic{"a line too long", "Area A\r\nFile F.ZIP\r\nCrc 1\r\n" + kLongDesc + "\r\n",
               "line 4 is 256 characters long, more than the 255 a TIC line holds"},
        BadTic{"a Crc of nine digits", "Area A\nFile F\nCrc 123456789\n",
               "line 3: Crc \"123456789\" is no CRC-32 (up to 8 hex digits)"},
        BadTic{"a Crc that is no hex", "Area A\nFile F\nCrc 12G4\n", "line 3: Crc \"12G4\" is no CRC-32 (up to 8 hex digits)"},
        BadTic{"a size that is no number", "Area A\nFile F\nCrc 1\nSize 12k\n", "line 4: Size \"12k\" is no size in bytes"},
        BadTic{"a date that is no time", "Area A\nFile F\nCrc 1\nDate yesterday\n",
               "line 4: Date \"yesterday\" is no Unix time in hex or decimal"},
        BadTic{"a NUL byte", std::string("Area A\nFile F\0X\nCrc 1\n", 20), "line 2 holds a NUL byte"}),
    tarvick::testing::CaseNamer{});

// 5 and 250 characters make 255, the longest line allowed. The CR LF after it must not be counted,
// or this TIC would be refused.
TEST(TicFile, LineOfExactlyTheLimitIsRead) {
  TicFile tic;
  const std::string desc = "Desc " + std::string(250, 'y');
  ASSERT_EQ(parseTic("Area A\r\nFile F.ZIP\r\nCrc 1\r\n" + desc + "\r\n", tic), "");
  EXPECT_EQ(tic.desc.at(0).size(), 250u);
}

// The same time with capitals, small letters and a 0x prefix must agree. "12345678" has only
// digits but is one short of nine, so it is hex; "123456789abc" has letters and is too long for
// hex; "-1" fails on its sign.
TEST(TicFile, DatesInHexAndDecimal) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"6592F080", 0x6592F080}, {"6592f080", 0x6592F080}, {"0x6592F080", 0x6592F080},
      {"1704122496", 1704122496}, {"12345678", 0x12345678}, {"", std::nullopt},
      {"123456789abc", std::nullopt}, {"-1", std::nullopt},
  };
  for (const auto& [text, date] : cases) EXPECT_EQ(ticDate(text), date) << text;
}

// An empty expected text means the name can be used. Where a name has two faults, as "../ETC.ZIP"
// does, the row also fixes which one is reported.
TEST(TicFile, NamesADownloadDirectoryCannotTake) {
  const std::pair<const char*, const char*> cases[] = {
      {"NODEDIFF.Z17", ""},
      {"Sunset over the harbour.jpg", ""},
      {"../ETC.ZIP", "it holds a directory separator"},
      {"..", "it holds \"..\""},
      {"A..B", "it holds \"..\""},
      {"C:ETC.ZIP", "it names a drive"},
      {"SUB\\FILE.ZIP", "it holds a directory separator"},
      {"/etc/passwd", "it holds a directory separator"},
      {"BELL\a.ZIP", "it holds a control character"},
      {"", "it is empty"},
      {".", "it is dots alone"},
  };
  for (const auto& [name, fault] : cases) EXPECT_EQ(ticNameFault(name), fault) << name;
}

// Covers what readTicFile adds to the parser: the loading, the size limit and the failure to open.
TEST(TicFile, ReadFromDisk) {
  tarvick::testing::TempDir dir;
  TicFile tic;
  EXPECT_EQ(readTicFile(dir.write("A.TIC", kNodediff).string(), tic), "");
  EXPECT_EQ(tic.file, "NODEDIFF.Z17");
  // One byte over the limit, and nothing but empty lines. Were the limit not applied, the answer
  // would be the one about missing keywords.
  EXPECT_EQ(readTicFile(dir.write("B.TIC", std::string(kTicFileLimit + 1, '\n')).string(), tic),
            "is larger than 1 MiB, which no TIC is");
  // Only the beginning is compared, as the rest is the system's own error text.
  EXPECT_NE(readTicFile((dir.path() / "none.tic").string(), tic).find("cannot be read: "), std::string::npos);
}

}  // namespace
}  // namespace tarvick::fsys_tool
