#include "import/store_descriptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "board/reflow.h"
#include "board/table_directory_search.h"
#include "filebase/fsys_recorder.h"
#include "import/register_files.h"
#include "support/captured_output.h"
#include "support/listing_columns.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

namespace rec = fsys_recorder;

class StoreDescriptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::reset();
    columns = testing::exampleListingColumns();
  }

  // Runs both passes and returns the calls of the description pass alone.
  std::vector<std::string> describe(const AreaList& areas, std::string& printed) {
    FSYSHANDLE handle = 0;
    std::size_t firstPassCalls = 0;
    testing::CapturedOutput out;
    RepeatedNames repeated;
    EXPECT_TRUE(registerFiles(columns, areas, search, handle, out.file(), &repeated));
    firstPassCalls = rec::calls().size();
    result = storeDescriptions(columns, areas, handle, out.file(), nullptr, &repeated);
    printed = out.text();
    return {rec::calls().begin() + static_cast<long>(firstPassCalls), rec::calls().end()};
  }

  testing::TempDir dir;
  TableDirectorySearch search;
  Settings columns;
  bool result = false;
};

TEST_F(StoreDescriptionsTest, LooksUpEveryLineAndStoresFoundFilesReflowed) {
  dir.write("a/FILES.BBS",
            "DEMO.ZIP      [07]   A   demonstration   archive  \r\n"
            "            | continued text\r\n"
            "GONE.ZIP      [00] not on disk\r\n"
            "EMPTY.ZIP     [00]\r\n");
  dir.write("c/FILES.BBS", "DEMO.ZIP      [01] first\nDEMO.ZIP      [02] second\n");
  std::string a = dir.str() + "/a", c = dir.str() + "/c";
  search.add(a, "DEMO.ZIP", {1, 0x21, 0});
  search.add(a, "EMPTY.ZIP", {1, 0x21, 0});
  search.add(c, "DEMO.ZIP", {1, 0x21, 0});
  AreaList areas = {{a, "First", 5}, {dir.str() + "/b", "Broken", 6}, {c, "Third", 7}};

  std::string printed;
  std::vector<std::string> calls = describe(areas, printed);
  EXPECT_TRUE(result);
  EXPECT_EQ(printed,
            "\ncheck Areas ... \ncan`t open files.bbs  in area Broken"
            "\nget Filedescriptions ... \nc`ant open files.bbs  in area Broken");
  std::vector<std::string> expected = {
      "FSYSFINDEXACT(7,\"DEMO.ZIP\",1)",
      "FSYSSETFILEDESCRIPTION(7,\"A demonstration archive\")",
      "FSYSSETFILERECORD(7)",
      "FSYSFINDEXACT(7,\"\",1)",
      "FSYSFINDEXACT(7,\"GONE.ZIP\",1)",
      "FSYSFINDEXACT(7,\"EMPTY.ZIP\",1)",
      "FSYSSETFILEDESCRIPTION(7,\"\")",  // no words: an empty description
      "FSYSSETFILERECORD(7)",
      // The unreadable second area keeps its number: the third is area 3.
      "FSYSFINDEXACT(7,\"DEMO.ZIP\",3)",
      "FSYSSETFILEDESCRIPTION(7,\"first\")",
      "FSYSSETFILERECORD(7)",
      "FSYSFINDEXACT(7,\"DEMO.ZIP\",3)",
      "FSYSSETFILEDESCRIPTION(7,\"second\")",
      "FSYSSETFILERECORD(7)",
      "FSYSCLOSE(7)",
  };
  EXPECT_EQ(calls, expected);
}

// Listings in the demo board's layout: name in 1-12, counter at 15-18,
// description from 20, continuation markers in column 14 (FDESCCONT 14).
struct ContinuationCase {
  const char* name;
  std::string listing;
  std::vector<std::string> lookedUp;                        // names, in order
  std::vector<std::pair<std::string, std::string>> stored;  // file, description
};

void PrintTo(const ContinuationCase& c, std::ostream* os) { *os << c.name; }

class ContinuationLines : public StoreDescriptionsTest,
                          public ::testing::WithParamInterface<ContinuationCase> {};

