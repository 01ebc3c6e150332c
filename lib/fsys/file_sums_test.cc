// The table of the files' sums: made by the first upkeep writer, never by
// an import; stored, removed and merged with its records; read as "not
// summed" where it is not there.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>

#include "fsys/filebase_reader.h"
#include "fsys/fsys.h"
#include "fsys/upkeep.h"
#include "schema.h"
#include "sqlite_handle.h"
#include "support/temp_dir.h"

namespace tarvick::fsys {
namespace {

using tarvick::testing::TempDir;

// Read in binary and whole, so that two readings compare byte for byte; a file that cannot be
// opened reads as empty.
std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One import of `names` (name, area), as tarvick registers them.
void import(const TempDir& dir, const std::vector<std::pair<const char*, std::int32_t>>& names) {
  // A fatal assertion in a helper ends only the helper: the test that called it is marked as
  // failed but goes on after the call.
  ASSERT_EQ(FSYSINIT(), 0);
  FSYSHANDLE h = 0;
  ASSERT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), 0) << FSYSLASTERROR();
  std::uint16_t words[2] = {63581, 0};
  FSYSWRITEFILEPATH(h, 0, "D:\\ONE");
  FSYSWRITEFILEPATH(h, 1, "D:\\TWO");
  for (const auto& [name, area] : names) {
    // -1 starts a new record and drops the fields of the one before, so nothing set for one name
    // carries over to the next. Ids follow the order of `names`: the first name of a new filebase
    // is record 1.
    ASSERT_EQ(FSYSSETINDEXRECORDOFFSET(h, -1), 0);
    FSYSSETFILENAME(h, name);
    FSYSSETFILEAREA(h, area);
    FSYSSETFILEDATE(h, words);
    // Path indexes count from 0 and areas here from 1: area 1 gets path 0, D:\ONE, and area 2 path
    // 1, D:\TWO.
    FSYSSETPATHINDEX(h, area - 1);
    ASSERT_EQ(FSYSSETFILERECORD(h), 0);
    // The index entry comes after the record is stored, since it refers to the stored record's id
    // and is refused without one.
    FSYSSETINDEXFILENAME(h, name);
    FSYSSETINDEXAREANUMBER(h, area);
    FSYSSETINDEXENTRYDATE(h, words);
    ASSERT_EQ(FSYSADDINDEXENTRIES(h), 0);
  }
  // Closing is what commits the import, so its result has to be checked as much as that of any
  // call before it.
  ASSERT_EQ(FSYSCLOSE(h), 0) << FSYSLASTERROR();
  FSYSDEINIT();
}

// A function that returns a value cannot use ASSERT_, so a failed open is only recorded here, and
// the callers check the pointer before they use it.
std::unique_ptr<UpkeepWriter> openWriter(const TempDir& dir) {
  std::unique_ptr<UpkeepWriter> writer;
  std::string message;
  EXPECT_EQ(UpkeepWriter::open(dir.str(), writer, message), UpkeepWriter::Status::kOk) << message;
  return writer;
}

// Without this call the writer's destruction rolls everything back, which the first test relies
// on.
void commit(UpkeepWriter& writer) {
  std::string message;
  ASSERT_EQ(writer.commit(message), UpkeepWriter::Status::kOk) << message;
}

std::unique_ptr<FilebaseReader> openReader(const TempDir& dir) {
  std::unique_ptr<FilebaseReader> reader;
  std::string message;
  EXPECT_EQ(FilebaseReader::open(dir.str(), reader, message), FilebaseReader::Status::kOk) << message;
  return reader;
}

// The fill byte stands for the content: it sets both the checksum ('a' is 0x61, giving 0xC0DE0061)
// and the 32-byte digest, so two files with the same fill and size count as equal. The cast to
// unsigned char keeps a negative char from changing the upper half of the checksum.
FileSums sums(std::int64_t size, std::int64_t mtimeNs, char fill) {
  return FileSums{size, mtimeNs, static_cast<std::uint32_t>(0xC0DE0000u + static_cast<unsigned char>(fill)),
                  std::string(32, fill)};
}

