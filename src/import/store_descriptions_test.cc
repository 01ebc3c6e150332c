#include "import/store_descriptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filebase/fsys_recorder.h"
#include "import/reflow.h"
#include "import/register_files.h"
#include "import/table_directory_search.h"
#include "support/captured_output.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

namespace rec = fsys_recorder;

class StoreDescriptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::reset();
    columns.fileNameStart = 1;
    columns.fileNameLength = 12;
    columns.downloadCounterStart = 15;
    columns.downloadCounterLength = 4;
    columns.fileDescriptionStart = 20;
  }

  // Runs both passes and returns the calls of the description pass alone.
  std::vector<std::string> describe(const AreaList& areas, std::string& printed) {
    FSYSHANDLE handle = 0;
    std::size_t firstPassCalls = 0;
    testing::CapturedOutput out;
    EXPECT_TRUE(registerFiles(columns, areas, search, handle, out.file()));
    firstPassCalls = rec::calls().size();
    result = storeDescriptions(columns, areas, handle, out.file());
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