TEST_P(ContinuationLines, JoinTheDescriptionOfTheFileAbove) {
  const ContinuationCase& c = GetParam();
  columns.descriptionContinuationColumn = 14;
  dir.write("a/FILES.BBS", c.listing);
  std::string a = dir.str() + "/a";
  for (const char* name : {"ONE.ZIP", "TWO.ZIP"}) search.add(a, name, {1, 0x21, 0});
  std::string printed;
  std::vector<std::string> calls = describe({{a, "First", 1}}, printed);
  std::vector<std::string> lookedUp;
  for (const std::string& call : calls)
    // A search by name, or for a name listed twice the search for its line's record.
    if (call.rfind("FSYSFINDEXACT(7,\"", 0) == 0 || call.rfind("FSYSFINDADDED(7,\"", 0) == 0)
      lookedUp.push_back(call.substr(17, call.rfind('"') - 17));
  EXPECT_EQ(lookedUp, c.lookedUp);
  std::vector<std::pair<std::string, std::string>> stored;
  for (const rec::StoredFile& f : rec::storedFiles())
    if (f.hasDescription) stored.emplace_back(f.name, f.description);
  EXPECT_EQ(stored, c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ContinuationLines,
    ::testing::Values(
        ContinuationCase{"BarMarker",
                         "ONE.ZIP       [01] First line of it,\r\n"
                         "             | the second line\r\n"
                         "             |   and the third.\r\n"
                         "TWO.ZIP       [02] Two.\r\n",
                         {"ONE.ZIP", "TWO.ZIP"},
                         {{"ONE.ZIP", "First line of it, the second line and the third."}, {"TWO.ZIP", "Two."}}},
        ContinuationCase{"PlusMarkerAndTabs",
                         "ONE.ZIP       [01] One\n"
                         "      \t      \t+\tmore\n",
                         {"ONE.ZIP"},
                         {{"ONE.ZIP", "One more"}}},
        ContinuationCase{"NoMarkerAndTextFurtherRight",
                         "ONE.ZIP       [01] One\n"
                         "             more\n"
                         "                          and more\n",
                         {"ONE.ZIP"},
                         {{"ONE.ZIP", "One more and more"}}},
        ContinuationCase{"OnlyTheFirstMarkerIsDropped",
                         "ONE.ZIP       [01] One\n"
                         "             || +two\n",
                         {"ONE.ZIP"},
                         {{"ONE.ZIP", "One | +two"}}},
        ContinuationCase{"AMarkerAloneAddsNothingAndKeepsTheRun",
                         "ONE.ZIP       [01] One\n"
                         "             |\n"
                         "             | two\n",
                         {"ONE.ZIP"},
                         {{"ONE.ZIP", "One two"}}},
        ContinuationCase{"UnderAMissingFileContinuesNothing",
                         "ONE.ZIP       [01] One\n"
                         "GONE.ZIP      [00] Not on disk\n"
                         "             | of the missing file\n"
                         "TWO.ZIP       [02] Two\n",
                         {"ONE.ZIP", "GONE.ZIP", "", "TWO.ZIP"},
                         {{"ONE.ZIP", "One"}, {"TWO.ZIP", "Two"}}},
        ContinuationCase{"AHeaderBetweenEndsTheRun",
                         "ONE.ZIP       [01] One\n"
                         "=== Games ===\n"
                         "             | after the header\n"
                         "TWO.ZIP       [02] Two\n",
                         {"ONE.ZIP", "=== Games ==", "", "TWO.ZIP"},
                         {{"ONE.ZIP", "One"}, {"TWO.ZIP", "Two"}}},
        ContinuationCase{"ABlankLineEndsTheRun",
                         "ONE.ZIP       [01] One\n"
                         "      \t\n"
                         "             | after the blank line\n",
                         {"ONE.ZIP", "      \t", ""},
                         {{"ONE.ZIP", "One"}}},
        ContinuationCase{"TextBeforeTheColumnIsNoContinuation",
                         "ONE.ZIP       [01] One\n"
                         "         not a continuation\n"
                         "             | nor this one, the run has ended\n",
                         {"ONE.ZIP", "         not", ""},
                         {{"ONE.ZIP", "One"}}},
        ContinuationCase{"SameFileTwiceEachWithItsOwnLines",
                         "ONE.ZIP       [01] first\n"
                         "             | of the first\n"
                         "ONE.ZIP       [01] second\n"
                         "             | of the second\n",
                         {"ONE.ZIP", "ONE.ZIP"},
                         // Each record its own line's, not both on the newer one.
                         {{"ONE.ZIP", "first of the first"}, {"ONE.ZIP", "second of the second"}}},
        // Thirty words of thirty letters: the reflow keeps what fits its
        // 1023 characters, cut at a word, with at most seven line feeds.
        ContinuationCase{"OverflowIsCutAtAWordByTheReflow",
                         "ONE.ZIP       [01] Long\n" + [] {
                           std::string lines;
                           for (int i = 0; i < 30; ++i)
                             lines += "             | " + std::string(30, static_cast<char>('a' + i % 26)) + "\n";
                           return lines;
                         }(),
                         {"ONE.ZIP"},
                         {{"ONE.ZIP", [] {
                             std::string words[33] = {"Long"};
                             for (int i = 0; i < 30; ++i) words[i + 1] = std::string(30, static_cast<char>('a' + i % 26));
                             return reflowDescription([&] {
                               std::string field = words[0];
                               for (int i = 1; i <= 30; ++i) field += " " + words[i];
                               return field;
                             }());
                           }()}}}),
    [](const ::testing::TestParamInfo<ContinuationCase>& test) { return std::string(test.param.name); });

// A name listed twice, each time with continuation lines: a search by name
// finds only the newer record, so both lines' descriptions went there and
// the older record got none. Each record is now found for its own line;
// the other names keep the calls they always had.
TEST_F(StoreDescriptionsTest, ANameListedTwiceGivesEachRecordItsOwnLines) {
  columns.descriptionContinuationColumn = 14;
  dir.write("a/FILES.BBS",
            "ONE.ZIP       [01] First listing of one,\r\n"
            "             | its second line.\r\n"
            "TWO.ZIP       [02] Two.\r\n"
            "ONE.ZIP       [03] Listed again,\r\n"
            "             | with more.\r\n");
  dir.write("b/FILES.BBS", "ONE.ZIP       [04] Once in this area.\r\n");
  std::string a = dir.str() + "/a", b = dir.str() + "/b";
  for (const char* name : {"ONE.ZIP", "TWO.ZIP"}) search.add(a, name, {1, 0x21, 0});
  search.add(b, "ONE.ZIP", {1, 0x21, 0});
  std::string printed;
  std::vector<std::string> calls = describe({{a, "First", 1}, {b, "Second", 2}}, printed);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "FSYSFINDADDED(7,\"ONE.ZIP\",1,1)",
                       "FSYSSETFILEDESCRIPTION(7,\"First listing of one, its second line.\")",
                       "FSYSSETFILERECORD(7)",
                       "FSYSFINDEXACT(7,\"TWO.ZIP\",1)",
                       "FSYSSETFILEDESCRIPTION(7,\"Two.\")",
                       "FSYSSETFILERECORD(7)",
                       "FSYSFINDADDED(7,\"ONE.ZIP\",1,2)",
                       "FSYSSETFILEDESCRIPTION(7,\"Listed again, with more.\")",
                       "FSYSSETFILERECORD(7)",
                       "FSYSFINDEXACT(7,\"ONE.ZIP\",2)",
                       "FSYSSETFILEDESCRIPTION(7,\"Once in this area.\")",
                       "FSYSSETFILERECORD(7)",
                       "FSYSCLOSE(7)",
                   }));
  std::vector<std::string> stored;
  for (const rec::StoredFile& f : rec::storedFiles())
    stored.push_back(f.name + "|" + std::to_string(f.area) + "|" + f.description);
  EXPECT_EQ(stored, (std::vector<std::string>{"ONE.ZIP|1|First listing of one, its second line.", "TWO.ZIP|1|Two.",
                                              "ONE.ZIP|1|Listed again, with more.", "ONE.ZIP|2|Once in this area."}));

  // Without FDESCCONT every line stands alone, and the board's importer
  // gave each line's description to the newest record: so it stays.
  rec::reset();
  columns.descriptionContinuationColumn = 0;
  calls = describe({{a, "First", 1}}, printed);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("FSYSFINDEXACT(7,\"ONE.ZIP\",1)")), 2);
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("FSYSFINDADDED", 0) == 0; }),
            0);
}