// Every record's sums, by id, as a reader sees them.
std::map<std::int64_t, FileSums> storedSums(const TempDir& dir) {
  // Records without sums are left out, so comparing the whole map also proves that no other record
  // has any. A reader that does not open gives an empty map and a recorded failure.
  std::map<std::int64_t, FileSums> all;
  auto reader = openReader(dir);
  if (!reader) return all;
  EXPECT_TRUE(reader->forEachFileWithSums(std::nullopt, [&](const FileRecord& f, const std::optional<FileSums>& s) {
    if (s) all[*f.id] = *s;
    return true;
  }));
  return all;
}

// Asks SQLite directly, past the reader under test. A failure gives -1, which no count(*) and no
// version expected here equals, so it cannot pass for an answer.
std::int64_t count(const TempDir& dir, const char* sql) {
  Database db;
  std::string error;
  if (db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error) != SQLITE_OK) return -1;
  // Declared after the connection and therefore destroyed before it, as a statement must be
  // finalized before its connection closes.
  Statement s;
  if (s.prepare(db.get(), sql) != SQLITE_OK || s.step() != SQLITE_ROW) return -1;
  return s.columnInt(0);
}

// Returns the first row of the check, "ok" for a sound file and otherwise the first problem found.
// Errors come back as text too, so a comparison with "ok" prints the reason.
std::string integrity(const TempDir& dir) {
  Database db;
  std::string error;
  if (db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error) != SQLITE_OK) return error;
  Statement s;
  if (s.prepare(db.get(), "PRAGMA integrity_check") != SQLITE_OK || s.step() != SQLITE_ROW)
    return db.errorMessage();
  return s.columnBytes(0);
}

class FileSumsTest : public ::testing::Test {
 protected:
  TempDir dir;
};

// tarvick's filebase has no such table: readers take every file for not
// summed, a writer that does not commit leaves every byte, and one that
// commits makes the table and the new version, which the import then
// goes on writing.
TEST_F(FileSumsTest, TheFirstWriterMakesTheTableAndTheImportTakesIt) {
  import(dir, {{"A.ZIP", 1}, {"B.ZIP", 2}});
  EXPECT_EQ(count(dir, "SELECT user_version FROM pragma_user_version"), kImportSchemaVersion);
  // The pattern takes in the index file_sums_by_content as well as the table.
  EXPECT_EQ(count(dir, "SELECT count(*) FROM sqlite_schema WHERE name LIKE 'file_sums%'"), 0);
  {
    auto reader = openReader(dir);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(reader->keepsSums());
    // Started at -1 so that the 0 expected below must have been written by the call; `none` is
    // filled beforehand for the same reason, as the call has to empty it.
    std::int64_t files = -1, summed = -1;
    ASSERT_TRUE(reader->countSummed(std::nullopt, files, summed)) << reader->error();
    EXPECT_EQ(files, 2);
    EXPECT_EQ(summed, 0);
    std::optional<FileSums> none = sums(1, 1, 'x');
    ASSERT_TRUE(reader->sumsOf(1, none));
    EXPECT_FALSE(none);
  }
  const std::string before = readBytes(dir.path() / "filebase.db");
  {
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    bool stored = false;
    ASSERT_TRUE(writer->storeSums(1, sums(10, 5, 'a'), stored)) << writer->error();
    EXPECT_TRUE(stored);
  }
  EXPECT_EQ(readBytes(dir.path() / "filebase.db"), before) << "rolled back, the table with it";
  {
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    bool stored = false;
    ASSERT_TRUE(writer->storeSums(1, sums(10, 5, 'a'), stored)) << writer->error();
    commit(*writer);
  }
  EXPECT_EQ(count(dir, "SELECT user_version FROM pragma_user_version"), kSchemaVersion);
  import(dir, {{"C.ZIP", 1}});
  // C.ZIP became record 3 and has no sums, while record 1 kept its own through the import: hence
  // three files and one summed below.
  EXPECT_EQ(storedSums(dir), (std::map<std::int64_t, FileSums>{{1, sums(10, 5, 'a')}}));
  auto reader = openReader(dir);
  ASSERT_TRUE(reader);
  EXPECT_TRUE(reader->keepsSums());
  std::int64_t files = 0, summed = 0;
  ASSERT_TRUE(reader->countSummed(std::nullopt, files, summed));
  EXPECT_EQ(files, 3);
  EXPECT_EQ(summed, 1);
  ASSERT_TRUE(reader->countSummed(2, files, summed));
  EXPECT_EQ(files, 1);
  EXPECT_EQ(summed, 0);
  EXPECT_EQ(integrity(dir), "ok");
}

