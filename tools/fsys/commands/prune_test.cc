// fsys prune over a table of filebases: which records go, which stay, what
// it prints, and that a dry run changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"
#include "support/case_name.h"
#include "support/environment_variable.h"

namespace tarvick::fsys_tool {
namespace {

using testing::FileSpec;
using testing::runTool;

// Read as binary, so that two calls compare a file byte for byte. A file that cannot be opened
// gives an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The records left, as "id:area:name".
std::vector<std::string> records(const tarvick::testing::TempDir& dir) {
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  // An EXPECT, because gtest's ASSERT macros need a function that returns void. The test goes on
  // after a failure, hence the check of the reader below.
  EXPECT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message),
            fsys::FilebaseReader::Status::kOk)
      << message;
  std::vector<std::string> out;
  if (!reader) return out;
  reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
    out.push_back(std::to_string(*f.id) + ":" + std::to_string(*f.area) + ":" + *f.name);
    return true;
  });
  return out;
}

// One run of the tool: the state before it, its arguments, and the records and total expected
// after it. The same arguments are also run with --dry-run added.
struct PruneCase {
  const char* name;
  // Ids run on from one import to the next: two files, then one, then one give records 1 to 4. A
  // later import of the same name adds a record, which is how the duplicates come about.
  std::vector<std::vector<FileSpec>> imports;  // one import each, in order
  std::vector<std::string> onDisk;             // "AREA/NAME" below the board
  std::vector<std::string> args;
  std::vector<std::string> left;
  // Without its opening words: the test puts "removed" or "would remove" in front, so one text
  // serves both the real and the dry run.
  std::string total;  // the last line printed
};

// gtest finds this by its name and signature and prints the case by its title instead of as raw
// bytes.
void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }

class Prune : public ::testing::TestWithParam<PruneCase> {
 protected:
  void SetUp() override {
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n"
              "AREABEGIN\nNAME Games\nDLPATH TWO\nAREAEND\n");
    // Both directories exist even when a case puts no file in them, so that a missing file is
    // missing from a directory that can be read.
    std::filesystem::create_directories(dir.path() / "ONE");
    std::filesystem::create_directories(dir.path() / "TWO");
    const PruneCase& c = GetParam();
    // A case without imports still needs a filebase with no records in it; with no filebase at all
    // the prune would end with exit code 1.
    if (c.imports.empty()) testing::writeFilebase(dir, {"ONE", "TWO"}, {});
    for (const auto& files : c.imports) testing::writeFilebase(dir, {"ONE", "TWO"}, files);
    // Only the name counts here, so one byte of content is enough.
    for (const auto& path : c.onDisk) dir.write(path, "x");
  }
  tarvick::testing::TempDir dir;
};

