// fsys add with the real programs, in the weekly cycle the README teaches:
// files that no listing names are added, the listings are written back in
// place, the next import and a prune of its duplicates keep one record of
// each file with the description add gave it.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

#include "fsys_e2e_support.h"
#include "reliability_support.h"
#include "support/archive_maker.h"

namespace tarvick::testing {
namespace {

using nlohmann::json;

class FsysAddTest : public FsysEndToEnd {
 protected:
  // A board whose UTIL listing names two of its files. Beside them: an
  // archive with a FILE_ID.DIZ long enough to be reflowed into lines, one
  // without, a file described only in DESCRIPT.ION and one whose name has
  // a blank (quoted there).
  void SetUp() override {
    FsysEndToEnd::SetUp();
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n");
    dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
                            "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nAREAEND\n");
    dir.write("FILES/UTIL/FILES.BBS",
              "LISTED.ZIP   [  4] A file the listing names\r\nOTHER.TXT    [  0] Another one\r\n");
    dir.write("FILES/UTIL/LISTED.ZIP", "listed");
    dir.write("FILES/UTIL/OTHER.TXT", "other");
    dir.write("FILES/UTIL/NEWTOOL.ZIP",
              makeArchive({"zip", "", "", ""},
                          {{"NEWTOOL.EXE", "MZ"},
                           {"FILE_ID.DIZ", "NEWTOOL 2.1 - the new tool\r\n  Does everything a sysop needs on a busy "
                                           "board, and a few things more:\r\n  it sorts, it packs, it counts.\r\n"}}));
    dir.write("FILES/UTIL/NODIZ.ZIP", makeArchive({"zip", "", "", ""}, {{"README", "nothing"}}));
    dir.write("FILES/UTIL/NOTES.TXT", "notes");
    dir.write("FILES/UTIL/MY NOTES.TXT", "more notes");
    dir.write("FILES/UTIL/DESCRIPT.ION", "NOTES.TXT The sysop's own notes\r\n\"MY NOTES.TXT\" Notes, named with a blank\r\n");
    dir.write("FILES/GAMES/FILES.BBS", "");
    dir.write("FILES/GAMES/CHESS.ZIP", makeArchive({"zip", "", "", ""}, {{"file_id.diz", "Chess for two\r\n"}}));
  }

  // The files table by name, ids left out (prune may keep either record).
  std::map<std::string, json> files() {
    ProcessResult run = fsys({"export", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, json> byName;
    const json doc = json::parse(run.out);
    for (json file : doc["files"]) {
      file.erase("id");
      EXPECT_FALSE(byName.count(file["name"])) << "two records of " << file["name"];
      byName[file["name"]] = file;
    }
    return byName;
  }
};

TEST_F(FsysAddTest, TheWeeklyCycleKeepsAnAddedFileWithItsDescription) {
  import();
  ASSERT_EQ(files().size(), 2u);
  ProcessResult added = fsys({"add"});
  ASSERT_EQ(added.exitCode, 0) << added.err;
  EXPECT_NE(added.out.find("fsys add: added 5 files (2 described from FILE_ID.DIZ, 2 from DESCRIPT.ION, 1 without a "
                           "description); 2 files already in the filebase\n"),
            std::string::npos)
      << added.out;
  const std::map<std::string, json> afterAdd = files();
  ASSERT_EQ(afterAdd.size(), 7u);
  // The DIZ's lines joined and broken again as the import breaks a listing's text.
  EXPECT_EQ(afterAdd.at("NEWTOOL.ZIP")["description"].get<std::string>(),
            "NEWTOOL 2.1 - the new tool Does everything a sysop needs on a\n busy board, and a few things more: "
            "it sorts, it packs, it\n counts.");
  EXPECT_EQ(afterAdd.at("MY NOTES.TXT")["description"].get<std::string>(), "Notes, named with a blank");
  EXPECT_EQ(afterAdd.at("NODIZ.ZIP")["description"].get<std::string>(), "");
  EXPECT_EQ(afterAdd.at("CHESS.ZIP")["area"], 2);
  EXPECT_EQ(afterAdd.at("NEWTOOL.ZIP")["downloads"], 0);

  ProcessResult listing = fsys({"listing", "--in-place"});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  import();
  ProcessResult pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
  const std::map<std::string, json> afterCycle = files();
  ASSERT_EQ(afterCycle.size(), afterAdd.size());
  for (const auto& [name, file] : afterAdd) {
    ASSERT_TRUE(afterCycle.count(name)) << name << " was lost in the cycle";
    for (const char* field : {"description", "size", "dateWord", "timeWord", "area", "pathIndex", "uploader"})
      EXPECT_EQ(afterCycle.at(name)[field], file[field]) << name << ": " << field;
  }
  ProcessResult again = fsys({"add"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "fsys add: added 0 files; 7 files already in the filebase\n");
}

// DESCRIPT.ION both ways: written from the filebase into each area's
// directory (the lines of other files kept), and read back by diz --from
// descript-ion over every record, it gives each record the text it had.
TEST_F(FsysAddTest, DescriptIonWrittenAndReadBackChangesNoDescription) {
  import();
  ASSERT_EQ(fsys({"add"}).exitCode, 0);
  dir.write("FILES/UTIL/DESCRIPT.ION", "SUBDIR a folder the board does not list\r\nNOTES.TXT The sysop's own notes\r\n");
  const std::map<std::string, json> before = files();
  // A dry run says what it would write and writes nothing.
  ProcessResult dry = fsys({"listing", "--format", "descript-ion", "--in-place", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find("area 1 Utilities: FILES/UTIL/DESCRIPT.ION, 5 descriptions, would be written\n"),
            std::string::npos)
      << dry.out;
  EXPECT_EQ(readFile(dir.path() / "FILES/UTIL/DESCRIPT.ION"),
            "SUBDIR a folder the board does not list\r\nNOTES.TXT The sysop's own notes\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "FILES/GAMES/DESCRIPT.ION"));
  ProcessResult written = fsys({"listing", "--format", "descript-ion", "--in-place"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_NE(written.out.find("area 1 Utilities: FILES/UTIL/DESCRIPT.ION, 5 descriptions (the old one is "
                             "FILES/UTIL/DESCRIPT.ION.bak)\n"),
            std::string::npos)
      << written.out;
  const std::string util = readFile(dir.path() / "FILES/UTIL/DESCRIPT.ION");
  EXPECT_EQ(util.rfind("SUBDIR a folder the board does not list\r\nNOTES.TXT The sysop's own notes\r\n", 0), 0u)
      << "the lines already there stay first, byte for byte: " << util;
  EXPECT_NE(util.find("\"MY NOTES.TXT\" Notes, named with a blank\r\n"), std::string::npos) << util;
  EXPECT_NE(util.find("NEWTOOL.ZIP NEWTOOL 2.1 - the new tool Does everything a sysop needs on a busy board, "
                      "and a few things more: it sorts, it packs, it counts.\r\n"),
            std::string::npos)
      << util;
  EXPECT_EQ(readFile(dir.path() / "FILES/GAMES/DESCRIPT.ION"), "CHESS.ZIP Chess for two\r\n");
  ProcessResult again = fsys({"listing", "--format", "descript-ion", "--in-place"});
  EXPECT_NE(again.out.find("FILES/UTIL/DESCRIPT.ION, 5 descriptions, unchanged\n"), std::string::npos) << again.out;

  ProcessResult back = fsys({"diz", "--from", "descript-ion", "--replace"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(files(), before);
}

}  // namespace
}  // namespace tarvick::testing