// A table of sums in a filebase stamped as an import makes it, or a
// filebase of sums without its index, is damage, refused by the import
// and the writer alike.
TEST_F(FileSumsTest, ATableOfTheWrongVersionIsDamage) {
  const struct {
    const char* what;
    const char* sql;
    // Searched for within the message, not compared with all of it.
    const char* damage;
  } cases[] = {
      {"sums in version 1", "PRAGMA user_version = 1", "its table file_sums is there in a filebase of version 1"},
      {"no index", "DROP INDEX file_sums_by_content", "its index file_sums_by_content is missing"},
      {"no table", "DROP TABLE file_sums", "its table file_sums is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    import(here, {{"A.ZIP", 1}});
    {
      // A commit without any sums stored is enough to make the table, its index and the new
      // version, which the statements of the cases then damage.
      auto writer = openWriter(here);
      ASSERT_TRUE(writer);
      commit(*writer);
    }
    {
      // A plain connection, since neither the writer nor the import would make such a change. The
      // block closes it before the filebase is opened again.
      Database db;
      std::string error;
      ASSERT_EQ(db.open((here.path() / "filebase.db").string(), SQLITE_OPEN_READWRITE, error), SQLITE_OK);
      ASSERT_EQ(db.exec(c.sql, error), SQLITE_OK) << error;
    }
    // Opened directly and not through openWriter(), which expects the open to succeed.
    std::unique_ptr<UpkeepWriter> writer;
    std::string message;
    EXPECT_EQ(UpkeepWriter::open(here.str(), writer, message), UpkeepWriter::Status::kRefused);
    EXPECT_NE(message.find(c.damage), std::string::npos) << message;
    ASSERT_EQ(FSYSINIT(), 0);
    FSYSHANDLE h = 0;
    EXPECT_EQ(FSYSOPEN(here.str().c_str(), &h, FSYS_OPEN_IMPORT), FSYS_REFUSED);
    EXPECT_NE(std::string(FSYSLASTERROR()).find(c.damage), std::string::npos) << FSYSLASTERROR();
    FSYSDEINIT();
  }
}

TEST_F(FileSumsTest, SumsAreReplacedAndGoWithTheirRecord) {
  import(dir, {{"A.ZIP", 1}, {"B.ZIP", 1}, {"C.ZIP", 2}});
  {
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    bool stored = false;
    for (std::int64_t id : {1, 2, 3}) {
      // Size and time both equal the id, so sums that ended up at the wrong record would show.
      ASSERT_TRUE(writer->storeSums(id, sums(id, id, 'a'), stored));
      EXPECT_TRUE(stored);
    }
    ASSERT_TRUE(writer->storeSums(2, sums(20, 21, 'b'), stored));
    std::optional<FileSums> read;
    // Read through the writer, which sees its own change before the commit.
    ASSERT_TRUE(writer->sumsOf(2, read));
    EXPECT_EQ(read, sums(20, 21, 'b'));
    ASSERT_TRUE(writer->removeFile(3));
    // A record that a prune removed since the sums were read gets none.
    ASSERT_TRUE(writer->storeSums(3, sums(3, 3, 'c'), stored)) << writer->error();
    // A record that is gone is no error: the call succeeds and only `stored` tells that nothing
    // was written.
    EXPECT_FALSE(stored);
    ASSERT_TRUE(writer->storeSums(99, sums(3, 3, 'c'), stored));
    EXPECT_FALSE(stored);
    commit(*writer);
  }
  EXPECT_EQ(storedSums(dir), (std::map<std::int64_t, FileSums>{{1, sums(1, 1, 'a')}, {2, sums(20, 21, 'b')}}));
  // storedSums() goes through the files, so it would not show sums left behind by a removed
  // record; this count does.
  EXPECT_EQ(count(dir, "SELECT count(*) FROM file_sums WHERE file_id NOT IN (SELECT id FROM files)"), 0);
  EXPECT_EQ(integrity(dir), "ok");
}

// The records that a merge joins name one file: the kept record ends with
// the sums of its latest read. Merged one by one and queued, with the
// queued records removed one by one (among many others) and in bulk.
TEST_F(FileSumsTest, AMergeKeepsTheSumsOfTheLatestRead) {
  // Records 1, 3, 5 are A.ZIP in area 1 (merged into 1), 2 and 4 are
  // B.ZIP (into 2), 6 is C.ZIP alone.
  const struct {
    const char* what;
    std::map<std::int64_t, FileSums> before;
    // The second argument of sums(), the time, decides. With record 1 at 10, 3 at 30 and 5 at 20,
    // record 1 ends with the sums of 3. On a tie the kept record's own stay (2 and 4, both at 20),
    // and between two merged ones the lower id's win (3 before 5, both at 30).
    std::map<std::int64_t, FileSums> after;
  } cases[] = {
      {"none has sums", {}, {}},
      {"only a merged one has", {{3, sums(3, 30, 'c')}, {4, sums(4, 40, 'd')}},
       {{1, sums(3, 30, 'c')}, {2, sums(4, 40, 'd')}}},
      {"the kept one's are the latest",
       {{1, sums(1, 50, 'a')}, {3, sums(3, 30, 'c')}, {2, sums(2, 20, 'b')}},
       {{1, sums(1, 50, 'a')}, {2, sums(2, 20, 'b')}}},
      {"a merged one's are later",
       {{1, sums(1, 10, 'a')}, {3, sums(3, 30, 'c')}, {5, sums(5, 20, 'e')}, {2, sums(2, 20, 'b')},
        {4, sums(4, 20, 'd')}, {6, sums(6, 60, 'f')}},
       {{1, sums(3, 30, 'c')}, {2, sums(2, 20, 'b')}, {6, sums(6, 60, 'f')}}},
      {"two merged of the same time", {{3, sums(3, 30, 'c')}, {5, sums(5, 30, 'e')}}, {{1, sums(3, 30, 'c')}}},
  };
  enum class Way { kOneByOne, kQueuedFew, kQueuedBulk };
  for (Way way : {Way::kOneByOne, Way::kQueuedFew, Way::kQueuedBulk})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", way " + std::to_string(static_cast<int>(way)));
      TempDir here;
      import(here, {{"A.ZIP", 1}, {"B.ZIP", 1}, {"A.ZIP", 1}, {"B.ZIP", 1}, {"A.ZIP", 1}, {"C.ZIP", 2}});
      // The 40 further records, ids 7 to 46, are all that sets the two queued ways apart: three
      // records are removed out of 46 here, and three out of 6 in bulk.
      if (way == Way::kQueuedFew) {
        std::vector<std::string> names;
        for (int i = 0; i < 40; ++i) names.push_back("P" + std::to_string(i) + ".ZIP");
        std::vector<std::pair<const char*, std::int32_t>> others;
        // The pointers lead into the strings of `names`, so that vector must be complete first:
        // growing it later would move the strings and leave the pointers dangling.
        for (const std::string& name : names) others.emplace_back(name.c_str(), 2);
        import(here, others);
      }
      auto writer = openWriter(here);
      ASSERT_TRUE(writer);
      bool stored = false;
      for (const auto& [id, s] : c.before) ASSERT_TRUE(writer->storeSums(id, s, stored));
      if (way == Way::kOneByOne) {
        // The empty FileRecord gives the kept record no new field values, so only the sums can
        // change with the merge.
        ASSERT_TRUE(writer->mergeFiles(1, FileRecord{}, {3, 5})) << writer->error();
        ASSERT_TRUE(writer->mergeFiles(2, FileRecord{}, {4})) << writer->error();
      } else {
        ASSERT_TRUE(writer->beginQueue());
        // Queued with the higher kept id first and the merged ids of A.ZIP descending, yet the
        // results expected are those of the ordered calls above: the order of queueing must not
        // matter.
        ASSERT_TRUE(writer->queueMerge(2, FileRecord{}, {4}));
        ASSERT_TRUE(writer->queueMerge(1, FileRecord{}, {5, 3}));
        std::int64_t failedKept = 0;
        ASSERT_TRUE(writer->applyQueuedMerges(failedKept)) << writer->error();
      }
      commit(*writer);
      EXPECT_EQ(storedSums(here), c.after);
      EXPECT_EQ(count(here, "SELECT count(*) FROM file_sums WHERE file_id NOT IN (SELECT id FROM files)"), 0);
      EXPECT_EQ(integrity(here), "ok");
    }
}

