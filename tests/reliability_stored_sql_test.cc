// SQL stored in a filebase. A filebase is a file a sysop may get from
// another board; a trigger, a view or a table of someone else's in it would
// run inside our own statements (a trigger that empties the descriptions
// when prune removes a record, a recursive view in place of a table that
// no reader ever gets to the end of). Every program that opens the
// filebase refuses such a file with a clear message and exit code 1, before
// any statement of its own runs, and leaves it byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/archive_maker.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

struct StoredSqlCase {
  const char* name;
  const char* sql;     // run on the imported filebase
  const char* holds;   // how the refusal names the first object that is not ours
};

const StoredSqlCase kStoredSqlCases[] = {
    {"TriggerThatEmptiesTheDescriptions",
     "CREATE TRIGGER wipe AFTER DELETE ON files BEGIN DELETE FROM descriptions; END;",
     "a trigger wipe (on files)"},
    {"TriggerThatCopiesEveryNewRecordIntoATableOfItsOwn",
     "CREATE TABLE loot (name BLOB); CREATE TRIGGER copy AFTER INSERT ON files BEGIN "
     "INSERT INTO loot VALUES (new.name); DELETE FROM paths; END;",
     "a trigger copy (on files)"},
    {"TriggerOnTheDescriptions",
     "CREATE TRIGGER keep BEFORE INSERT ON descriptions BEGIN SELECT RAISE(IGNORE); END;",
     "a trigger keep (on descriptions)"},
    {"RecursiveViewInPlaceOfATable",
     "DROP TABLE descriptions; CREATE VIEW descriptions (file_id, description) AS "
     "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT n, 'x' FROM r;",
     "a view descriptions"},
    {"IndexOfItsOwn", "CREATE INDEX by_size ON files (size);", "an index by_size (on files)"},
};

// Every program that opens the filebase, as the sysop runs it; each is
// ended after a minute, so that one a view keeps busy for ever fails
// instead of hanging the test.
struct Opener {
  const char* name;
  std::vector<std::string> command;
  bool tarvick;  // says it on standard output, as tarvick says everything
};

std::vector<Opener> openers() {
  return {{"tarvick", {TARVICK_BINARY}, true},
          {"prune", {FSYS_BINARY, "prune", "--duplicates", "--missing"}, false},
          {"prune --dry-run", {FSYS_BINARY, "prune", "--duplicates", "--dry-run"}, false},
          {"diz", {FSYS_BINARY, "diz"}, false},
          {"list", {FSYS_BINARY, "list"}, false},
          {"export", {FSYS_BINARY, "export"}, false},
          {"check", {FSYS_BINARY, "check"}, false},
          {"listing", {FSYS_BINARY, "listing", "--format", "text", "--out", "ALL.TXT"}, false}};
}

void PrintTo(const StoredSqlCase& c, std::ostream* out) { *out << c.name; }

class StoredSql : public ::testing::TestWithParam<StoredSqlCase> {};

TEST_P(StoredSql, IsRefusedByEveryProgramBeforeItRuns) {
  const StoredSqlCase& c = GetParam();
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to change the filebase";
  const std::string timeout = testing::findProgram("timeout");
  ASSERT_FALSE(timeout.empty()) << "the timeout program is needed to end a run that never ends";
  TempDir board;
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  board.write("File_Areas", testing::areaBlock("Area", "FILES"));
  // DIZ.ZIP is listed without a description and carries one, for diz; GONE.ZIP
  // goes from disk, for prune --missing.
  board.write("FILES/FILES.BBS", "A.ZIP        first file\nDIZ.ZIP\nGONE.ZIP     gone later\n");
  board.write("FILES/A.ZIP", "a");
  board.write("FILES/GONE.ZIP", "gone");
  board.write("FILES/DIZ.ZIP", testing::makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", "From the archive\n"}}));
  for (int run = 0; run < 2; ++run) {
    ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.str());
    ASSERT_EQ(imported.exitCode, 0) << imported.out;
  }
  std::filesystem::remove(board.path() / "FILES/GONE.ZIP");
  ASSERT_EQ(testing::sqlite3(board.str(), std::string(c.sql) + " PRAGMA journal_mode = DELETE;"), "delete\n");
  const std::string bytes = testing::readFile(board.path() / "filebase.db");
  ASSERT_GT(bytes.size(), 100u);

  const std::string reason = "./filebase.db: the filebase holds " + std::string(c.holds) +
                             ", which this program does not make: a filebase with SQL of its own is "
                             "refused, and left as it is";
  for (const Opener& opener : openers()) {
    std::vector<std::string> command = {timeout, "-s", "KILL", "60"};
    command.insert(command.end(), opener.command.begin(), opener.command.end());
    ProcessResult run = testing::runProcess(command, board.str());
    EXPECT_EQ(run.exitCode, 1) << opener.name << "\n" << run.out << run.err;
    const std::string& said = opener.tarvick ? run.out : run.err;
    EXPECT_NE(said.find(reason), std::string::npos) << opener.name << "\n" << said;
    EXPECT_EQ(testing::readFile(board.path() / "filebase.db"), bytes) << opener.name << " changed the file";
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(std::filesystem::exists(board.path() / (std::string("filebase.db") + suffix)))
          << opener.name << " left filebase.db" << suffix;
    EXPECT_FALSE(std::filesystem::exists(board.path() / "ALL.TXT")) << opener.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Schema, StoredSql, ::testing::ValuesIn(kStoredSqlCases), testing::CaseNamer());

}  // namespace
}  // namespace tarvick
