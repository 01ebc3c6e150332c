/*
 * Runs fsys dupes on a small board in a temporary directory and compares exit codes and output.
 * SetUp() writes the records and the files behind them; the test then runs dupes once with nothing
 * summed, runs fsys sum, and from there on relies on the sums that this stored. The option cases
 * read TSV through groupsOf(), which reduces it to areas and names, while the table and JSON
 * outputs are compared as whole text.
 */
#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

// Three areas: ONE.ZIP in UTIL is the same content as COPY.ZIP in GAMES
// and as one.zip in GFX (another case, so also a name in two areas);
// BIG.BIN has its twin in GFX under another name; TINY and TINY2 are small
// twins within UTIL; ALONE.TXT is the only one of its content, but its name
// is in GAMES too with other bytes; UNSUMMED.ZIP has no file on disk.
class DupesCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each entry gives name, area, size and, where it matters, downloads. The ids follow this
    // order, and the expected outputs name records 4, 5, 8 and 9, so new entries belong at the
    // end. The sizes match the bytes written below: "same zip!" is 9, "alone" 5 and "other!" 6.
    testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\GAMES", "FILES\\GFX"},
                           {{"ONE.ZIP", 1, 9, 4},
                            {"COPY.ZIP", 2, 9, 1},
                            {"one.zip", 3, 9, 0},
                            {"BIG.BIN", 1, 4000},
                            {"TWIN.BIN", 3, 4000},
                            {"TINY", 1, 2},
                            {"TINY2", 1, 2},
                            {"ALONE.TXT", 1, 5},
                            {"ALONE.TXT", 2, 6},
                            {"UNSUMMED.ZIP", 2, 1}});
    dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
                            "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nAREAEND\n"
                            "AREABEGIN\nNAME Graphics\nDLPATH FILES\\GFX\nAREAEND\n");
    dir.write("FILES/UTIL/ONE.ZIP", "same zip!");
    dir.write("FILES/GAMES/COPY.ZIP", "same zip!");
    dir.write("FILES/GFX/one.zip", "same zip!");
    dir.write("FILES/UTIL/BIG.BIN", std::string(4000, 'b'));
    dir.write("FILES/GFX/TWIN.BIN", std::string(4000, 'b'));
    dir.write("FILES/UTIL/TINY", "ab");
    dir.write("FILES/UTIL/TINY2", "ab");
    dir.write("FILES/UTIL/ALONE.TXT", "alone");
    dir.write("FILES/GAMES/ALONE.TXT", "other!");
  }

  // The records of each group, "area:name" separated by blanks, one group a line.
  static std::string groupsOf(const std::string& tsv) {
    std::string groups, group;
    std::istringstream in(tsv);
    std::string line, last;
    while (std::getline(in, line)) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
      // The bad row is returned as the result, so the comparison that fails shows it.
      if (fields.size() < 3) return "bad row: " + line;
      // A change in the first column ends a group. Rows 1:BIG.BIN and 1:TWIN.BIN followed by one
      // numbered 2 put the first line into `groups`; the last group has no successor and is added
      // at the return. The comma keeps the clear() under the same condition.
      if (!last.empty() && fields[0] != last) groups += group + "\n", group.clear();
      last = fields[0];
      group += (group.empty() ? "" : " ") + fields[1] + ":" + fields[2];
    }
    return groups + group + (group.empty() ? "" : "\n");
  }

  tarvick::testing::TempDir dir;
};