TEST_F(StoreDescriptionsTest, ContinuationOverflowStaysWithinTheDescriptionLimit) {
  columns.descriptionContinuationColumn = 14;
  std::string listing = "ONE.ZIP       [01] start\n";
  for (int i = 0; i < 200; ++i) listing += "             | " + std::string(9, static_cast<char>('a' + i % 26)) + "\n";
  dir.write("a/FILES.BBS", listing);
  std::string a = dir.str() + "/a";
  search.add(a, "ONE.ZIP", {1, 0x21, 0});
  std::string printed;
  describe({{a, "First", 1}}, printed);
  ASSERT_EQ(rec::storedFiles().size(), 1u);
  const std::string& description = rec::storedFiles()[0].description;
  EXPECT_LE(description.size(), kMaxDescriptionLength);
  EXPECT_GT(description.size(), kMaxDescriptionLength - 12);  // cut at the last whole word of ten
  EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 7);
  std::string lastWord = description.substr(description.rfind(' ') + 1);
  EXPECT_EQ(lastWord.size(), 9u) << lastWord;
}

// Listings are read in batches of thousands of lines ahead of the calls, a
// batch holding the lines of one area or of several: an area longer than a
// batch, an area without a listing and a short area after them must still
// give every call and message in order, with nothing lost or doubled where
// one batch ends and the next begins.
TEST_F(StoreDescriptionsTest, ALongListingKeepsEveryCallInOrder) {
  constexpr int kLines = 30001;  // more found files than a batch holds
  std::string listing;
  std::string a = dir.str() + "/a", b = dir.str() + "/b";
  std::vector<std::string> expectedRegistered, expectedDescribed;
  for (int i = 0; i < kLines; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "F%05d.ZIP    [00] text %d\r\n", i, i);
    listing += line;
    std::string name = std::string(line, 10);
    expectedDescribed.push_back("FSYSFINDEXACT(7,\"" + name + "\",1)");
    if (i % 3 == 0) continue;  // not on disk
    search.add(a, name, {static_cast<std::uint32_t>(i), 0x21, 0});
    expectedRegistered.push_back("FSYSSETFILENAME(7,\"" + name + "\")");
    expectedDescribed.push_back("FSYSSETFILEDESCRIPTION(7,\"text " + std::to_string(i) + "\")");
    expectedDescribed.push_back("FSYSSETFILERECORD(7)");
  }
  dir.write("a/FILES.BBS", listing);
  dir.write("b/FILES.BBS", "LAST.ZIP      [00] the end\n");
  search.add(b, "LAST.ZIP", {1, 0x21, 0});
  expectedRegistered.push_back("FSYSSETFILENAME(7,\"LAST.ZIP\")");
  expectedDescribed.insert(expectedDescribed.end(), {"FSYSFINDEXACT(7,\"LAST.ZIP\",3)",
                                                     "FSYSSETFILEDESCRIPTION(7,\"the end\")",
                                                     "FSYSSETFILERECORD(7)", "FSYSCLOSE(7)"});
  std::size_t firstPass = 0;
  {
    FSYSHANDLE handle = 0;
    testing::CapturedOutput out;
    AreaList areas = {{a, "Long", 1}, {dir.str() + "/none", "Broken", 2}, {b, "Short", 3}};
    ASSERT_TRUE(registerFiles(columns, areas, search, handle, out.file()));
    firstPass = rec::calls().size();
    EXPECT_TRUE(storeDescriptions(columns, areas, handle, out.file()));
    EXPECT_EQ(out.text(),
              "\ncheck Areas ... \ncan`t open files.bbs  in area Broken"
              "\nget Filedescriptions ... \nc`ant open files.bbs  in area Broken");
  }
  std::vector<std::string> registered;
  for (std::size_t i = 0; i < firstPass; ++i)
    if (rec::calls()[i].rfind("FSYSSETFILENAME(", 0) == 0) registered.push_back(rec::calls()[i]);
  EXPECT_EQ(registered, expectedRegistered);
  EXPECT_EQ(firstPass, 1 + 3 + 15 * expectedRegistered.size()) << "open, three paths, fifteen calls a file";
  std::vector<std::string> described(rec::calls().begin() + static_cast<long>(firstPass), rec::calls().end());
  EXPECT_EQ(described, expectedDescribed);
}