TEST_F(FileSumsTest, SameContentComesGroupedAcrossAreasAndNames) {
  import(dir, {{"A.ZIP", 1}, {"COPY.ZIP", 2}, {"B.ZIP", 1}, {"A.ZIP", 2}, {"TINY", 1}, {"TINY2", 1}, {"SOLO", 2}});
  {
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    bool stored = false;
    // 1, 2, 4 share a content; 3 has its digest with another size; 5 and
    // 6 are small twins; 7 is alone.
    for (const auto& [id, s] : std::vector<std::pair<std::int64_t, FileSums>>{{1, sums(1000, 1, 'a')},
                                                                             {2, sums(1000, 2, 'a')},
                                                                             {3, sums(999, 3, 'a')},
                                                                             {4, sums(1000, 4, 'a')},
                                                                             {5, sums(10, 5, 'b')},
                                                                             {6, sums(10, 6, 'b')},
                                                                             {7, sums(1000, 7, 'z')}})
      ASSERT_TRUE(writer->storeSums(id, s, stored));
    commit(*writer);
  }
  auto reader = openReader(dir);
  ASSERT_TRUE(reader);
  // Collects ids in the order they arrive, so the expectations below check the order as well: the
  // group of size 1000 before that of size 10, and ids ascending within each.
  auto ids = [&](std::int64_t minSize, std::optional<std::int64_t> area) {
    std::vector<std::int64_t> seen;
    EXPECT_TRUE(reader->forEachSameContent(minSize, area, [&](const FileRecord& f, const FileSums&) {
      seen.push_back(*f.id);
      return true;
    })) << reader->error();
    return seen;
  };
  EXPECT_EQ(ids(0, std::nullopt), (std::vector<std::int64_t>{1, 2, 4, 5, 6}));
  EXPECT_EQ(ids(11, std::nullopt), (std::vector<std::int64_t>{1, 2, 4}));
  // The area picks groups, not files: one member in it brings the whole group. Record 1 lies in
  // area 1 but comes along with 2 and 4, while 5 and 6 have no member in area 2.
  EXPECT_EQ(ids(0, 2), (std::vector<std::int64_t>{1, 2, 4}));
  EXPECT_EQ(ids(0, 1), (std::vector<std::int64_t>{1, 2, 4, 5, 6}));
  // Above the largest size stored, 1000: finding nothing still counts as success.
  EXPECT_EQ(ids(1001, std::nullopt), (std::vector<std::int64_t>{}));
  std::vector<std::int64_t> ofContent;
  // Size and digest together name a content: record 3 has the same digest but 999 bytes, and stays
  // out.
  ASSERT_TRUE(reader->forEachFileOfContent(1000, std::string(32, 'a'), [&](const FileRecord& f, const FileSums&) {
    ofContent.push_back(*f.id);
    return true;
  }));
  EXPECT_EQ(ofContent, (std::vector<std::int64_t>{1, 2, 4}));
}

}  // namespace
}  // namespace tarvick::fsys
