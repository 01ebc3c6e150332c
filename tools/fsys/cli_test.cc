#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

TEST(Cli, NoFilebaseIsExitCodeOneWithAMessage) {
  tarvick::testing::TempDir dir;
  auto run = runTool({"export", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("fsys: no filebase in " + dir.str()), std::string::npos) << run.err;
}

TEST(Cli, TheDirectoryOptionMayFollowTheSubcommand) {
  tarvick::testing::TempDir dir;
  testing::writeFilebase(dir, {"D:\\A"}, {});
  EXPECT_EQ(runTool({"-d", dir.str(), "export"}).exitCode, 0);
  EXPECT_EQ(runTool({"export", "--directory", dir.str()}).exitCode, 0);
}

TEST(Cli, AFileThatIsNoFilebaseIsExitCodeOne) {
  tarvick::testing::TempDir dir;
  dir.write("filebase.db", std::string(4096, 'x'));
  auto run = runTool({"export", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("filebase.db"), std::string::npos) << run.err;
}

TEST(Cli, BadUsageIsExitCodeTwoWithAUsageLine) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"export", "--format", "xml"},
      {"export", "--format", "json", "--table", "files"},
      {"export", "--table", "nonsense", "--format", "csv"},
      {"export", "extra"},
      {"--no-such-option"},
      {"-d"},
  };
  for (const auto& args : cases) {
    auto run = runTool(args);
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    EXPECT_EQ(run.exitCode, 2) << shown;
    EXPECT_EQ(run.out, "") << shown;
    EXPECT_NE(run.err.find("usage: fsys"), std::string::npos) << shown << "\n" << run.err;
  }
  EXPECT_NE(runTool({"export", "--format", "xml"}).err.find("usage: fsys [-d DIR] export"),
            std::string::npos);
}

TEST(Cli, HelpAndVersionGoToStandardOutput) {
  auto help = runTool({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("export"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  auto exportHelp = runTool({"export", "--help"});
  EXPECT_EQ(exportHelp.exitCode, 0);
  EXPECT_NE(exportHelp.out.find("--format"), std::string::npos) << exportHelp.out;
  auto version = runTool({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("fsys ", 0), 0u) << version.out;
  EXPECT_EQ(version.out.back(), '\n');
}

}  // namespace
}  // namespace tarvick::fsys_tool
