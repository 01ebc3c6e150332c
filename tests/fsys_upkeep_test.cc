// A sysop's upkeep on the demo board with the real programs: check before
// the import, the import, find, a second import that doubles every record,
// and prune, after which the filebase is sound and takes imports again.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

using nlohmann::json;

class FsysUpkeepTest : public FsysEndToEnd {
 protected:
  void SetUp() override {
    FsysEndToEnd::SetUp();
    if (IsSkipped()) return;
    copyDemoBoard();
  }

  // Per area number, the names `fsys list` shows, in stored order.
  std::map<int, std::vector<std::string>> listed() {
    auto run = fsys({"list", "--format", "tsv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<int, std::vector<std::string>> names;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      std::size_t a = line.find('\t'), b = line.find('\t', a + 1), c = line.find('\t', b + 1);
      names[std::stoi(line.substr(0, a))].push_back(line.substr(b + 1, c - b - 1));
    }
    return names;
  }
};

TEST_F(FsysUpkeepTest, CheckSaysWhatTheImportThenDoes) {
  auto check = fsys({"check", "--format", "json"});
  EXPECT_EQ(check.exitCode, 3) << check.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db"))
      << "check created no filebase";
  json doc = json::parse(check.out);
  std::map<int, std::vector<std::string>> predicted;
  for (const auto& area : doc["areas"])
    for (const auto& file : area["registered"])
      predicted[area["area"].get<int>()].push_back(file["name"]);
  EXPECT_EQ(doc["areas"][0]["notOnDisk"][0]["name"], "OLDTOOL.ZIP");
  EXPECT_TRUE(doc["areas"][2]["listing"].is_null()) << "the Graphics area has no listing";

  import();
  EXPECT_EQ(listed(), predicted);

  // Now every name is in the filebase: a second import would double it.
  json again = json::parse(fsys({"check", "--format", "json"}).out);
  std::size_t doubled = 0;
  for (const auto& area : again["areas"]) doubled += area["registeredAgain"].size();
  EXPECT_EQ(doubled, 12u);
}

TEST_F(FsysUpkeepTest, FindThenPruneASecondImport) {
  import();
  const auto once = listed();
  auto found = fsys({"find", "TETRIS*"});
  ASSERT_EQ(found.exitCode, 0) << found.err;
  EXPECT_EQ(found.out.substr(0, found.out.find('\t', 8)), "2\tGames\ttetris2.zip");
  EXPECT_EQ(found.out.substr(found.out.size() - 4), "yes\n") << found.out;

  import();
  auto dry = fsys({"prune", "--duplicates", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_NE(dry.out.find("would remove 12 records, merging 12 names into their oldest records; nothing was "
                         "changed\n"),
            std::string::npos)
      << dry.out;
  auto pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
  EXPECT_NE(pruned.out.find("fsys prune: removed 12 records, merging 12 names into their oldest records\n"),
            std::string::npos)
      << pruned.out;
  EXPECT_EQ(listed(), once);
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");

  // A file that has gone is found missing, and its record pruned.
  std::filesystem::remove(dir.path() / "FILES/GAMES/CHESS.ZIP");
  auto missing = fsys({"prune", "--missing", "--area", "Games"});
  ASSERT_EQ(missing.exitCode, 0) << missing.err;
  EXPECT_NE(missing.out.find("removed  2 Games  chess.zip  record "), std::string::npos)
      << missing.out;
  EXPECT_NE(missing.out.find("fsys prune: removed 1 record\n"), std::string::npos);

  // The pruned filebase takes the next import.
  import();
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
  EXPECT_EQ(listed()[1].size(), 10u);
}

// The weekly cycle the README teaches: import, diz, the board counts
// downloads, import again, prune. The prune merges each name's two records
// into the first, which keeps what the board and diz gave it: the filebase
// is the one it was before the second import, row for row.
TEST_F(FsysUpkeepTest, TheWeeklyCycleKeepsWhatTheBoardAndDizGathered) {
  ASSERT_FALSE(sqlite3Program().empty()) << "the sqlite3 program is needed to count downloads as a board does";
  import();
  auto diz = fsys({"diz"});
  ASSERT_EQ(diz.exitCode, 0) << diz.err;
  ASSERT_NE(diz.out.find("took 3 descriptions"), std::string::npos) << diz.out;
  // Five more downloads of PKZ204G.EXE, counted by the board in its record.
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 5 "
                               "WHERE name = CAST('PKZ204G.EXE' AS BLOB); SELECT downloads FROM files "
                               "WHERE name = CAST('PKZ204G.EXE' AS BLOB);"),
            "47\n");
  const std::string before = dumpFilebase(dir.str());
  const auto once = listed();

  import();
  auto pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
  EXPECT_NE(pruned.out.find("merged  1 Utilities  PKZ204G.EXE  into record 1, removing record 13\n"
                            "    size 2048, date "),
            std::string::npos)
      << pruned.out;
  EXPECT_NE(pruned.out.find("    downloads 47: from record 1, the largest count\n"), std::string::npos)
      << pruned.out;
  EXPECT_EQ(dumpFilebase(dir.str()), before) << pruned.out;
  EXPECT_EQ(listed(), once) << "one record per listed file on disk";
  std::size_t records = 0;
  for (const auto& [area, names] : listed()) {
    records += names.size();
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << "area " << area;
  }
  EXPECT_EQ(records, 12u);
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
}

// The sysop writes a file's name in small letters in the listing. The
// import registers the new spelling, a second record of the one file on
// disk; check says so beforehand, prune merges the two into the first
// under the listing's spelling, and the listing written in place finds it
// on its own line, adding none: the next cycle has one record again.
TEST_F(FsysUpkeepTest, ANameWhoseCaseTheSysopChangedStaysOneRecord) {
  import();
  const std::filesystem::path listing = dir.path() / "FILES/UTIL/FILES.BBS";
  std::string text = readFile(listing);
  const std::size_t at = text.find("DISKED.ZIP");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 10, "disked.zip");
  dir.write("FILES/UTIL/FILES.BBS", text);

