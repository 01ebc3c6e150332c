// A sysop's upkeep on the demo board with the real programs: check before
// the import, the import, find, a second import that doubles every record,
// and prune, after which the filebase is sound and takes imports again.
#include <nlohmann/json.hpp>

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
  EXPECT_NE(dry.out.find("would remove 12 records; nothing was changed\n"), std::string::npos)
      << dry.out;
  auto pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
  EXPECT_NE(pruned.out.find("fsys prune: removed 12 records\n"), std::string::npos) << pruned.out;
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

}  // namespace
}  // namespace tarvick::testing