TEST_F(DupesCommandTest, GroupsOfOneContentAcrossAreasAndNames) {
  // Nothing summed yet: nothing is guessed from names or sizes. The groups
  // come in the order of their SHA-256.
  testing::Run before = runTool({"-d", dir.str(), "dupes", "--format", "table"});
  EXPECT_EQ(before.exitCode, 0) << before.err;
  EXPECT_EQ(before.out,
            "fsys dupes: 0 contents held by more than one record, 0 records; 10 files are not summed and not "
            "compared (fsys sum sums them)\n");

  // The exit code is 3 although the other nine files are summed. The cases by content need those
  // sums, so a different result stops the test here.
  ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, 3) << "UNSUMMED.ZIP is not on disk";
  // The size limit is inclusive: 9 keeps the 9-byte zips and 10 drops them. It applies to records
  // before they are grouped: by name with a limit of 6, the 5-byte ALONE.TXT falls out and its
  // 6-byte namesake is no longer a group. An area selects whole groups, so Games also lists the
  // members in areas 1 and 3.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string groups;
  } cases[] = {
      {{}, 3, "1:BIG.BIN 3:TWIN.BIN\n1:ONE.ZIP 2:COPY.ZIP 3:one.zip\n1:TINY 1:TINY2\n"},
      {{"--min-size", "9"}, 3, "1:BIG.BIN 3:TWIN.BIN\n1:ONE.ZIP 2:COPY.ZIP 3:one.zip\n"},
      {{"--min-size", "10"}, 3, "1:BIG.BIN 3:TWIN.BIN\n"},
      {{"--min-size", "4001"}, 0, ""},
      {{"--area", "Games"}, 3, "1:ONE.ZIP 2:COPY.ZIP 3:one.zip\n"},
      {{"--area", "3"}, 3, "1:BIG.BIN 3:TWIN.BIN\n1:ONE.ZIP 2:COPY.ZIP 3:one.zip\n"},
      {{"--by", "name"}, 3, "1:ALONE.TXT 2:ALONE.TXT\n1:ONE.ZIP 3:one.zip\n"},
      {{"--by", "name", "--min-size", "6"}, 3, "1:ONE.ZIP 3:one.zip\n"},
      {{"--by", "name", "--area", "2"}, 3, "1:ALONE.TXT 2:ALONE.TXT\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-d", dir.str(), "dupes", "--format", "tsv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A case holds either no arguments or an option with its value, since the label reads the
    // first two.
    SCOPED_TRACE(c.args.empty() ? std::string("(no options)") : c.args[0] + " " + c.args[1]);
    testing::Run run = runTool(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(groupsOf(run.out), c.groups) << run.out;
  }

  testing::Run table = runTool({"-d", dir.str(), "dupes", "--format", "table", "--min-size", "10"});
  EXPECT_EQ(table.out,
            "same content  4000 bytes  SHA-256 "
            "488c3c0aa47c6eb3e4f0154f6d0ff747ceaa57d0a6ebaaf00c0a03ce5cadbb0b\n"
            "  1 Utilities  BIG.BIN  4000 bytes  2024-02-29  0 downloads  record 4\n"
            "  3 Graphics  TWIN.BIN  4000 bytes  2024-02-29  0 downloads  record 5\n"
            "fsys dupes: 1 content held by more than one record, 2 records; 1 file is not summed and not "
            "compared (fsys sum sums them)\n");
  testing::Run json = runTool({"-d", dir.str(), "dupes", "--format", "json", "--by", "name", "--area", "2"});
  // UNSUMMED.ZIP is the one file of area 2 without sums, hence the 1 at the end, which JSON gives
  // by name too.
  EXPECT_EQ(json.out,
            "{\"by\":\"name\",\"groups\":[\n{\"name\":\"ALONE.TXT\",\"files\":[\n"
            "{\"id\":8,\"area\":1,\"name\":\"ALONE.TXT\",\"size\":5,\"date\":\"2024-02-29\",\"downloads\":0,"
            "\"sha256\":\"facf8b54e5c0b8c426bb1c4bf5a00abfeaa064dc89ba8298dfa0c083746eee5b\"},\n"
                "{\"id\":9,\"area\":2,\"name\":\"ALONE.TXT\",\"size\":6,\"date\":\"2024-02-29\",\"downloads\":0,"
                "\"sha256\":\"c1d225e82e0fe4b27ab797ceb1bd37f0250a3b73664fbf719f0fab709b360ccb\"}]}\n],\n\"notSummed\":1}\n");
  // The parser itself rejects the first two values, which is bad usage; area 9 is well formed and
  // fails only once the command looks for it.
  EXPECT_EQ(runTool({"-d", dir.str(), "dupes", "--by", "size"}).exitCode, 2);
  EXPECT_EQ(runTool({"-d", dir.str(), "dupes", "--min-size", "-1"}).exitCode, 2);
  EXPECT_EQ(runTool({"-d", dir.str(), "dupes", "--area", "9"}).exitCode, 1);
}

}  // namespace
}  // namespace tarvick::fsys_tool
