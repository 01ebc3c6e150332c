#include "import/register_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/table_directory_search.h"
#include "filebase/fsys_recorder.h"
#include "support/captured_output.h"
#include "support/listing_columns.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

namespace rec = fsys_recorder;

class RegisterFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { rec::reset(); }
  testing::TempDir dir;
  testing::CapturedOutput out;
  TableDirectorySearch search;
};

TEST_F(RegisterFilesTest, MakesTheFifteenCallsPerFileInOrder) {
  dir.write("util/FILES.BBS",
            "Utility files\r\n"
            "DEMO.ZIP      [07] A demonstration archive\r\n"
            "            | second line of the description\r\n"
            "MISSING.ZIP   [01] not on disk\r\n"
            "tool.arj      [12] lower case\r\n");
  dir.write("games/FILES.BBS", "GAME.ZIP      [00] a game\n");
  std::string util = dir.str() + "/util";
  std::string games = dir.str() + "/games";
  search.add(util, "DEMO.ZIP", {1234, 0x5859, 0x7A21});  // 2024-02-25 in DOS years
  search.add(util, "tool.arj", {99, 0x0021, 0});
  search.add(games, "GAME.ZIP", {5, 0x0021, 0});
  AreaList areas = {{util, "Utilities", 10}, {dir.str() + "\\missing\\", "Nowhere", 20}, {games, "Games", 30}};

  FSYSHANDLE handle = 0;
  ASSERT_TRUE(registerFiles(testing::exampleListingColumns(), areas, search, handle, out.file()));
  EXPECT_EQ(handle, 7u);
  EXPECT_EQ(out.text(), "\ncheck Areas ... \ncan`t open files.bbs  in area Nowhere");

  std::vector<std::string> expected = {
      "FSYSOPEN(\".\\\",1)",
      "FSYSWRITEFILEPATH(7,0,\"" + util + "\")",
      "FSYSSETINDEXRECORDOFFSET(7,-1)",
      "FSYSSETFILENAME(7,\"DEMO.ZIP\")",
      "FSYSSETFILEAREA(7,1)",
      "FSYSSETUPLOADER(7,\"System-Upload\")",
      "FSYSSETFILEDATE(7,date=0xF859,time=0x7A21)",
      "FSYSSETFILESIZE(7,1234)",
      "FSYSSETTIMESDL(7,7)",
      "FSYSSETDLABLE(7,1)",
      "FSYSSETLISTED(7,1)",
      "FSYSSETPATHINDEX(7,0)",
      "FSYSSETFILERECORD(7)",
      "FSYSSETINDEXFILENAME(7,\"DEMO.ZIP\")",
      "FSYSSETINDEXAREANUMBER(7,1)",
      "FSYSSETINDEXENTRYDATE(7,date=0xF859,time=0x7A21)",
      "FSYSADDINDEXENTRIES(7)",
      "FSYSSETINDEXRECORDOFFSET(7,-1)",
      "FSYSSETFILENAME(7,\"tool.arj\")",
      "FSYSSETFILEAREA(7,1)",
      "FSYSSETUPLOADER(7,\"System-Upload\")",
      "FSYSSETFILEDATE(7,date=0xA021,time=0x0000)",
      "FSYSSETFILESIZE(7,99)",
      "FSYSSETTIMESDL(7,12)",
      "FSYSSETDLABLE(7,1)",
      "FSYSSETLISTED(7,1)",
      "FSYSSETPATHINDEX(7,0)",
      "FSYSSETFILERECORD(7)",
      "FSYSSETINDEXFILENAME(7,\"tool.arj\")",
      "FSYSSETINDEXAREANUMBER(7,1)",
      "FSYSSETINDEXENTRYDATE(7,date=0xA021,time=0x0000)",
      "FSYSADDINDEXENTRIES(7)",
      // The unreadable area still has its path recorded and uses up index 1.
      "FSYSWRITEFILEPATH(7,1,\"" + dir.str() + "\\missing\\\")",
      "FSYSWRITEFILEPATH(7,2,\"" + games + "\")",
      "FSYSSETINDEXRECORDOFFSET(7,-1)",
      "FSYSSETFILENAME(7,\"GAME.ZIP\")",
      "FSYSSETFILEAREA(7,3)",
      "FSYSSETUPLOADER(7,\"System-Upload\")",
      "FSYSSETFILEDATE(7,date=0xA021,time=0x0000)",
      "FSYSSETFILESIZE(7,5)",
      "FSYSSETTIMESDL(7,0)",
      "FSYSSETDLABLE(7,1)",
      "FSYSSETLISTED(7,1)",
      "FSYSSETPATHINDEX(7,2)",
      "FSYSSETFILERECORD(7)",
      "FSYSSETINDEXFILENAME(7,\"GAME.ZIP\")",
      "FSYSSETINDEXAREANUMBER(7,3)",
      "FSYSSETINDEXENTRYDATE(7,date=0xA021,time=0x0000)",
      "FSYSADDINDEXENTRIES(7)",
  };
  EXPECT_EQ(rec::calls(), expected);
  // Each directory is entered once, and every line is looked up by its name
  // columns (the header and the continuation line find nothing).
  EXPECT_EQ(search.entered, (std::vector<std::string>{util, games}));
  // Entering a directory prepares the next area's, even one that then has
  // no listing; after the last area there is none.
  EXPECT_EQ(search.prepared, (std::vector<std::string>{dir.str() + "/missing/"}));
  EXPECT_EQ(search.looked,
            (std::vector<std::string>{"Utility file", "DEMO.ZIP", "", "MISSING.ZIP", "tool.arj", "GAME.ZIP"}));
}

