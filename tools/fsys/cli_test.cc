/*
 * Checks what a caller of fsys sees: the exit code, standard output and standard error of each
 * run. Exit code 1 is expected for a filebase that is absent or unreadable, 2 for wrong arguments,
 * and 0 for success, help and version. Tests that need a directory make a temporary one of their
 * own, so they share no state and may run in any order. The later tests read the help text, and
 * subcommandsOf takes from it the names whose own help is then checked.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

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
  // The filebase has to exist: without one both runs would end in exit code 1, wherever the option
  // stands.
  testing::writeFilebase(dir, {"D:\\A"}, {});
  EXPECT_EQ(runTool({"-d", dir.str(), "export"}).exitCode, 0);
  EXPECT_EQ(runTool({"export", "--directory", dir.str()}).exitCode, 0);
}

TEST(Cli, AFileThatIsNoFilebaseIsExitCodeOne) {
  tarvick::testing::TempDir dir;
  // The file is there under the name fsys looks for, so the run has to fail on its content.
  dir.write("filebase.db", std::string(4096, 'x'));
  auto run = runTool({"export", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("filebase.db"), std::string::npos) << run.err;
}

TEST(Cli, BadUsageIsExitCodeTwoWithAUsageLine) {
  // The empty row is fsys without a subcommand, and the last gives -d without its value.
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
  // An error after the subcommand has to show that subcommand's usage, which the shorter text
  // sought in the loop does not prove.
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

// The subcommands the top-level help lists, read off the help itself, so
// that a new subcommand is checked without being named here.
std::vector<std::string> subcommandsOf(const std::string& help) {
  std::vector<std::string> names;
  std::size_t at = help.find("\nSubcommands:\n");
  if (at == std::string::npos) return names;
  // 14 is the length of the heading sought, both line feeds included, so reading starts at the
  // first entry.
  std::istringstream lines(help.substr(at + 14));
  std::string line;
  while (std::getline(lines, line) && !line.empty()) {
    std::istringstream words(line);
    std::string name;
    // Only an indent of exactly two spaces marks an entry, so a more deeply indented line is not
    // taken for a name.
    if (line.rfind("  ", 0) == 0 && line[2] != ' ' && words >> name) names.push_back(name);
  }
  return names;
}

TEST(Cli, EachSubcommandsHelpNamesItsOwnExitCodesAndReadableValues) {
  auto top = runTool({"--help"});
  std::string programCodes = top.out.substr(top.out.find("Exit codes:"));
  auto names = subcommandsOf(top.out);
  // An empty list would let the loop below pass with nothing checked.
  ASSERT_GE(names.size(), 9u) << top.out;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    auto help = runTool({name, "--help"});
    EXPECT_EQ(help.exitCode, 0);
    std::size_t codes = help.out.find("Exit codes:");
    // This has to stop the test, since substr throws when given npos.
    ASSERT_NE(codes, std::string::npos) << help.out;
    EXPECT_NE(help.out.substr(codes), programCodes) << "the whole program's exit codes, not its own";
    // No parser type tags: a value is named as a person reads it.
    for (const char* tag : {"TEXT", ":INT", "INT in", ":{", "UINT"})
      EXPECT_EQ(help.out.find(tag), std::string::npos) << tag << " in\n" << help.out;
  }
}

TEST(Cli, ValuesAreNamedByTheirOptions) {
  auto listing = runTool({"listing", "--help"});
  for (const char* shown : {"--format FORMAT", "--new DAYS", "--wrap COLUMN", "--encoding ENCODING", "--out FILE"})
    EXPECT_NE(listing.out.find(shown), std::string::npos) << shown << " in\n" << listing.out;
  auto top = runTool({"--help"});
  EXPECT_NE(top.out.find("-d,--directory DIR"), std::string::npos) << top.out;
  // Which commands write is said where a sysop looks first.
  for (const char* writer : {"prune", "diz", "listing --in-place"})
    EXPECT_NE(top.out.substr(0, top.out.find("Usage:")).find(writer), std::string::npos) << writer;
}

}  // namespace
}  // namespace tarvick::fsys_tool