// The last line without its newline. For "a\nb\n" the end is 3, the search backwards from 2 finds
// the newline at 1, and the result is "b". Text with no earlier newline comes back whole, and
// empty text stays empty.
std::string lastLine(const std::string& text) {
  std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
  std::size_t start = text.rfind('\n', end ? end - 1 : 0);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// Runs each case three times on one board: dry, for real, and for real again. The dry run comes
// first because it has to leave the filebase as the real run expects it.
TEST_P(Prune, RemovesWhatItSaysAndKeepsTheRest) {
  const PruneCase& c = GetParam();
  std::vector<std::string> before = records(dir);
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"-d", dir.str()});

  std::vector<std::string> dry = args;
  dry.push_back("--dry-run");
  // The whole file is compared as well as the records, since records() shows only id, area and
  // name and would miss a change to anything else.
  std::string bytes = readFile(dir.path() / "filebase.db");
  auto preview = runTool(dry);
  ASSERT_EQ(preview.exitCode, 0) << preview.err;
  EXPECT_EQ(records(dir), before) << "a dry run changes nothing";
  EXPECT_EQ(readFile(dir.path() / "filebase.db"), bytes);

  auto run = runTool(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // A prune that succeeds has nothing to say on the error stream.
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(records(dir), c.left);
  EXPECT_EQ(lastLine(run.out), "fsys prune: removed " + c.total);
  EXPECT_EQ(lastLine(preview.out), "fsys prune --dry-run: would remove " + c.total +
                                       "; nothing was changed");
  // The same lines, but for the verb.
  std::string removed = run.out.substr(0, run.out.rfind("fsys prune"));
  // Both reports are cut at the last "fsys prune", where the total line starts; the totals were
  // compared above and differ in more than the verb.
  std::string wouldRemove = preview.out.substr(0, preview.out.rfind("fsys prune"));
  // 12 is the length of "would remove", and 11 below that of "would merge". The search goes on
  // from the replaced spot, and as the new text does not contain the old, the loop comes to its
  // end.
  for (std::size_t at = 0; (at = wouldRemove.find("would remove", at)) != std::string::npos;)
    wouldRemove.replace(at, 12, "removed");
  for (std::size_t at = 0; (at = wouldRemove.find("would merge", at)) != std::string::npos;)
    wouldRemove.replace(at, 11, "merged");
  // With the verbs made equal, the dry run has to have announced exactly what the real run then
  // reported, in the same order.
  EXPECT_EQ(removed, wouldRemove);
  // A second prune finds nothing more.
  auto again = runTool(args);
  // Nothing left to do is a success, not an error. Only the start of the line is compared, because
  // the rest depends on the options of the case.
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(lastLine(again.out).rfind("fsys prune: removed 0 records", 0), 0u) << again.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Prune,
    ::testing::Values(
        PruneCase{"duplicates in one area merge into the oldest",
                  {{{"A.ZIP", 1}, {"B.ZIP", 1}}, {{"A.ZIP", 1}}, {{"A.ZIP", 1}}},
                  {},
                  {"prune", "--duplicates"},
                  {"1:1:A.ZIP", "2:1:B.ZIP"},
                  "2 records, merging 1 name into its oldest record"},
        PruneCase{"the same name in two areas is no duplicate",
                  {{{"A.ZIP", 1}, {"A.ZIP", 2}}, {{"A.ZIP", 2}}},
                  {},
                  {"prune", "--duplicates"},
                  {"1:1:A.ZIP", "2:2:A.ZIP"},
                  "1 record, merging 1 name into its oldest record"},
        PruneCase{"duplicates of one area only",
                  {{{"A.ZIP", 1}, {"A.ZIP", 2}}, {{"A.ZIP", 1}, {"A.ZIP", 2}}},
                  {},
                  {"prune", "--duplicates", "--area", "Games"},
                  {"1:1:A.ZIP", "2:2:A.ZIP", "3:1:A.ZIP"},
                  "1 record, merging 1 name into its oldest record"},
        PruneCase{"names that differ in case, of no file on disk, stay apart",
                  {{{"A.ZIP", 1}, {"a.zip", 1}, {"A.Zip", 1}}},
                  {},
                  {"prune", "--duplicates"},
                  {"1:1:A.ZIP", "2:1:a.zip", "3:1:A.Zip"},
                  "0 records"},
        // The sysop wrote DISKED.ZIP in small letters: the import found
        // the same file under the new spelling and registered it so.
        PruneCase{"names that differ in case are merged when they are one file on disk, in the newest spelling",
                  {{{"DISKED.ZIP", 1}}, {{"DISKED.ZIP", 1}}, {{"disked.zip", 1}}},
                  {"ONE/DISKED.ZIP"},
                  {"prune", "--duplicates"},
                  {"1:1:disked.zip"},
                  "2 records, merging 1 name into its oldest record"},
        PruneCase{"spellings of a file merge; of no file, per area and of another area they do not",
                  {{{"A.ZIP", 1}, {"B.ZIP", 1}, {"a.zip", 2}}, {{"a.zip", 1}, {"b.zip", 1}, {"B.ZIP", 1}}},
                  {"ONE/A.ZIP", "TWO/A.ZIP"},
                  {"prune", "--duplicates"},
                  {"1:1:a.zip", "2:1:B.ZIP", "3:2:a.zip", "5:1:b.zip"},
                  "2 records, merging 2 names into their oldest records"},
        PruneCase{"spellings of a file merge once the missing records are gone",
                  {{{"A.ZIP", 1}, {"GONE.ZIP", 1}}, {{"a.zip", 1}, {"gone.zip", 1}}},
                  {"ONE/a.zip"},
                  {"prune", "--duplicates", "--missing"},
                  {"1:1:a.zip"},
                  "3 records (1 duplicate, 2 missing), merging 1 name into its oldest record"},
        PruneCase{"missing files go, present ones stay, in any case",
                  {{{"HERE.ZIP", 1}, {"GONE.ZIP", 1}, {"here2.zip", 2}, {"GONE.ZIP", 2}}},
                  {"ONE/HERE.ZIP", "TWO/HERE2.ZIP"},
                  {"prune", "--missing"},
                  {"1:1:HERE.ZIP", "3:2:here2.zip"},
                  "2 records"},
        PruneCase{"missing files of one area",
                  {{{"GONE.ZIP", 1}, {"GONE.ZIP", 2}}},
                  {},
                  {"prune", "--missing", "--area", "1"},
                  {"2:2:GONE.ZIP"},
                  "1 record"},
        PruneCase{"both at once count each record once",
                  {{{"A.ZIP", 1}, {"GONE.ZIP", 1}}, {{"A.ZIP", 1}, {"GONE.ZIP", 1}}},
                  {"ONE/A.ZIP"},
                  {"prune", "--duplicates", "--missing"},
                  {"1:1:A.ZIP"},
                  "3 records (1 duplicate, 2 missing), merging 1 name into its oldest record"},
        PruneCase{"an empty filebase",
                  {},
                  {},
                  {"prune", "--duplicates", "--missing"},
                  {},
                  "0 records (0 duplicate, 0 missing)"}),
    tarvick::testing::CaseNamer{});