TEST_F(RegisterFilesTest, FindsTheListingInAnyCaseAndMapsBackslashes) {
  dir.write("board/area one/files.bbs", "A.ZIP\n");
  std::string boardPath = dir.str() + "\\board\\area one\\";  // as a board would write it
  search.add(dir.str() + "/board/area one/", "A.ZIP", {1, 0x21, 0});
  AreaList areas = {{boardPath, "One", 1}};
  Settings s = testing::exampleListingColumns();
  s.downloadCounterStart = 0;
  FSYSHANDLE handle = 0;
  ASSERT_TRUE(registerFiles(s, areas, search, handle, out.file()));
  EXPECT_EQ(out.text(), "\ncheck Areas ... ");
  ASSERT_GE(rec::calls().size(), 4u);
  EXPECT_EQ(rec::calls()[1], "FSYSWRITEFILEPATH(7,0,\"" + boardPath + "\")");  // the text as written
  EXPECT_EQ(rec::calls()[3], "FSYSSETFILENAME(7,\"A.ZIP\")");
}

TEST_F(RegisterFilesTest, LeavesOutWhatDoesNotFitTheOriginalPaths) {
  // A search path (path, backslash, name) over 99 characters finds nothing;
  // a listing path over 259 characters cannot be opened.
  std::string deep = dir.str() + "/" + std::string(84 - dir.str().size(), 'd');
  dir.write(deep.substr(dir.str().size() + 1) + "/FILES.BBS", "SHORT.ZIP\nLONGER_NAME.ZIP\n");
  search.add(deep, "SHORT.ZIP", {1, 0x21, 0});
  search.add(deep, "LONGER_NAME.ZIP", {1, 0x21, 0});
  AreaList areas = {{deep, "Deep", 1}, {std::string(251, 'x'), "Too long", 2}, {"", "Empty", 3}};
  Settings s = testing::exampleListingColumns();
  s.fileNameLength = 20;
  FSYSHANDLE handle = 0;
  ASSERT_TRUE(registerFiles(s, areas, search, handle, out.file()));
  EXPECT_EQ(out.text(),
            "\ncheck Areas ... \ncan`t open files.bbs  in area Too long\ncan`t open files.bbs  in area Empty");
  std::size_t records = 0;
  for (const auto& call : rec::calls()) records += call.rfind("FSYSSETFILENAME(7,\"SHORT.ZIP\")", 0) == 0;
  EXPECT_EQ(records, 1u);
  for (const auto& call : rec::calls()) EXPECT_EQ(call.find("LONGER_NAME"), std::string::npos);
}

// A search with room for more names the next areas' directories as soon as
// a directory is entered, each once, in the areas' order, skipping areas
// without a path; entering the later ones names only what is new.
TEST_F(RegisterFilesTest, PreparesAsManyDirectoriesAheadAsTheSearchTakes) {
  AreaList areas;
  std::vector<std::string> paths;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "a" + std::to_string(i);
    dir.write(name + "/FILES.BBS", "F.ZIP\n");
    paths.push_back(dir.str() + "/" + name);
    search.add(paths.back(), "F.ZIP", {1, 0x21, 0});
    areas.push_back({paths.back(), name, i + 1});
    if (i == 2) areas.push_back({"", "No path", 99});
  }
  search.room = 2;
  FSYSHANDLE handle = 0;
  ASSERT_TRUE(registerFiles(testing::exampleListingColumns(), areas, search, handle, out.file()));
  EXPECT_EQ(search.entered, paths);
  // Three ahead of the first entered, then one more at each entry.
  EXPECT_EQ(search.prepared, std::vector<std::string>(paths.begin() + 1, paths.end()));
  std::size_t records = 0;
  for (const auto& call : rec::calls()) records += call == "FSYSSETFILERECORD(7)";
  EXPECT_EQ(records, paths.size());
}

TEST_F(RegisterFilesTest, StopsWhenTheFilebaseCannotBeOpened) {
  rec::behaviour().openResult = 5;
  AreaList areas = {{dir.str(), "Any", 1}};
  FSYSHANDLE handle = 0;
  EXPECT_FALSE(registerFiles(testing::exampleListingColumns(), areas, search, handle, out.file()));
  EXPECT_EQ(rec::calls(), (std::vector<std::string>{"FSYSOPEN(\".\\\",1)"}));
}

}  // namespace
}  // namespace tarvick
