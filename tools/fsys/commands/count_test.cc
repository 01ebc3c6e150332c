// fsys count over a table of cases: the count stored, and what is refused.
#include <gtest/gtest.h>

#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

// The download counts, as "area:name=count".
std::vector<std::string> countsOf(const tarvick::testing::TempDir& dir) {
  // A record without a count shows as -1, so a test can tell it from a stored 0.
  return testing::recordLines(dir, [](const fsys::FileRecord& f) {
    return std::to_string(*f.area) + ":" + *f.name + "=" + std::to_string(f.downloads.value_or(-1));
  });
}

// The cases run in order on one filebase and build on each other: the count of 4 left by the first
// is what the second lowers to 2. Moving or adding a case changes the counts expected after it.
TEST(CountCommand, AddsSetsAndRefuses) {
  tarvick::testing::TempDir dir;
  // Areas are numbered in the order they stand here, so Utilities is 1 and Games is 2 in the
  // expected lines.
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH UTIL\nAREAEND\n"
                          "AREABEGIN\nNAME Games\nDLPATH GAMES\nAREAEND\n");
  dir.write("UTIL/FILES.BBS", "DISKED.ZIP   [  3] Sector-level disk editor.\r\n");
  // The fourth value of each row is the download count. SAME.ZIP is in both areas and TWICE.ZIP is
  // twice in one, which gives the two kinds of ambiguous name that are refused with different
  // messages.
  testing::writeFilebase(dir, {"UTIL", "GAMES"},
                         {{"DISKED.ZIP", 1, 12, 3, 63581, 0, "Sector-level disk editor."},
                          {"SAME.ZIP", 1, 11, 1, 63581, 0, nullptr},
                          {"SAME.ZIP", 2, 14, 5, 63581, 0, nullptr},
                          {"TWICE.ZIP", 2, 1, 0, 63581, 0, nullptr},
                          {"TWICE.ZIP", 2, 1, 0, 63581, 0, nullptr}});
  struct Case {
    std::vector<std::string> args;
    // 0 is counted, 1 a count out of range, 2 bad usage and 3 a refused name.
    int exitCode;
    std::vector<std::string> counts;  // after this and the cases before it
    // A part of the output, not the whole of it.
    const char* said;
  } cases[] = {
      {{"DISKED.ZIP", "--add", "1"}, 0,
       {"1:DISKED.ZIP=4", "1:SAME.ZIP=1", "2:SAME.ZIP=5", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"},
       "1 Utilities  DISKED.ZIP  record 1: downloads 3 now 4\n"},
      {{"-i", "disked.zip", "--add", "-2"}, 0,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=5", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "downloads 4 now 2\n"},
      {{"--dry-run", "DISKED.ZIP", "--set", "100"}, 0,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=5", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"},
       "downloads 2 would be 100; nothing was changed\n"},
      {{"SAME.ZIP", "--area", "Games", "--set", "70"}, 0,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=70", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "downloads 5 now 70\n"},
      {{"SAME.ZIP", "--add", "1"}, 3,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=70", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "is in 2 areas"},
      {{"TWICE.ZIP", "--add", "1"}, 3,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=70", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "has 2 records"},
      {{"DISKED.ZIP", "--add", "-3"}, 1,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=70", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "out of range"},
      {{"disked.zip", "--add", "1"}, 3,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=70", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "no file named"},
      {{"DISKED.ZIP"}, 2,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=70", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "--add N or --set N"},
      {{"DISKED.ZIP", "--add", "1", "--set", "1"}, 2,
       {"1:DISKED.ZIP=2", "1:SAME.ZIP=1", "2:SAME.ZIP=70", "2:TWICE.ZIP=0", "2:TWICE.ZIP=0"}, "excludes"},
  };
  for (const Case& c : cases) {
    // The -d option points the tool at the temporary directory, and each case supplies only what
    // follows the subcommand.
    std::vector<std::string> args = {"-d", dir.str(), "count"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = runTool(args);
    // Results go to one stream and refusals to the other; joined, a case need not say which one it
    // expects.
    const std::string said = run.out + run.err;
    // Puts the tool's output into the message of a failed check, which would otherwise not show
    // which case it was.
    SCOPED_TRACE(said);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(said.find(c.said), std::string::npos);
    // Checked after refusals and dry runs as well: those cases repeat the counts of the case
    // before, which proves that nothing was stored.
    EXPECT_EQ(countsOf(dir), c.counts);
  }
  // The listing's counter is the next listing --in-place's to change.
  EXPECT_EQ(dir.read("UTIL/FILES.BBS"), "DISKED.ZIP   [  3] Sector-level disk editor.\r\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