// The full report of a run with one merge and one missing file, compared byte for byte, so a
// change of wording or order in the report has to be made here too.
TEST(PruneCommand, SaysWhatItRemovedAndWhy) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n");
  std::filesystem::create_directories(dir.path() / "ONE");
  // The board counted downloads and diz described A.ZIP; the next import
  // found it grown, with the listing's stale count and no text.
  testing::writeFilebase(dir, {"ONE"}, {{"A.ZIP", 1, 1, 47, 63581, 0x8A5D, "from the archive"},
                                        {"GONE\x1B[2J.ZIP", 1}});
  // This becomes record 3: a larger size and a later time than record 1, but a lower count and an
  // empty description. The merged record therefore has to draw on both: size and date from 3, the
  // count of 47 and the text from 1.
  testing::writeFilebase(dir, {"ONE"}, {{"A.ZIP", 1, 2, 42, 63581, 0x8A7D, ""}});
  // Two bytes, the size that record 3 states.
  dir.write("ONE/A.ZIP", "xy");
  auto run = runTool({"prune", "--duplicates", "--missing", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The escape byte in the second name is printed as a visible arrow, so the name cannot act on
  // the terminal. GONE is record 2, and its line gives the full path that was looked for.
  EXPECT_EQ(run.out,
            "merged  1 Utilities  A.ZIP  into record 1, removing record 3\n"
            "    size 2, date 2024-02-29 17:19:58, downloadable yes, listed yes: from record 3, the newest\n"
            "    downloads 47: from record 1, the largest count\n"
            "    description: from record 1, the newest that has one\n"
            "removed  1 Utilities  GONE←[2J.ZIP  record 2  2024-02-29: " + dir.str() +
                "/ONE/GONE←[2J.ZIP is not on disk\n"
            "fsys prune: removed 2 records (1 duplicate, 1 missing), merging 1 name into its oldest record\n");
}

// Records of one file under names that differ in case: the merge says
// which spelling stays and which file they are, and the kept record and
// its index entry carry that spelling, so that the listing's line finds it.
TEST(PruneCommand, MergesTheSpellingsOfOneFileIntoTheNewest) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n");
  // Three imports of one name in three spellings give records 1, 2 and 3, with download counts of
  // 3, 4 and 4. Only the last has size 2.
  testing::writeFilebase(dir, {"ONE"}, {{"DISKED.ZIP", 1, 1, 3, 63581, 0x8A5D, "Sector-level disk editor."}});
  testing::writeFilebase(dir, {"ONE"}, {{"Disked.Zip", 1, 1, 4, 63581, 0x8A5D, "Sector-level disk editor."}});
  testing::writeFilebase(dir, {"ONE"}, {{"disked.zip", 1, 2, 4, 63581, 0x8A7D, "Sector-level disk editor."}});
  // This file is what makes the three spellings one name; without it they would stay apart, as the
  // table above shows.
  dir.write("ONE/DISKED.ZIP", "xy");
  auto run = runTool({"prune", "--duplicates", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Records 2 and 3 tie at 4 downloads and the report names record 2, the earlier. All three have
  // a description, so the newest one's is taken.
  EXPECT_EQ(run.out,
            "merged  1 Utilities  DISKED.ZIP  into record 1, removing records 2, 3\n"
            "    name disked.zip: from record 3, the newest; the names differ in case only and are one file on "
            "disk, DISKED.ZIP\n"
            "    size 2, date 2024-02-29 17:19:58, downloadable yes, listed yes: from record 3, the newest\n"
            "    downloads 4: from record 2, the largest count\n"
            "    description: from record 3, the newest that has one\n"
            "fsys prune: removed 2 records, merging 1 name into its oldest record\n");
  // Opened after the run, so that it reads what the prune has stored and not what it printed.
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  ASSERT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
  std::vector<std::string> named;
  // Looks the record up by name and area: the new spelling has to lead to record 1, which now
  // carries record 3's size.
  ASSERT_TRUE(reader->forEachFileNamed("disked.zip", 1, [&](const fsys::FileRecord& f) {
    named.push_back(std::to_string(*f.id) + ":" + *f.name + ":" + std::to_string(*f.size));
    return true;
  }));
  EXPECT_EQ(named, std::vector<std::string>{"1:disked.zip:2"});
  std::vector<fsys::IndexRow> index;
  // Goes over the whole index, so that an entry left behind for record 2 or 3 would be seen.
  reader->forEachIndexEntry([&](const fsys::IndexRow& r) {
    index.push_back(r);
    return true;
  });
  // An ASSERT, since the lines below read the first element.
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].name, "disked.zip");
  EXPECT_EQ(index[0].fileId, 1);
}

