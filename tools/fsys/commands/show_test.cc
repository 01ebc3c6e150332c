/*
 * Runs fsys show on a small filebase and checks its exit code, output and messages. The fixture
 * writes the records to a temporary directory before each test, and each run is pointed there with
 * -d. Two tests alter that board first: one stores sums through the upkeep writer, the other
 * writes a new filebase with a CP866 area. The expected texts follow from the fixture's values, so
 * a change to a record there must be carried into them.
 */
#include <gtest/gtest.h>

#include "fsys/upkeep.h"
#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

class ShowTest : public ::testing::Test {
 protected:
  // The records differ where show has a choice to make: one name in two areas, a description that
  // is null and one that is empty, and a name with a byte beyond ASCII. There is no File_Areas, so
  // an area is labelled by its number alone.
  void SetUp() override {
    testing::writeFilebase(
        dir, {"D:\\UTIL", "D:\\GAMES"},
        {{"DEMO.ZIP", 1, 1234, 7, 63581, 0x8A5D, "First line\n second line\n"},
         {"DEMO.ZIP", 2, 99, 0, 63581, 0, nullptr},
         {"CAF\x90.ZIP", 2, 5, 1, 63581, 0, ""}});
  }
  tarvick::testing::TempDir dir;
};

TEST_F(ShowTest, TheWholeRecordWithItsIndexEntries) {
  auto run = runTool({"show", "DEMO.ZIP", "1", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Labels are padded to 16 columns. The time word 35421 is 17 * 2048 + 18 * 32 + 29, with the
  // seconds counted in twos, hence 17:18:58. The second description line keeps its own space after
  // the indent of four, and the newline at the end of the text adds no empty line.
  EXPECT_EQ(run.out,
            "DEMO.ZIP\n"
            "  id            1\n"
            "  area          1\n"
            "  path index    0  D:\\UTIL\n"
            "  uploader      System-Upload\n"
            "  date          2024-02-29  (date word 63581)\n"
            "  time          17:18:58  (time word 35421)\n"
            "  size          1234\n"
            "  downloads     7\n"
            "  downloadable  yes\n"
            "  listed        yes\n"
            "  sums          (not summed)\n"
            "  description\n"
            "    First line\n"
            "     second line\n"
            "  index entries\n"
            "    DEMO.ZIP  area 1  2024-02-29  17:18:58\n");
}

// A summed record shows its sums as crc32(1) and sha256sum print them.
TEST_F(ShowTest, TheSumsOfASummedRecord) {
  {
    // The block ends the writer's life before show opens the same filebase.
    std::unique_ptr<fsys::UpkeepWriter> writer;
    std::string message;
    ASSERT_EQ(fsys::UpkeepWriter::open(dir.str(), writer, message), fsys::UpkeepWriter::Status::kOk) << message;
    bool stored = false;
    // Stored for record 1, the DEMO.ZIP of area 1, with its size of 1234. The CRC has its top bit
    // set, and each of the 32 bytes of the SHA-256 must come out as two small hex digits.
    ASSERT_TRUE(writer->storeSums(1, fsys::FileSums{1234, 1, 0xFF00A001, std::string(32, '\xAB')}, stored));
    ASSERT_EQ(writer->commit(message), fsys::UpkeepWriter::Status::kOk) << message;
  }
  auto run = runTool({"show", "DEMO.ZIP", "1", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string sha;
  for (int i = 0; i < 32; ++i) sha += "ab";
  EXPECT_NE(run.out.find("  listed        yes\n  crc32         ff00a001\n  sha256        " + sha + "\n  description\n"),
            std::string::npos)
      << run.out;
}

TEST_F(ShowTest, EveryAreaWithoutAnArea) {
  auto run = runTool({"show", "DEMO.ZIP", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  area          1\n"), std::string::npos);
  // The blank line separates two records, and they come in order of id, so area 1 is shown first.
  EXPECT_NE(run.out.find("\n\nDEMO.ZIP\n  id            2\n  area          2\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  description   (none)\n"), std::string::npos);
}

TEST_F(ShowTest, NamesAreExactUnlessAskedOtherwise) {
  auto wrongCase = runTool({"show", "demo.zip", "-d", dir.str()});
  EXPECT_EQ(wrongCase.exitCode, 1);
  EXPECT_EQ(wrongCase.out, "");
  // The records meant are named, and how to ask for any case.
  EXPECT_NE(wrongCase.err.find("fsys: no file named demo.zip in the filebase; DEMO.ZIP in area 1, DEMO.ZIP in "
                               "area 2 differ in letter case only (fsys show DEMO.ZIP, or fsys show -i "
                               "demo.zip for any case)\n"),
            std::string::npos)
      << wrongCase.err;
  // With the search held to one area a single record is meant, and the message turns from "differ"
  // to "differs".
  auto oneArea = runTool({"show", "demo.zip", "2", "-d", dir.str()});
  EXPECT_NE(oneArea.err.find("in area 2 in the filebase; DEMO.ZIP in area 2 differs in letter case only"),
            std::string::npos)
      << oneArea.err;
  auto run = runTool({"show", "-i", "demo.zip", "2", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // rfind from position 0 matches only at the start, so the record of area 1 cannot have come
  // first.
  EXPECT_EQ(run.out.rfind("DEMO.ZIP\n  id            2\n", 0), 0u) << run.out;
}

// Byte 0x90 is É in CP437. The name may be given as that byte or in UTF-8; both must find the one
// record and print it in UTF-8.
TEST_F(ShowTest, ACp437NameIsFoundByItsBytesOrAsTypedInUtf8) {
  auto bytes = runTool({"show", "CAF\x90.ZIP", "-d", dir.str()});
  EXPECT_EQ(bytes.exitCode, 0) << bytes.err;
  EXPECT_EQ(bytes.out.rfind("CAFÉ.ZIP\n", 0), 0u) << bytes.out;
  EXPECT_NE(bytes.out.find("  description   (empty)\n"), std::string::npos) << bytes.out;
  auto typed = runTool({"show", "CAFÉ.ZIP", "-d", dir.str()});
  EXPECT_EQ(typed.exitCode, 0) << typed.err;
  EXPECT_EQ(typed.out, bytes.out);
  // -i folds the letters of the area's code page, not A-Z alone.
  auto anyCase = runTool({"show", "-i", "café.zip", "-d", dir.str()});
  EXPECT_EQ(anyCase.exitCode, 0) << anyCase.err;
  EXPECT_EQ(anyCase.out, bytes.out);
}

// A Cyrillic name in a CP866 area, typed in small letters: -i finds it, and
// without -i the record meant is named.
TEST_F(ShowTest, AnyCaseIsTheAreasCodePages) {
  // Replaces the fixture's filebase. The byte 0x90 is Р here, not É, so the name reads rightly
  // only in the area's own code page.
  testing::writeFilebase(dir, {"RU"}, {{"\x88\x83\x90\x80.ZIP", 1, 5, 1, 63581, 0, ""}});  // ИГРА.ZIP
  dir.write("File_Areas", "AREABEGIN\nNAME Russian\nDLPATH RU\nCODEPAGE cp866\nAREAEND\n");
  auto anyCase = runTool({"show", "-i", "игра.zip", "-d", dir.str()});
  EXPECT_EQ(anyCase.exitCode, 0) << anyCase.err;
  EXPECT_EQ(anyCase.out.rfind("ИГРА.ZIP\n", 0), 0u) << anyCase.out;
  auto exact = runTool({"show", "игра.zip", "-d", dir.str()});
  EXPECT_EQ(exact.exitCode, 1);
  EXPECT_NE(exact.err.find("ИГРА.ZIP in area 1 Russian differs in letter case only"), std::string::npos) << exact.err;
}

TEST_F(ShowTest, AnUnknownNameIsExitCodeOne) {
  auto run = runTool({"show", "NOPE.ZIP", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  // Takes the last line of a text that ends in a newline: the search starts before that newline,
  // and a text of one line is returned whole. Lines printed ahead of the message thus do not
  // matter.
  auto lastLine = [](const std::string& text) {
    std::size_t start = text.rfind('\n', text.size() - 2);
    return text.substr(start == std::string::npos ? 0 : start + 1);
  };
  EXPECT_EQ(lastLine(run.err), "fsys: no file named NOPE.ZIP in the filebase\n");
  // Area 3 has no records, and the answer is still that the file is not there.
  EXPECT_EQ(lastLine(runTool({"show", "DEMO.ZIP", "3", "-d", dir.str()}).err),
            "fsys: no file named DEMO.ZIP in area 3 in the filebase\n");
}

TEST_F(ShowTest, ANameIsRequired) {
  auto run = runTool({"show", "-d", dir.str()});
  // Bad usage is 2, apart from the 1 of a name that is not found.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("usage: fsys [-d DIR] show"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tarvick::fsys_tool