  json check = json::parse(fsys({"check", "--format", "json", "--area", "Utilities"}).out);
  bool named = false;
  for (const auto& again : check["areas"][0]["registeredAgain"])
    if (again["name"] == "disked.zip")
      named = again["reason"].get<std::string>().find("already in the filebase as DISKED.ZIP, the same file on disk") == 0;
  EXPECT_TRUE(named) << check["areas"][0]["registeredAgain"].dump(2);

  for (int cycle = 0; cycle < 2; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    import();
    auto pruned = fsys({"prune", "--duplicates"});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    if (cycle == 0) {
      EXPECT_NE(pruned.out.find("    name disked.zip: from record 15, the newest; the names differ in case only and "
                                "are one file on disk, DISKED.ZIP\n"),
                std::string::npos)
          << pruned.out;
    }
    const auto names = listed()[1];
    EXPECT_EQ(std::count(names.begin(), names.end(), "disked.zip"), 1) << pruned.out;
    EXPECT_EQ(std::count(names.begin(), names.end(), "DISKED.ZIP"), 0) << pruned.out;
    auto written = fsys({"listing", "--in-place", "Utilities"});
    ASSERT_EQ(written.exitCode, 0) << written.err << written.out;
    const std::string now = readFile(listing);
    EXPECT_EQ(now.find("DISKED.ZIP"), std::string::npos) << now;
    EXPECT_EQ(now.find("disked.zip"), now.rfind("disked.zip")) << "one line of it\n" << now;
  }
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
}

// The cycle the README teaches after diz: the listings written in place
// hold the FILE_ID.DIZ texts in their own line layout no longer, the
// import reflows what they hold, and the prune keeps the archives' lines:
// the filebase is the one diz left, row for row.
TEST_F(FsysUpkeepTest, TheDizLinesSurviveTheListingWrittenInPlaceAndImportedAgain) {
  import();
  auto diz = fsys({"diz"});
  ASSERT_EQ(diz.exitCode, 0) << diz.err;
  const std::string before = dumpFilebase(dir.str());
  ASSERT_NE(diz.out.find("STARFALL.ZIP  record 9: took FILE_ID.DIZ, 5 lines"), std::string::npos) << diz.out;
  auto written = fsys({"listing", "--in-place"});
  ASSERT_EQ(written.exitCode, 0) << written.err << written.out;
  import();
  auto pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
  EXPECT_NE(pruned.out.find("merged  2 Games  STARFALL.ZIP  into record 9, removing record 21\n"), std::string::npos)
      << pruned.out;
  EXPECT_NE(pruned.out.find("    description: from record 9, whose lines record 21, the newest that has one, holds "
                            "reflowed\n"),
            std::string::npos)
      << pruned.out;
  EXPECT_EQ(dumpFilebase(dir.str()), before) << pruned.out;
}

}  // namespace
}  // namespace tarvick::testing