// Without a recorded download path there is nowhere to look, and a record
// is not taken for missing on no evidence.
TEST(PruneCommand, ARecordWithoutADownloadPathIsKept) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n");
  std::filesystem::create_directories(dir.path() / "ONE");
  // One directory is given but two areas are used, so ELSEWHERE.ZIP in area 2 has no download
  // path, while GONE.ZIP in area 1 has one and is not there.
  testing::writeFilebase(dir, {"ONE"}, {{"GONE.ZIP", 1}, {"ELSEWHERE.ZIP", 2}});
  auto run = runTool({"prune", "--missing", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The record that could not be checked is counted in the total line, so the sysop learns that it
  // was passed over.
  EXPECT_EQ(lastLine(run.out),
            "fsys prune: removed 1 record; 1 record without a recorded download path kept "
            "unchecked");
  // Record 2 keeps its id; the removal of record 1 does not renumber it.
  EXPECT_EQ(records(dir), std::vector<std::string>{"2:2:ELSEWHERE.ZIP"});
}

// The report of a real run waits in a temporary file until the commit:
// without one the prune does not begin, and a dry run cannot report its
// missing files either.
TEST(PruneCommand, WithoutRoomForItsReportChangesNothing) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n");
  std::filesystem::create_directories(dir.path() / "ONE");
  testing::writeFilebase(dir, {"ONE"}, {{"A.ZIP", 1}, {"GONE.ZIP", 1}});
  // A second A.ZIP, record 3, makes a duplicate, and GONE.ZIP has no file, so each call below has
  // something it would report.
  testing::writeFilebase(dir, {"ONE"}, {{"A.ZIP", 1}});
  dir.write("ONE/A.ZIP", "x");
  const std::vector<std::string> before = records(dir);
  // Never created, so a temporary file cannot be made in it.
  const std::string gone = (dir.path() / "gone").string();
  tarvick::testing::EnvironmentVariable tmpdir("TMPDIR", gone);
  // All three calls need the temporary file: two real runs, and a dry run that looks for missing
  // files.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"prune", "--duplicates"}, {"prune", "--missing", "--dry-run"},
        {"prune", "--duplicates", "--missing"}}) {
    std::vector<std::string> call = args;
    call.insert(call.end(), {"-d", dir.str()});
    auto run = runTool(call);
    EXPECT_EQ(run.exitCode, 1) << args[1];
    // Nothing may be printed as removed, not even in part, when the run cannot go through.
    EXPECT_EQ(run.out, "") << args[1];
    EXPECT_EQ(run.err, "fsys: cannot make a temporary file in " + gone +
                           ": No such file or directory; nothing was changed\n")
        << args[1];
    // Checked after each call, so that a change is laid to the call that made it.
    EXPECT_EQ(records(dir), before) << args[1];
  }
}

