// fsys where there is no filebase, or a file that is none.
#include "fsys_e2e_support.h"

namespace tarvick::testing {
namespace {

// Puts fsys in front of a missing filebase, a garbage file under that name and a real import with
// a raised version number, expecting exit code 1 and a telling message each time. The first two
// tests run every argument list below, the third a single one.
const std::vector<std::vector<std::string>> kEverySubcommand = {
    {"areas"}, {"list"}, {"list", "1"}, {"show", "DEMO.ZIP"}, {"export"},
    {"export", "--format", "csv"}};

TEST_F(FsysEndToEnd, NoFilebaseIsExitCodeOneForEverySubcommand) {
  for (const auto& args : kEverySubcommand) {
    auto run = fsys(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_EQ(run.out, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(run.err.rfind("fsys: no filebase in .", 0), 0u) << run.err;
  }
  // Checked after the loop because a default SQLite open creates a missing database.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db")) << "fsys creates nothing";
  auto elsewhere = fsys({"-d", dir.str() + "/nowhere", "areas"});
  EXPECT_EQ(elsewhere.exitCode, 1);
  EXPECT_NE(elsewhere.err.find(dir.str() + "/nowhere"), std::string::npos) << elsewhere.err;
}

TEST_F(FsysEndToEnd, AFileThatIsNoFilebaseIsExitCodeOneAndLeftAlone) {
  // Must not be empty: SQLite accepts a zero-length file as an empty database.
  std::string garbage(10000, '\x42');
  dir.write("filebase.db", garbage);
  for (const auto& args : kEverySubcommand) {
    auto run = fsys(args);
    EXPECT_EQ(run.exitCode, 1) << args[0];
    EXPECT_NE(run.err.find("filebase.db"), std::string::npos) << run.err;
  }
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "filebase.db"), garbage.size());
}

TEST_F(FsysEndToEnd, AFilebaseOfANewerVersionIsRefused) {
  copyDemoBoard();
  import();
  // SQLite stores user_version without interpreting it, so the tables stay readable.
  auto bump = runProcess({"/usr/bin/env", "sqlite3", "filebase.db", "PRAGMA user_version = 3;"},
                         dir.str());
  // env exits with 127 when it cannot find sqlite3.
  if (bump.exitCode != 0) GTEST_SKIP() << "no sqlite3 program: " << bump.err;
  auto run = fsys({"areas"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("newer"), std::string::npos) << run.err;
  // And tarvick refuses it as well, leaving it as it is.
  auto again = runProcess({TARVICK_BINARY}, dir.str());
  EXPECT_NE(again.exitCode, 0);
  auto version = runProcess({"/usr/bin/env", "sqlite3", "filebase.db", "PRAGMA user_version;"},
                            dir.str());
  EXPECT_EQ(version.out, "3\n");
}

}  // namespace
}  // namespace tarvick::testing
