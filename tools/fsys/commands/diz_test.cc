/*
 * Runs the diz subcommand from its command line against small boards written to a temporary
 * directory, and checks the exit code, the printed report and the descriptions read back
 * afterwards through a new FilebaseReader. The fixture's board gives one record to each way a file
 * can be taken or skipped, and a separate board mixes download paths to test the merge by record
 * id. The expected texts spell out record numbers and totals, which follow from the order and
 * number of the rows given to writeFilebase. A row added in the middle therefore shifts the
 * numbers that several tests expect.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

#include "fsys/filebase_reader.h"
#include "fsys/upkeep.h"
#include "fsys_tool_test_support.h"
#include "support/archive_maker.h"

namespace tarvick::fsys_tool {
namespace {

using tarvick::testing::makeArchive;
using testing::runTool;

// CP437 block characters around the title: stored as these bytes.
const std::string kDiz = "\xDB STARFALL 1.2 \xDB\r\nCatch the stars.\r\n\r\n\x1A";

std::string twelveLines() {
  std::string text;
  for (int i = 1; i <= 12; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// A board of two areas: A holds an archive of each kind the command meets,
// B's only file is gone from disk.
class DizCommandTest : public ::testing::Test {
 protected:
  // Rows get record ids 1 to 9 in this order. An empty description and a null one both make a
  // record a candidate without --replace; LISTED.ZIP has text and so becomes one only with it.
  void SetUp() override {
    testing::writeFilebase(dir, {"A", "B"},
                           {{"GOOD.ZIP", 1, 0, 0, 63581, 0, ""},
                            {"LISTED.ZIP", 1, 0, 0, 63581, 0, "From the listing"},
                            {"PLAIN.ZIP", 1, 0, 0, 63581, 0, nullptr},
                            {"SECRET.ZIP", 1, 0, 0, 63581, 0, ""},
                            {"CUT.TGZ", 1, 0, 0, 63581, 0, ""},
                            {"README.TXT", 1, 0, 0, 63581, 0, ""},
                            {"BIG.ZIP", 1, 0, 0, 63581, 0, ""},
                            {"TWELVE.7Z", 1, 0, 0, 63581, 0, ""},
                            {"gone.zip", 2, 0, 0, 63581, 0, ""}});
    // The names here give the report its labels, such as "1 Utilities", and let --area accept a
    // name instead of a number.
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH A\nAREAEND\nAREABEGIN\nNAME Games\nDLPATH B\nAREAEND\n");
    // The name on disk is in lower case while the record says GOOD.ZIP, so taking this description
    // depends on a directory search that ignores case. The report still prints the record's
    // spelling.
    dir.write("A/good.zip", makeArchive({"zip", "", "", ""}, {{"GOOD.EXE", "MZ"}, {"FILE_ID.DIZ", kDiz}}));
    // The entry's name is in lower case too, and the report repeats it as the archive spells it:
    // "took file_id.diz".
    dir.write("A/LISTED.ZIP", makeArchive({"zip", "", "", ""}, {{"file_id.diz", "From the archive\r\n"}}));
    dir.write("A/PLAIN.ZIP", makeArchive({"zip", "", "", ""}, {{"README", "no diz here"}}));
    // This encryption covers an entry's data but leaves its name readable, which is why the skip
    // reason can still name FILE_ID.DIZ.
    dir.write("A/SECRET.ZIP", makeArchive({"zip", "", "zip:encryption=traditional", "pw"},
                                          {{"FILE_ID.DIZ", kDiz}}));
    // The description sits behind 100000 bytes of another entry, and only the first half of the
    // compressed bytes reaches the disk, so the gzip stream breaks off before its end.
    std::string tgz = makeArchive({"ustar", "gzip", "", ""},
                                  {{"DATA.BIN", std::string(100000, 'x')}, {"FILE_ID.DIZ", kDiz}});
    dir.write("A/CUT.TGZ", tgz.substr(0, tgz.size() / 2));
    dir.write("A/README.TXT", "Just a text.\r\n");
    // 70000 bytes is over the limit of 64 KiB (65536 bytes). Such an entry is skipped whole, not
    // shortened as one with too many lines is.
    dir.write("A/BIG.ZIP", makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", std::string(70000, 'x')}}));
    dir.write("A/TWELVE.7Z", makeArchive({"7zip", "", "", ""}, {{"FILE_ID.DIZ", twelveLines()}}));
    std::filesystem::create_directories(dir.path() / "B");
  }

  // Every record's description, null ones as "(null)".
  std::map<std::string, std::string> descriptions() {
    std::unique_ptr<fsys::FilebaseReader> reader;
    std::string message;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. The null check below then keeps a failed open from crashing the test.
    EXPECT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk)
        << message;
    std::map<std::string, std::string> all;
    if (!reader) return all;
    reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
      // Keyed by name, so two records with the same name would collapse into one; the fixture's
      // names are distinct.
      all[*f.name] = f.description.value_or("(null)");
      return true;
    });
    return all;
  }

  // GoogleTest builds a new fixture object for each test, so descriptions stored by one test are
  // not seen by the next.
  tarvick::testing::TempDir dir;
};

// Record 2 is absent because it already has a description. The text stops at the opening bracket,
// leaving the detail of the damage out of the comparison.
const char* const kReport =
    "1 Utilities  GOOD.ZIP  record 1: took FILE_ID.DIZ, 2 lines\n"
    "1 Utilities  PLAIN.ZIP  record 3: skipped: no FILE_ID.DIZ\n"
    "1 Utilities  SECRET.ZIP  record 4: skipped: FILE_ID.DIZ is encrypted\n"
    "1 Utilities  CUT.TGZ  record 5: skipped: damaged archive (";

TEST_F(DizCommandTest, TakesWhatTheArchivesHoldAndSaysWhyItSkipsTheRest) {
  std::map<std::string, std::string> before = descriptions();
  auto run = runTool({"diz", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.substr(0, std::string(kReport).size()), kReport) << run.out;
  EXPECT_NE(run.out.find("\n1 Utilities  README.TXT  record 6: skipped: not an archive libarchive reads"),
            std::string::npos)
      << run.out;
  // Nine records less LISTED.ZIP make 8 files; GOOD.ZIP and TWELVE.7Z are taken, which leaves 6
  // skipped.
  EXPECT_NE(run.out.find("\n1 Utilities  BIG.ZIP  record 7: skipped: FILE_ID.DIZ larger than 64 KiB\n"
                         "1 Utilities  TWELVE.7Z  record 8: took FILE_ID.DIZ, 10 lines\n"
                         "2 Games  gone.zip  record 9: skipped: not on disk in B\n"
                         "fsys diz: 8 files, took 2 descriptions, skipped 6\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("LISTED.ZIP"), std::string::npos) << "a described record is left alone";

  std::map<std::string, std::string> after = descriptions();
  // The CP437 bytes are kept as they are, CRLF becomes a plain newline, and the blank line and the
  // 0x1A at the end are dropped. That is why the report counts 2 lines.
  EXPECT_EQ(after["GOOD.ZIP"], "\xDB STARFALL 1.2 \xDB\nCatch the stars.");
  EXPECT_EQ(after["TWELVE.7Z"], "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline 10");
  for (const char* unchanged : {"LISTED.ZIP", "PLAIN.ZIP", "SECRET.ZIP", "CUT.TGZ", "README.TXT", "BIG.ZIP",
                                "gone.zip"})
    EXPECT_EQ(after[unchanged], before[unchanged]) << unchanged;

  // A second run finds nothing more to take from those it took.
  auto again = runTool({"diz", "-d", dir.str()});
  EXPECT_EQ(again.exitCode, 0);
  // The two records taken before now have descriptions and are no longer candidates: 8 - 2 = 6.
  EXPECT_NE(again.out.find("fsys diz: 6 files, took 0 descriptions, skipped 6\n"), std::string::npos)
      << again.out;
}

TEST_F(DizCommandTest, ReplaceTakesTheArchiveOverTheListing) {
  // The area is given in lower case to show that names match whatever their case.
  auto run = runTool({"diz", "--replace", "--area", "utilities", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1 Utilities  LISTED.ZIP  record 2: took file_id.diz, 1 line\n"), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("gone.zip"), std::string::npos) << "--area keeps to its area";
  // The eight records of area 1 are all candidates now. LISTED.ZIP joins GOOD.ZIP and TWELVE.7Z as
  // taken, so 5 are skipped.
  EXPECT_NE(run.out.find("fsys diz: 8 files, took 3 descriptions, skipped 5\n"), std::string::npos) << run.out;
  EXPECT_EQ(descriptions()["LISTED.ZIP"], "From the archive");
}

TEST_F(DizCommandTest, DryRunChangesNothing) {
  std::map<std::string, std::string> before = descriptions();
  struct stat beforeStat {};
  ASSERT_EQ(::stat((dir.path() / "filebase.db").c_str(), &beforeStat), 0);
  auto run = runTool({"diz", "--dry-run", "--replace", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("1 Utilities  GOOD.ZIP  record 1: would take FILE_ID.DIZ, 2 lines\n"),
            std::string::npos)
      << run.out;
  // Without --area the missing gone.zip counts as well: 9 files, 3 that would be taken and 6
  // skipped.
  EXPECT_NE(run.out.find("fsys diz --dry-run: 9 files, would take 3 descriptions, skipped 6; nothing was "
                         "changed\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(descriptions(), before);
}

TEST_F(DizCommandTest, AMissingForeignOrBusyFilebaseIsExitCodeOne) {
  tarvick::testing::TempDir empty;
  auto missing = runTool({"diz", "-d", empty.str()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("fsys: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(empty.path() / "filebase.db")) << "diz never creates a filebase";

  tarvick::testing::TempDir foreign;
  foreign.write("filebase.db", "this is no SQLite database, but somebody's file");
  auto refused = runTool({"diz", "-d", foreign.str()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.out, "");

  // Another writer holds the filebase: diz waits as an import would, then
  // gives up with the import's words and changes nothing.
  std::unique_ptr<fsys::UpkeepWriter> other;
  std::string message;
  // The writer stays open while the command runs. The fixture matters here: with nothing to take,
  // store() would not be called and the run would not ask for the writer.
  ASSERT_EQ(fsys::UpkeepWriter::open(dir.str(), other, message), fsys::UpkeepWriter::Status::kOk) << message;
  auto busy = runTool({"diz", "-d", dir.str()});
  EXPECT_EQ(busy.exitCode, 1);
  EXPECT_NE(busy.err.find("another program is writing to the filebase"), std::string::npos) << busy.err;
  other.reset();
  EXPECT_EQ(descriptions()["GOOD.ZIP"], "");
}

// The two cases fail at different points: an unknown name is refused when the argument is
// resolved, while a number is accepted there and fails when the filebase is asked whether the area
// exists.
TEST_F(DizCommandTest, AnUnknownAreaIsExitCodeOne) {
  auto run = runTool({"diz", "--area", "Graphics", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("no area named Graphics"), std::string::npos) << run.err;
  // A number the filebase does not know is no area either, as for list.
  auto number = runTool({"diz", "--area", "9", "-d", dir.str()});
  EXPECT_EQ(number.exitCode, 1);
  EXPECT_EQ(number.err, "fsys: no area 9 in the filebase\n");
  EXPECT_EQ(number.out, "");
}

// Records of several download paths in turn, as years of imports leave
// them: diz reads one directory after another, but reports in the
// filebase's order and stores each description into its own record.
TEST(DizOrder, ReportsInStoredOrderWhateverTheDirectoryOrder) {
  tarvick::testing::TempDir dir;
  // Area 3 has no recorded download path.
  testing::writeFilebase(dir, {"A", "B"},
                         {{"A1.ZIP", 1, 0, 0, 63581, 0, ""},
                          {"B1.ZIP", 2, 0, 0, 63581, 0, ""},
                          {"C1.ZIP", 3, 0, 0, 63581, 0, ""},
                          {"A2.ZIP", 1, 0, 0, 63581, 0, "listed"},
                          {"B2.ZIP", 2, 0, 0, 63581, 0, nullptr},
                          {"A3.ZIP", 1, 0, 0, 63581, 0, ""},
                          {"B3.ZIP", 2, 0, 0, 63581, 0, ""}});
  dir.write("File_Areas", "AREABEGIN\nNAME One\nDLPATH A\nAREAEND\nAREABEGIN\nNAME Two\nDLPATH B\nAREAEND\n");
  // Each description names its own file, so one stored into the wrong record would show in the
  // final comparison. A2.ZIP has an archive too, but its record is described and must stay
  // "listed".
  for (const char* name : {"A/A1.ZIP", "A/A2.ZIP", "B/B1.ZIP", "B/B2.ZIP"})
    dir.write(name, makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", std::string("diz of ") + name}}));
  dir.write("A/A3.ZIP", "no archive");
  std::filesystem::create_directories(dir.path() / "B");

  auto run = runTool({"diz", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The candidates are grouped by path as records 1 and 6 for A, 2, 5 and 7 for B, and 3 without a
  // path; merged by id they come out as 1, 2, 3, 5, 6, 7. Area 3 prints as a bare number because
  // File_Areas names just two areas.
  EXPECT_EQ(run.out,
            "1 One  A1.ZIP  record 1: took FILE_ID.DIZ, 1 line\n"
            "2 Two  B1.ZIP  record 2: took FILE_ID.DIZ, 1 line\n"
            "3  C1.ZIP  record 3: skipped: no download path is recorded for it\n"
            "2 Two  B2.ZIP  record 5: took FILE_ID.DIZ, 1 line\n"
            "1 One  A3.ZIP  record 6: skipped: not an archive libarchive reads (Unrecognized archive format)\n"
            "2 Two  B3.ZIP  record 7: skipped: not on disk in B\n"
            "fsys diz: 6 files, took 3 descriptions, skipped 3\n");

  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  ASSERT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
  std::string stored;
  reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
    stored += *f.name + "=" + f.description.value_or("(null)") + ";";
    return true;
  });
  EXPECT_EQ(stored, "A1.ZIP=diz of A/A1.ZIP;B1.ZIP=diz of B/B1.ZIP;C1.ZIP=;A2.ZIP=listed;B2.ZIP=diz of B/B2.ZIP;"
                    "A3.ZIP=;B3.ZIP=;");
}

TEST_F(DizCommandTest, ShowsProgressOnATerminalOnly) {
  std::ostringstream out, err;
  Invocation invocation{out, err};
  // Set by hand because the progress display depends on this flag and not on the stream. The dry
  // run leaves the filebase as it was, so the second run below meets the same candidates.
  invocation.errIsTerminal = true;
  const char* argv[] = {"fsys", "diz", "--dry-run", "-d", dir.path().c_str()};
  EXPECT_EQ(runFsys(5, argv, invocation), 0);
  // The carriage return lets each update overwrite the last on the same terminal line.
  EXPECT_NE(err.str().find("\rfsys: area 1 Utilities: "), std::string::npos) << err.str();
  EXPECT_EQ(runTool({"diz", "--dry-run", "-d", dir.str()}).err, "");
}

}  // namespace
}  // namespace tarvick::fsys_tool