// Each refusal has its exit code: 2 for a call that does not say what to prune, 1 for a filebase
// that is absent or cannot be read.
TEST(PruneCommand, UsageAndRefusals) {
  tarvick::testing::TempDir dir;
  auto none = runTool({"prune", "-d", dir.str()});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("usage: fsys [-d DIR] prune"), std::string::npos) << none.err;
  auto missing = runTool({"prune", "--duplicates", "-d", dir.str()});
  EXPECT_EQ(missing.exitCode, 1);
  // A search that may match only at position 0 tests how the message starts.
  EXPECT_EQ(missing.err.rfind("fsys: no filebase in " + dir.str(), 0), 0u) << missing.err;
  // The failed call must not leave a new, empty filebase behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db"));
  // A file of the right name with other content: it has to be refused and left byte for byte as it
  // was.
  dir.write("filebase.db", std::string(4096, 'x'));
  auto foreign = runTool({"prune", "--duplicates", "-d", dir.str()});
  EXPECT_EQ(foreign.exitCode, 1);
  EXPECT_NE(foreign.err.find("cannot be read as a filebase"), std::string::npos) << foreign.err;
  EXPECT_EQ(readFile(dir.path() / "filebase.db"), std::string(4096, 'x'));
}

TEST(PruneCommand, AnUnknownAreaChangesNothing) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n");
  // Two records of one name, so a prune that overlooked the area would remove one and the count of
  // 2 below would fail.
  testing::writeFilebase(dir, {"ONE"}, {{"A.ZIP", 1}, {"A.ZIP", 1}});
  auto run = runTool({"prune", "--duplicates", "--area", "Games", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  // The message lists the areas there are, so that the right name can be picked from it.
  EXPECT_EQ(run.err, "fsys: no area named Games; areas are: 1 Utilities\n");
  EXPECT_EQ(records(dir).size(), 2u);
  // A number the filebase does not know is no area either, as for list.
  auto number = runTool({"prune", "--duplicates", "--area", "9", "-d", dir.str()});
  // An area given by number gets a message of its own, without the list of names.
  EXPECT_EQ(number.exitCode, 1);
  EXPECT_EQ(number.err, "fsys: no area 9 in the filebase\n");
  EXPECT_EQ(records(dir).size(), 2u);
}

}  // namespace
}  // namespace tarvick::fsys_tool

namespace tarvick::fsys_tool {
namespace {

// Records of two directories stored by turns are looked at one directory
// after the other (each listed once), and reported so: by download path,
// then in stored order.
TEST(PruneMissing, OneDirectoryAfterAnother) {
  tarvick::testing::TempDir dir;
  dir.write("File_Areas",
            "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n"
            "AREABEGIN\nNAME Games\nDLPATH TWO\nAREAEND\n");
  std::filesystem::create_directories(dir.path() / "ONE");
  std::filesystem::create_directories(dir.path() / "TWO");
  // The ids come out as A 1, B 2, C 3, D 4 and E 5, with areas 1 and 2 mixed.
  testing::writeFilebase(dir, {"ONE", "TWO"}, {{"A.ZIP", 1}, {"B.ZIP", 2}});
  testing::writeFilebase(dir, {"ONE", "TWO"}, {{"C.ZIP", 1}, {"D.ZIP", 2}, {"E.ZIP", 1}});
  // C.ZIP is the one file present, so record 3 is missing from the expected order.
  dir.write("ONE/C.ZIP", "x");
  // A dry run is enough, since it reports in the order of a real one.
  auto run = runTool({"prune", "--missing", "--dry-run", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> order;
  // Collects the id after each "  record ", which is 9 characters long, up to the next space. The
  // two leading spaces keep the total line, with its "4 records", from matching.
  for (std::size_t at = 0; (at = run.out.find("  record ", at)) != std::string::npos; at += 9)
    order.push_back(run.out.substr(at + 9, run.out.find(' ', at + 9) - at - 9));
  // ONE's records 1 and 5 come before TWO's 2 and 4; by id alone 5 would be last.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "5", "2", "4"})) << run.out;
}

}  // namespace
}  // namespace tarvick::fsys_tool