// A batch of the description pass also ends when its text is large: long
// descriptions must come out whole and in order across that boundary too.
TEST_F(StoreDescriptionsTest, LongDescriptionsKeepEveryCallInOrder) {
  constexpr int kLines = 4000;  // about 4 MB of reflowed text
  std::string listing;
  std::string a = dir.str() + "/a";
  std::vector<std::string> expected;
  for (int i = 0; i < kLines; ++i) {
    char head[32];
    std::snprintf(head, sizeof head, "L%05d.ZIP    [00] ", i);
    std::string words;
    while (words.size() < 990) words += "w" + std::to_string(i) + " ";
    listing += head + words + "\r\n";
    std::string name(head, 10);
    search.add(a, name, {1, 0x21, 0});
    expected.push_back("FSYSFINDEXACT(7,\"" + name + "\",1)");
    expected.push_back("FSYSSETFILEDESCRIPTION(7,\"" + reflowDescription(words) + "\")");
    expected.push_back("FSYSSETFILERECORD(7)");
  }
  expected.push_back("FSYSCLOSE(7)");
  dir.write("a/FILES.BBS", listing);
  std::string printed;
  EXPECT_EQ(describe({{a, "Long", 1}}, printed), expected);
  EXPECT_TRUE(result);
}

// With continuation lines, a description stays open until a line shows it
// does not go on: where a batch ends between a file's line and its
// continuation, the description must still get the continuation's text.
TEST_F(StoreDescriptionsTest, ContinuationsAcrossBatchesJoinTheirDescription) {
  columns.descriptionContinuationColumn = 14;
  constexpr int kFiles = 12000;  // 24,000 lines: more than a batch holds
  // The header puts every file's line at an odd place, so that batches of
  // an even number of lines end between a file's line and its continuation.
  std::string listing = "Header\r\n";
  std::string a = dir.str() + "/a";
  std::vector<std::string> expected = {"FSYSFINDEXACT(7,\"Header\",1)"};
  for (int i = 0; i < kFiles; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, "C%05d.ZIP    [00] first %d\r\n             | then %d\r\n", i, i, i);
    listing += line;
    std::string name = std::string(line, 10);
    search.add(a, name, {1, 0x21, 0});
    expected.push_back("FSYSFINDEXACT(7,\"" + name + "\",1)");
    expected.push_back("FSYSSETFILEDESCRIPTION(7,\"first " + std::to_string(i) + " then " + std::to_string(i) + "\")");
    expected.push_back("FSYSSETFILERECORD(7)");
  }
  expected.push_back("FSYSCLOSE(7)");
  dir.write("a/FILES.BBS", listing);
  std::string printed;
  EXPECT_EQ(describe({{a, "Continued", 1}}, printed), expected);
}

