// The command line of the built program: what each argument list prints and
// which exit code it ends with.
#include <gtest/gtest.h>

#include <regex>
#include <ostream>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

using testing::runProcess;

// The last line of the banner. afterBanner cuts the output behind it, so the tables need not
// repeat the build stamp, which changes from build to build.
const std::string kHint = "type tarvick -? displays commandline-help\n\n";
const std::string kHelp =
    "-?             this helpscreen\n"
    "-f<filename>   the path and filename of area-config\n"
    "               default : Files_Areas\n"
    "-c<filename>   the path and filename of tarvick-config\n"
    "               default : tarvick.prm\n\n";

// The two lines that name the configuration files in use, with the paths exactly as the program
// took them; an empty path leaves nothing after the colon.
std::string usingLines(const std::string& areas, const std::string& parameters) {
  return "Using FileArea-Configfile : " + areas + "\nUsing TARVICK-Configfile  : " + parameters + "\n";
}

// What follows the banner.
std::string afterBanner(const std::string& out) {
  // Without the hint the whole output comes back behind a marker, so the comparison fails and
  // shows what was printed.
  std::size_t end = out.find(kHint);
  return end == std::string::npos ? "<no banner>" + out : out.substr(end + kHint.size());
}

TEST(TarvickCli, BannerHasTitleBuildStampAndHint) {
  testing::TempDir dir;
  auto result = runProcess({TARVICK_BINARY, "-?"}, dir.str());
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.err.empty());
  // The day may start with a blank, as __DATE__ pads single digits. match_continuous ties the
  // match to the first byte of the output, while the help text may follow it.
  std::regex banner(
      "tarvick [^\n]*the tarvick authors\n"
      "Compiled at (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 123][0-9] [0-9]{4}, "
      "[0-2][0-9]:[0-5][0-9]:[0-5][0-9][^\n]*\n"
      "type tarvick -\\? displays commandline-help\n\n");
  EXPECT_TRUE(std::regex_search(result.out, banner, std::regex_constants::match_continuous)) << result.out;
}

struct CliCase {
  const char* name;
  std::vector<std::string> args;
  std::string expected;  // everything after the banner
  int exitCode;
};

// Shown by ctest and in failures by its name.
void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

class TarvickCliTable : public ::testing::TestWithParam<CliCase> {};

TEST_P(TarvickCliTable, PrintsAndExitsAsDocumented) {
  testing::TempDir dir;  // holds no configuration: a run that gets that far stops at the first file
  std::vector<std::string> argv = {TARVICK_BINARY};
  // The binary must stay first: runProcess executes argv[0] and passes the whole list on.
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  auto result = runProcess(argv, dir.str());
  EXPECT_EQ(afterBanner(result.out), GetParam().expected);
  EXPECT_EQ(result.exitCode, GetParam().exitCode);
  EXPECT_TRUE(result.err.empty()) << result.err;
}

const std::string kNoParameterFile = "\nparsing config-file ... can't open config-file : ";
// The longest path accepted. With one more character, the "q" in the cases below, it has 260 and
// is refused.
const std::string k259(259, 'p');

// The cases fix that arguments are taken from left to right and that the first error or help
// request ends the run: "-x" before "-?" is an error, while "-fareas.cfg" before "-?" still gives
// the help. A value must be joined to its option, so in "-f", "areas.cfg" the second argument is
// the one refused. Runs with acceptable arguments still end with 1, because the empty directory
// has no parameter file to open.
INSTANTIATE_TEST_SUITE_P(
    Cases, TarvickCliTable,
    ::testing::Values(
        CliCase{"NoArguments", {}, "\n" + usingLines("File_Areas", "tarvick.prm") + kNoParameterFile + "tarvick.prm\n", 1},
        CliCase{"Help", {"-?"}, kHelp, 0},
        CliCase{"HelpWithTrailingText", {"-?x"}, kHelp, 0},
        CliCase{"HelpWithSlash", {"/?"}, kHelp, 0},
        CliCase{"HelpAfterAnAreaFile", {"-fareas.cfg", "-?"}, kHelp, 0},
        CliCase{"UnknownOption", {"-x", "-?"}, "unkown parameter : -x\n", 1},
        CliCase{"DashAlone", {"-"}, "unkown parameter : -\n", 1},
        CliCase{"SlashAlone", {"/"}, "unkown parameter : /\n", 1},
        CliCase{"PathAsItsOwnArgument", {"-f", "areas.cfg"}, "Can't handle parameter : areas.cfg\n", 1},
        CliCase{"BareArgument", {"areas.cfg"}, "Can't handle parameter : areas.cfg\n", 1},
        CliCase{"EmptyArgument", {""}, "Can't handle parameter : \n", 1},
        CliCase{"UpperCaseOptions", {"-Fareas.cfg", "-Cmy.prm"},
                "\n" + usingLines("areas.cfg", "my.prm") + kNoParameterFile + "my.prm\n", 1},
        CliCase{"SlashOption", {"/fareas.cfg"}, "\n" + usingLines("areas.cfg", "tarvick.prm") + kNoParameterFile + "tarvick.prm\n",
                1},
        CliCase{"LaterParameterFileWins", {"-cone.prm", "-ctwo.prm"},
                "\n" + usingLines("File_Areas", "two.prm") + kNoParameterFile + "two.prm\n", 1},
        CliCase{"EmptyParameterFile", {"-c"}, "\n" + usingLines("File_Areas", "") + kNoParameterFile + "\n", 1},
        CliCase{"LongestPath", {"-c" + k259}, "\n" + usingLines("File_Areas", k259) + kNoParameterFile + k259 + "\n", 1},
        CliCase{"AreaFilePathTooLong", {"-f" + k259 + "q"}, "path too long (at most 259 characters) : -f" + k259 + "q\n", 1},
        CliCase{"ParameterFilePathTooLongBeforeHelp", {"-c" + k259 + "q", "-?"}, "path too long (at most 259 characters) : -c" + k259 + "q\n", 1}),
    testing::CaseNamer());

// A valid parameter file takes the run past the point where the table's cases stop, so the empty
// path given by a bare "-f" gets as far as being opened. The message then ends right after its
// colon.
TEST(TarvickCli, EmptyAreaFilePathReachesTheAreaReader) {
  testing::TempDir dir;
  dir.write("tarvick.prm", "FILENAMESTART 1\n");
  auto result = runProcess({TARVICK_BINARY, "-f"}, dir.str());
  EXPECT_EQ(afterBanner(result.out), "\n" + usingLines("", "tarvick.prm") +
                                         "\nparsing config-file ... \nparsing area-file ... can't open area-file : \n");
  EXPECT_EQ(result.exitCode, 1);
}

}  // namespace
}  // namespace tarvick