TEST_F(StoreDescriptionsTest, WithNoAreasOnlyClosesTheFilebase) {
  std::string printed;
  std::vector<std::string> calls = describe({}, printed);
  EXPECT_EQ(printed, "\ncheck Areas ... \nget Filedescriptions ... ");
  EXPECT_EQ(calls, (std::vector<std::string>{"FSYSCLOSE(7)"}));
}

// What the filebase had been asked when the commit was announced.
std::vector<std::string> callsAtCommit;
void noteCommit() { callsAtCommit.push_back(rec::calls().empty() ? "" : rec::calls().back()); }

TEST_F(StoreDescriptionsTest, AnnouncesTheCommitAfterTheLastLookupAndBeforeClosing) {
  dir.write("a/FILES.BBS", "DEMO.ZIP      [07] text\n");
  std::string a = dir.str() + "/a";
  search.add(a, "DEMO.ZIP", {1, 0x21, 0});
  AreaList areas = {{a, "First", 5}};
  FSYSHANDLE handle = 0;
  testing::CapturedOutput out;
  ASSERT_TRUE(registerFiles(columns, areas, search, handle, out.file()));
  callsAtCommit.clear();
  EXPECT_TRUE(storeDescriptions(columns, areas, handle, out.file(), noteCommit));
  EXPECT_EQ(callsAtCommit, (std::vector<std::string>{"FSYSSETFILERECORD(7)"}));
  EXPECT_EQ(rec::calls().back(), "FSYSCLOSE(7)");
}

TEST_F(StoreDescriptionsTest, ReportsAFilebaseThatCannotStoreTheImport) {
  rec::behaviour().closeResult = 1;
  std::string printed;
  describe({}, printed);
  EXPECT_FALSE(result);
}

}  // namespace
}  // namespace tarvick
