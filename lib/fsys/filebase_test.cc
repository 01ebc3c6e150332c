// The SQLite filebase against real files in a scratch directory, through
// the C operations the import calls.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "filebase.h"
#include "fsys/filebase_reader.h"
#include "fsys/fsys.h"
#include "schema.h"
#include "statements.h"
#include "support/fault_vfs.h"
#include "support/temp_dir.h"

namespace tarvick::fsys {

// A failed operation names its result and says why.
void PrintTo(const Status& status, std::ostream* out) {
  *out << "result " << static_cast<int>(status.result) << " (" << status.message << ")";
}

namespace {

using tarvick::testing::TempDir;

constexpr std::int32_t kOk = FSYS_OK;
std::int32_t code(Result r) { return static_cast<std::int32_t>(r); }

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The date word for 29 February 2024, with a time word behind it, as the
// directory search leaves them.
struct DateAndTime {
  std::uint16_t date = 63581;
  std::uint16_t time = 0x8A5D;  // 17:18:58
};

// The fifteen calls with which the import registers one file: the result
// of the first call that fails, or kOk. The library's tests keep their own
// copy of the sequence, here alone: they must not depend on the program.
std::int32_t registerFile(FSYSHANDLE h, const char* name, std::int32_t area,
                          std::uint32_t size = 1234, std::int32_t downloads = 7,
                          DateAndTime when = {}) {
  std::int32_t rc = kOk;
  if ((rc = FSYSSETINDEXRECORDOFFSET(h, FSYS_NEW_RECORD)) != kOk) return rc;
  if ((rc = FSYSSETFILENAME(h, name)) != kOk) return rc;
  if ((rc = FSYSSETFILEAREA(h, area)) != kOk) return rc;
  if ((rc = FSYSSETUPLOADER(h, "System-Upload")) != kOk) return rc;
  if ((rc = FSYSSETFILEDATE(h, &when.date)) != kOk) return rc;
  if ((rc = FSYSSETFILESIZE(h, size)) != kOk) return rc;
  if ((rc = FSYSSETTIMESDL(h, downloads)) != kOk) return rc;
  if ((rc = FSYSSETDLABLE(h, FSYS_YES)) != kOk) return rc;
  if ((rc = FSYSSETLISTED(h, FSYS_YES)) != kOk) return rc;
  if ((rc = FSYSSETPATHINDEX(h, area - 1)) != kOk) return rc;
  if ((rc = FSYSSETFILERECORD(h)) != kOk) return rc;
  if ((rc = FSYSSETINDEXFILENAME(h, name)) != kOk) return rc;
  if ((rc = FSYSSETINDEXAREANUMBER(h, area)) != kOk) return rc;
  if ((rc = FSYSSETINDEXENTRYDATE(h, &when.date)) != kOk) return rc;
  return FSYSADDINDEXENTRIES(h);
}

// The three calls with which the import describes one file.
std::int32_t describe(FSYSHANDLE h, const char* name, std::int32_t area, const char* text) {
  std::int32_t found = FSYSFINDEXACT(h, name, area);
  if (found != kOk) return found;
  EXPECT_EQ(FSYSSETFILEDESCRIPTION(h, text), kOk);
  EXPECT_EQ(FSYSSETFILERECORD(h), kOk);
  return kOk;
}

// Every row one of the reader's walks hands out, read from the committed
// filebase in `dir`.
template <typename Row, typename Walk>
std::vector<Row> readAll(const TempDir& dir, Walk walk) {
  std::unique_ptr<FilebaseReader> reader;
  std::string message;
  EXPECT_EQ(FilebaseReader::open(dir.str(), reader, message), FilebaseReader::Status::kOk)
      << message;
  std::vector<Row> rows;
  if (reader) {
    EXPECT_TRUE(walk(*reader, [&](const Row& row) {
      rows.push_back(row);
      return true;
    }));
  }
  return rows;
}

std::vector<FileRecord> filesIn(const TempDir& dir) {
  return readAll<FileRecord>(dir, [](FilebaseReader& r, const auto& row) {
    return r.forEachFile(std::nullopt, row);
  });
}

std::vector<IndexRow> indexIn(const TempDir& dir) {
  return readAll<IndexRow>(dir, [](FilebaseReader& r, const auto& row) {
    return r.forEachIndexEntry(row);
  });
}

std::vector<PathRow> pathsIn(const TempDir& dir) {
  return readAll<PathRow>(dir, [](FilebaseReader& r, const auto& row) {
    return r.forEachPath(row);
  });
}

class FilebaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FSYSINIT(), kOk); }
  void TearDown() override { EXPECT_EQ(FSYSDEINIT(), kOk); }

  FSYSHANDLE openHere() {
    FSYSHANDLE h = 0;
    EXPECT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), kOk) << FSYSLASTERROR();
    EXPECT_NE(h, 0u);
    return h;
  }

  // Writes one committed filebase with a path and DEMO.ZIP in area 1.
  void writeOneFile() {
    FSYSHANDLE h = openHere();
    ASSERT_EQ(FSYSWRITEFILEPATH(h, 0, "D:\\FILES\\UTIL"), kOk);
    ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1), kOk) << FSYSLASTERROR();
    ASSERT_EQ(FSYSCLOSE(h), kOk);
  }

  TempDir dir;
};

TEST_F(FilebaseTest, StoresEveryFieldOfARecordAndItsIndexEntry) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(FSYSWRITEFILEPATH(h, 0, "D:\\FILES\\UTIL"), kOk);
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1, 1234, 7), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);

  EXPECT_TRUE(std::filesystem::exists(dir.path() / "filebase.db"));
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  const FileRecord& f = files[0];
  EXPECT_EQ(f.id, 1);
  EXPECT_EQ(f.name, "DEMO.ZIP");
  EXPECT_EQ(f.area, 1);
  EXPECT_EQ(f.pathIndex, 0);
  EXPECT_EQ(f.uploader, "System-Upload");
  EXPECT_EQ(f.dateWord, 63581);
  EXPECT_EQ(f.timeWord, 0x8A5D);
  EXPECT_EQ(f.size, 1234);
  EXPECT_EQ(f.downloads, 7);
  EXPECT_EQ(f.downloadable, 1);
  EXPECT_EQ(f.listed, 1);
  EXPECT_FALSE(f.description.has_value()) << "never described: NULL, not empty";

  auto index = indexIn(dir);
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index[0].name, "DEMO.ZIP");
  EXPECT_EQ(index[0].area, 1);
  EXPECT_EQ(index[0].dateWord, 63581);
  EXPECT_EQ(index[0].timeWord, 0x8A5D);
  EXPECT_EQ(index[0].fileId, 1);

  auto paths = pathsIn(dir);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].index, 0);
  EXPECT_EQ(paths[0].path, "D:\\FILES\\UTIL");
}

TEST_F(FilebaseTest, TheLargestSizeAndAllDateBitsSurvive) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "BIG.ISO", 1, 0xFFFFFFFFu, 2147483647, DateAndTime{0xFFFF, 0xFFFF}),
            kOk)
      << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].size, 4294967295LL);
  EXPECT_EQ(files[0].downloads, 2147483647);
  EXPECT_EQ(files[0].dateWord, 0xFFFF);
  EXPECT_EQ(files[0].timeWord, 0xFFFF);
}

TEST_F(FilebaseTest, IndexEntriesPointAtTheRecordJustStored) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "ONE.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(registerFile(h, "TWO.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(registerFile(h, "THREE.ZIP", 2), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto index = indexIn(dir);
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0].fileId, 1);
  EXPECT_EQ(index[1].fileId, 2);
  EXPECT_EQ(index[2].fileId, 3);
  EXPECT_EQ(index[2].name, "THREE.ZIP");
  EXPECT_EQ(index[2].area, 2);
}

TEST_F(FilebaseTest, FindExactFindsTheMostRecentRecordOfThatNameInThatArea) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1, 100), kOk) << FSYSLASTERROR();
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 2, 200), kOk) << FSYSLASTERROR();
  // Listed twice in area 1.
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1, 300), kOk) << FSYSLASTERROR();
  EXPECT_EQ(describe(h, "DEMO.ZIP", 1, "the second one"), kOk);
  EXPECT_EQ(describe(h, "DEMO.ZIP", 2, "in area two"), kOk);
  ASSERT_EQ(FSYSCLOSE(h), kOk);

  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 3u) << "describing stores no new record";
  EXPECT_FALSE(files[0].description.has_value());
  EXPECT_EQ(files[1].description, "in area two");
  EXPECT_EQ(files[2].description, "the second one");
  EXPECT_EQ(files[2].size, 300) << "the update keeps the other fields";
  EXPECT_EQ(files[2].timeWord, 0x8A5D);
}

// FSYSFINDADDED: the nth record of a name this import stored, in the
// order stored; the records of earlier imports and of other areas are
// none of them.
TEST_F(FilebaseTest, FindAddedFindsTheNthRecordThisImportStored) {
  writeOneFile();  // DEMO.ZIP in area 1, id 1, from an earlier import
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1, 100), kOk) << FSYSLASTERROR();
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 2, 200), kOk) << FSYSLASTERROR();
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1, 300), kOk) << FSYSLASTERROR();
  const struct {
    std::int32_t nth;
    const char* text;
    std::int32_t result;
  } steps[] = {{2, "second line", kOk}, {1, "first line", kOk}, {3, "none", code(Result::kNotFound)}};
  for (const auto& step : steps) {
    ASSERT_EQ(FSYSFINDADDED(h, "DEMO.ZIP", 1, step.nth), step.result) << step.nth;
    if (step.result != kOk) {
      EXPECT_NE(FSYSSETFILEDESCRIPTION(h, step.text), kOk) << "no record is current after a failed search";
      continue;
    }
    EXPECT_EQ(FSYSSETFILEDESCRIPTION(h, step.text), kOk);
    EXPECT_EQ(FSYSSETFILERECORD(h), kOk);
  }
  EXPECT_EQ(FSYSFINDADDED(h, "demo.zip", 1, 1), code(Result::kNotFound)) << "bytes, as FSYSFINDEXACT";
  EXPECT_EQ(FSYSFINDADDED(h, "DEMO.ZIP", 1, 0), code(Result::kBadArgument));
  EXPECT_EQ(FSYSFINDADDED(h, nullptr, 1, 1), code(Result::kBadArgument));
  ASSERT_EQ(FSYSCLOSE(h), kOk) << FSYSLASTERROR();

  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_FALSE(files[0].description.has_value()) << "the earlier import's record";
  EXPECT_EQ(files[1].description, "first line");
  EXPECT_EQ(files[1].size, 100);
  EXPECT_FALSE(files[2].description.has_value()) << "area 2";
  EXPECT_EQ(files[3].description, "second line");
  EXPECT_EQ(files[3].size, 300);
}

TEST_F(FilebaseTest, FindExactComparesBytesWithoutFoldingCase) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "Demo.zip", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(registerFile(h, "CAF\x90.ZIP", 1), kOk) << FSYSLASTERROR();  // CP437 E acute
  EXPECT_NE(FSYSFINDEXACT(h, "DEMO.ZIP", 1), kOk);
  EXPECT_NE(FSYSFINDEXACT(h, "Demo.zip ", 1), kOk);
  EXPECT_NE(FSYSFINDEXACT(h, " Demo.zip", 1), kOk);
  EXPECT_NE(FSYSFINDEXACT(h, "Demo.zi", 1), kOk);
  EXPECT_NE(FSYSFINDEXACT(h, "Demo.zip", 2), kOk) << "the area matters";
  EXPECT_NE(FSYSFINDEXACT(h, "CAF\xC3\x89.ZIP", 1), kOk) << "UTF-8 is other bytes";
  EXPECT_NE(FSYSFINDEXACT(h, "", 1), kOk);
  EXPECT_EQ(FSYSFINDEXACT(h, "Demo.zip", 1), kOk);
  EXPECT_EQ(FSYSFINDEXACT(h, "CAF\x90.ZIP", 1), kOk);
  EXPECT_EQ(FSYSFINDEXACT(h, "Demo.zip", 1), kOk);
  EXPECT_EQ(FSYSCLOSE(h), kOk);
}

TEST_F(FilebaseTest, FindExactIsAnIndexSearch) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  Database db;
  std::string error;
  ASSERT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error), SQLITE_OK);
  Statement plan;
  ASSERT_EQ(plan.prepare(db.get(), (std::string("EXPLAIN QUERY PLAN ") + kFindFileSql).c_str()),
            SQLITE_OK);
  std::string details;
  while (plan.step() == SQLITE_ROW) details += plan.columnBytes(3) + "\n";
  EXPECT_NE(details.find("SEARCH files USING COVERING INDEX files_by_area_name"),
            std::string::npos)
      << details;
  EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << details;
}

// The indexes of a database, each with the statement that made it.
std::map<std::string, std::string> indexesOf(const Database& db) {
  std::map<std::string, std::string> indexes;
  Statement list;
  EXPECT_EQ(list.prepare(db.get(), "SELECT name, sql FROM sqlite_schema WHERE type = 'index'"),
            SQLITE_OK);
  while (list.step() == SQLITE_ROW) indexes[list.columnBytes(0)] = list.columnBytes(1);
  return indexes;
}

TEST_F(FilebaseTest, AFirstImportLeavesEveryIndexInPlace) {
  // A first import drops the indexes while it loads and builds them again
  // before its commit: the filebase must end up with every index a new
  // filebase is made with, the readers' as well as the search's.
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  Database db, fresh;
  std::string error;
  ASSERT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error), SQLITE_OK);
  ASSERT_EQ(fresh.open(":memory:", SQLITE_OPEN_READWRITE, error), SQLITE_OK);
  ASSERT_EQ(createSchema(fresh, error), SQLITE_OK) << error;
  const auto made = indexesOf(fresh);
  EXPECT_EQ(made.count("files_by_area_name"), 1u);
  EXPECT_EQ(made.size(), 3u) << "the search's index and the two of the readers";
  EXPECT_EQ(indexesOf(db), made);
}

TEST_F(FilebaseTest, SearchesBetweenRegistrationsOfAFirstImportFindEveryRecord) {
  // The first import of an empty filebase builds the name index when the
  // first search comes; records stored after that must be found as well.
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "A.ZIP", 1), kOk) << FSYSLASTERROR();
  EXPECT_EQ(describe(h, "A.ZIP", 1, "first"), kOk);
  ASSERT_EQ(registerFile(h, "B.ZIP", 1), kOk) << FSYSLASTERROR();
  EXPECT_EQ(describe(h, "B.ZIP", 1, "second"), kOk);
  EXPECT_EQ(describe(h, "A.ZIP", 1, "first, described again"), kOk);
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].description, "first, described again");
  EXPECT_EQ(files[1].description, "second");
}

TEST_F(FilebaseTest, NamesAndDescriptionsAreKeptByteForByte) {
  std::string name = "\x80\x81\xFE\xFF\x01\t'\";--.ZIP";
  std::string description = "line one\n \xB0\xB1\xB2 line two\n";
  FSYSHANDLE h = openHere();
  ASSERT_EQ(FSYSWRITEFILEPATH(h, 3, "C:\\\x8E\\"), kOk);
  ASSERT_EQ(registerFile(h, name.c_str(), 4), kOk) << FSYSLASTERROR();
  EXPECT_EQ(describe(h, name.c_str(), 4, description.c_str()), kOk);
  ASSERT_EQ(registerFile(h, "EMPTY.TXT", 4), kOk) << FSYSLASTERROR();
  EXPECT_EQ(describe(h, "EMPTY.TXT", 4, ""), kOk);
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, name);
  EXPECT_EQ(files[0].description, description);
  EXPECT_EQ(files[1].description, std::string()) << "an empty description is not NULL";
  EXPECT_EQ(pathsIn(dir).at(0).path, "C:\\\x8E\\");
}

TEST_F(FilebaseTest, AFailedSearchLeavesNoCurrentRecord) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "DEMO.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSFINDEXACT(h, "DEMO.ZIP", 1), kOk);
  EXPECT_EQ(FSYSFINDEXACT(h, "NOPE.ZIP", 1), code(Result::kNotFound));
  EXPECT_EQ(FSYSSETFILEDESCRIPTION(h, "wrong"), code(Result::kNoRecord));
  EXPECT_EQ(FSYSSETFILERECORD(h), code(Result::kNoRecord));
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_FALSE(files[0].description.has_value());
}

TEST_F(FilebaseTest, WriteFilePathReplacesThePathOfAnIndex) {
  FSYSHANDLE h = openHere();
  ASSERT_EQ(FSYSWRITEFILEPATH(h, 1, "D:\\TWO"), kOk);
  ASSERT_EQ(FSYSWRITEFILEPATH(h, 0, "D:\\OLD"), kOk);
  ASSERT_EQ(FSYSWRITEFILEPATH(h, 0, "D:\\NEW\\"), kOk);
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto paths = pathsIn(dir);
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].index, 0);
  EXPECT_EQ(paths[0].path, "D:\\NEW\\");
  EXPECT_EQ(paths[1].index, 1);
  EXPECT_EQ(paths[1].path, "D:\\TWO");
}

TEST_F(FilebaseTest, AReopenedFilebaseKeepsWhatWasCommittedAndGrows) {
  writeOneFile();
  FSYSHANDLE h = openHere();
  EXPECT_EQ(describe(h, "DEMO.ZIP", 1, "found again"), kOk);
  ASSERT_EQ(registerFile(h, "NEXT.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].description, "found again");
  EXPECT_EQ(files[1].name, "NEXT.ZIP");
  EXPECT_EQ(files[1].id, 2);
  EXPECT_EQ(indexIn(dir).size(), 2u);
}

// The writer holds records back and inserts many at a time, giving the ids
// itself: they must be SQLite's own choice (one past the largest, also
// after the last records were removed), in order, the index entries must
// point at them, a search must see a record held back, and a record
// stored twice must stay one record with the second store's values.
TEST_F(FilebaseTest, RecordsHeldBackGetTheIdsSQLiteWouldGiveThem) {
  {
    FSYSHANDLE h = openHere();
    for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP", "D.ZIP", "E.ZIP"}) ASSERT_EQ(registerFile(h, name, 1), kOk);
    ASSERT_EQ(FSYSCLOSE(h), kOk);
  }
  {
    Database db;
    std::string error;
    ASSERT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READWRITE, error), SQLITE_OK) << error;
    // A gap below the largest id, and the last records gone.
    ASSERT_EQ(db.exec("DELETE FROM index_entries WHERE file_id = 2 OR file_id > 3;"
                      "DELETE FROM files WHERE id = 2 OR id > 3",
                      error),
              SQLITE_OK)
        << error;
  }
  FSYSHANDLE h = openHere();
  const int added = 2 * static_cast<int>(InsertBatch::kRowsPerStatement) + 7;
  for (int i = 0; i < added; ++i) {
    const std::string name = "N" + std::to_string(i) + ".ZIP";
    ASSERT_EQ(registerFile(h, name.c_str(), 2, static_cast<std::uint32_t>(i)), kOk) << FSYSLASTERROR();
    if (i == 10) {
      // Stored again with another size, right after the first store.
      ASSERT_EQ(FSYSSETFILESIZE(h, 999999), kOk);
      ASSERT_EQ(FSYSSETFILERECORD(h), kOk);
    }
  }
  // The first searches in an area go to the files table.
  ASSERT_EQ(FSYSFINDEXACT(h, ("N" + std::to_string(added - 1) + ".ZIP").c_str(), 2), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk) << FSYSLASTERROR();

  std::vector<FileRecord> files = filesIn(dir);
  ASSERT_EQ(files.size(), static_cast<std::size_t>(2 + added));
  std::map<std::int64_t, std::string> names;
  for (const FileRecord& file : files) names[file.id.value_or(0)] = file.name.value_or("");
  for (int i = 0; i < added; ++i) {
    const FileRecord& file = files[static_cast<std::size_t>(2 + i)];
    EXPECT_EQ(file.id, 4 + i);
    EXPECT_EQ(file.name, "N" + std::to_string(i) + ".ZIP");
    EXPECT_EQ(file.size, i == 10 ? 999999 : i) << i;
  }
  std::vector<IndexRow> index = indexIn(dir);
  ASSERT_EQ(index.size(), files.size());
  for (const IndexRow& entry : index) EXPECT_EQ(entry.name, names[entry.fileId]) << entry.id;
  EXPECT_EQ(index.back().id, static_cast<std::int64_t>(3 + added));
}

// A description goes in as a new row for a record this import added and
// has not described yet, else as a change of the row there: the last
// description of a record wins however the rows were held back.
TEST_F(FilebaseTest, TheLastDescriptionOfARecordWins) {
  {
    FSYSHANDLE h = openHere();
    ASSERT_EQ(registerFile(h, "OLD.ZIP", 1), kOk);
    ASSERT_EQ(registerFile(h, "BARE.ZIP", 1), kOk);
    ASSERT_EQ(describe(h, "OLD.ZIP", 1, "old"), kOk);
    ASSERT_EQ(FSYSCLOSE(h), kOk);
  }
  FSYSHANDLE h = openHere();
  for (int i = 0; i < 200; ++i) ASSERT_EQ(registerFile(h, ("N" + std::to_string(i)).c_str(), 2), kOk);
  ASSERT_EQ(describe(h, "N7", 2, "first"), kOk);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(describe(h, ("N" + std::to_string(i)).c_str(), 2, "plain"), kOk);
  ASSERT_EQ(describe(h, "N7", 2, "third"), kOk);
  ASSERT_EQ(describe(h, "OLD.ZIP", 1, "again"), kOk);
  ASSERT_EQ(describe(h, "N9", 2, "ninth"), kOk);
  ASSERT_EQ(FSYSCLOSE(h), kOk) << FSYSLASTERROR();
  std::map<std::string, std::optional<std::string>> described;
  for (const FileRecord& file : filesIn(dir)) described[file.name.value_or("")] = file.description;
  EXPECT_EQ(described["OLD.ZIP"], "again");
  EXPECT_EQ(described["BARE.ZIP"], std::nullopt);
  EXPECT_EQ(described["N7"], "third");
  EXPECT_EQ(described["N9"], "ninth");
  EXPECT_EQ(described["N8"], "plain");
}

// An import writes the filebase and its log, and no temporary file: the
// rows go in many to a statement, and neither those statements' journals
// nor the sorts of the indexes of a board this size leave memory. (Each
// statement's journal in a temporary file came to 200 MB for 100,000
// files.)
TEST_F(FilebaseTest, AnImportWritesNoTemporaryFile) {
  tarvick::testing::installFaultVfs();
  tarvick::testing::FaultPlan plan;
  plan.calls = tarvick::testing::kFaultWrite;
  plan.temporaryOnly = true;
  tarvick::testing::setFaultPlan(plan);
  for (int run = 0; run < 2; ++run) {  // a first import, then one into a filebase with records
    FSYSHANDLE h = openHere();
    for (int i = 0; i < 20000; ++i) {
      const std::string name = "F" + std::to_string(run) + "_" + std::to_string(i) + ".ZIP";
      ASSERT_EQ(registerFile(h, name.c_str(), 1 + i / 1000), kOk) << FSYSLASTERROR();
    }
    for (int i = 0; i < 20000; ++i) {
      const std::string name = "F" + std::to_string(run) + "_" + std::to_string(i) + ".ZIP";
      ASSERT_EQ(describe(h, name.c_str(), 1 + i / 1000, "a description of some forty characters"), kOk);
    }
    ASSERT_EQ(FSYSCLOSE(h), kOk) << FSYSLASTERROR();
    EXPECT_EQ(tarvick::testing::faultCallsCounted(), 0) << "run " << run;
  }
  tarvick::testing::setFaultPlan({});
  EXPECT_EQ(filesIn(dir).size(), 40000u);
}

TEST_F(FilebaseTest, TheDirectoryMayBeWrittenWithBackslashes) {
  std::filesystem::create_directories(dir.path() / "BBS" / "FB");
  std::string dos = dir.str() + "\\BBS\\FB\\";
  FSYSHANDLE h = 0;
  ASSERT_EQ(FSYSOPEN(dos.c_str(), &h, FSYS_OPEN_IMPORT), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "BBS" / "FB" / "filebase.db"));
}

TEST_F(FilebaseTest, DotBackslashIsTheCurrentDirectory) {
  auto here = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  FSYSHANDLE h = 0;
  EXPECT_EQ(FSYSOPEN(".\\", &h, FSYS_OPEN_IMPORT), kOk) << FSYSLASTERROR();
  EXPECT_EQ(FSYSCLOSE(h), kOk);
  FSYSHANDLE h2 = 0;
  EXPECT_EQ(FSYSOPEN("./", &h2, FSYS_OPEN_IMPORT), kOk) << FSYSLASTERROR();
  EXPECT_EQ(FSYSCLOSE(h2), kOk);
  std::filesystem::current_path(here);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "filebase.db"));
}

TEST_F(FilebaseTest, AMissingDirectoryIsAFailureToOpen) {
  FSYSHANDLE h = 99;
  std::string missing = dir.str() + "/no/such/dir";
  EXPECT_NE(FSYSOPEN(missing.c_str(), &h, FSYS_OPEN_IMPORT), kOk);
  EXPECT_EQ(h, 0u);
  EXPECT_STRNE(FSYSLASTERROR(), "");
}

TEST_F(FilebaseTest, TheFileUsesAWriteAheadLogAndIsStamped) {
  writeOneFile();
  Database db;
  std::string error;
  ASSERT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error), SQLITE_OK);
  SchemaInfo info = inspectSchema(db);
  EXPECT_EQ(info.state, SchemaState::kCurrent);
  EXPECT_EQ(info.userVersion, kImportSchemaVersion);
  EXPECT_EQ(info.applicationId, kApplicationId);
  Statement mode;
  ASSERT_EQ(mode.prepare(db.get(), "PRAGMA journal_mode"), SQLITE_OK);
  ASSERT_EQ(mode.step(), SQLITE_ROW);
  EXPECT_EQ(mode.columnBytes(0), "wal");
}

std::int64_t pageSizeOf(const TempDir& dir) {
  Database db;
  std::string error;
  EXPECT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error), SQLITE_OK) << error;
  Statement size;
  EXPECT_EQ(size.prepare(db.get(), "PRAGMA page_size"), SQLITE_OK);
  EXPECT_EQ(size.step(), SQLITE_ROW);
  return size.columnInt(0);
}

TEST_F(FilebaseTest, ANewFilebaseHasPagesOfThirtyTwoKibibytes) {
  writeOneFile();
  EXPECT_EQ(pageSizeOf(dir), 32768);
}

TEST_F(FilebaseTest, AnExistingFileKeepsItsPageSize) {
  // An empty database that already has pages of 4 KiB (as one made by an
  // earlier build or by hand) is made a filebase with those pages, and
  // keeps them over later imports.
  {
    Database db;
    std::string error;
    ASSERT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error),
              SQLITE_OK);
    ASSERT_EQ(db.exec("PRAGMA page_size = 4096; CREATE TABLE t (x); DROP TABLE t;", error), SQLITE_OK) << error;
  }
  for (const char* name : {"FIRST.ZIP", "SECOND.ZIP"}) {
    FSYSHANDLE h = openHere();
    registerFile(h, name, 1);
    ASSERT_EQ(FSYSCLOSE(h), kOk);
    EXPECT_EQ(pageSizeOf(dir), 4096) << "after storing " << name;
  }
  EXPECT_EQ(filesIn(dir).size(), 2u);
}

// Makes the filebase file a database of another kind, then checks that
// FSYSOPEN refuses it and leaves every byte as it was.
class RefusedFileTest : public FilebaseTest {
 protected:
  void expectRefusedAndUntouched(Result expected) {
    auto file = dir.path() / "filebase.db";
    std::string before = readFile(file);
    FSYSHANDLE h = 0;
    EXPECT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), code(expected));
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(readFile(file), before);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db-wal"));
    // The refused open holds no slot: the next filebase gets the first.
    TempDir other;
    FSYSHANDLE next = 0;
    ASSERT_EQ(FSYSOPEN(other.str().c_str(), &next, FSYS_OPEN_IMPORT), kOk) << FSYSLASTERROR();
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(FSYSCLOSE(next), kOk);
  }

  void execOnFile(const char* sql) {
    Database db;
    std::string error;
    ASSERT_EQ(db.open((dir.path() / "filebase.db").string(),
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error),
              SQLITE_OK);
    ASSERT_EQ(db.exec(sql, error), SQLITE_OK) << error;
  }
};

TEST_F(RefusedFileTest, ANewerVersionIsRefused) {
  writeOneFile();
  execOnFile("PRAGMA user_version = 3; PRAGMA journal_mode = DELETE;");
  expectRefusedAndUntouched(Result::kRefused);
  EXPECT_NE(std::string(FSYSLASTERROR()).find("newer"), std::string::npos) << FSYSLASTERROR();
}

TEST_F(RefusedFileTest, AnUnknownOlderVersionIsRefused) {
  writeOneFile();
  execOnFile("PRAGMA user_version = 0; PRAGMA journal_mode = DELETE;");
  expectRefusedAndUntouched(Result::kRefused);
}

TEST_F(RefusedFileTest, AnotherProgramsDatabaseIsRefused) {
  execOnFile("CREATE TABLE accounts (id INTEGER PRIMARY KEY, owner TEXT);"
             "INSERT INTO accounts (owner) VALUES ('someone');");
  expectRefusedAndUntouched(Result::kRefused);
}

TEST_F(RefusedFileTest, AFileThatIsNoDatabaseIsRefused) {
  dir.write("filebase.db", std::string(8192, 'x'));
  expectRefusedAndUntouched(Result::kStorage);
}

// A file with the filebase's stamp whose tables or indexes are not those
// the library makes is refused as damaged before anything is written to it
// (its header, journal mode included, stays byte for byte): an import into
// it would fail on the way, or store half of what it is given.
struct DamageCase {
  const char* name;
  bool fromEmpty;   // applied to a new database instead of a committed filebase
  const char* sql;  // ends in rollback-journal mode, so a WAL switch would show in the header
  const char* said; // part of the reason
};

void PrintTo(const DamageCase& each, std::ostream* out) { *out << each.name; }

class DamagedFilebaseTest : public RefusedFileTest, public ::testing::WithParamInterface<DamageCase> {
  void SetUp() override { RefusedFileTest::SetUp(); }
  void TearDown() override { RefusedFileTest::TearDown(); }
};

TEST_P(DamagedFilebaseTest, IsRefusedUnchanged) {
  if (!GetParam().fromEmpty) writeOneFile();
  execOnFile(GetParam().sql);
  expectRefusedAndUntouched(Result::kRefused);
  FSYSHANDLE h = 0;
  EXPECT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), code(Result::kRefused));
  const std::string reason = FSYSLASTERROR();
  EXPECT_NE(reason.find("the filebase is damaged"), std::string::npos) << reason;
  EXPECT_NE(reason.find(GetParam().said), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFilebaseTest,
    ::testing::Values(
        DamageCase{"NameIndexDropped", false,
                   "DROP INDEX files_by_area_name; PRAGMA journal_mode = DELETE;",
                   "files_by_area_name is missing"},
        DamageCase{"ReaderIndexDropped", false,
                   "DROP INDEX index_entries_by_file; PRAGMA journal_mode = DELETE;",
                   "index_entries_by_file is missing"},
        DamageCase{"IndexOnOtherColumns", false,
                   "DROP INDEX files_by_area; CREATE INDEX files_by_area ON files (name);"
                   "PRAGMA journal_mode = DELETE;",
                   "files_by_area is not"},
        DamageCase{"TableDropped", false, "DROP TABLE descriptions; PRAGMA journal_mode = DELETE;",
                   "descriptions is missing"},
        DamageCase{"ColumnDropped", false,
                   "ALTER TABLE files DROP COLUMN listed; PRAGMA journal_mode = DELETE;",
                   "files has the columns"},
        DamageCase{"StampWithoutTables", true,
                   "CREATE TABLE notes (text TEXT); PRAGMA application_id = 1414941510;"
                   "PRAGMA user_version = 1; PRAGMA journal_mode = DELETE;",
                   "paths is missing"}),
    [](const ::testing::TestParamInfo<DamageCase>& each) { return std::string(each.param.name); });

// The first hard error of an import (here pages of the name index that
// the disk returns as zeros, in the middle of the description pass: SQLite
// reports them corrupt and keeps the transaction) is kept: every later
// call reports it, also those that would have worked, and FSYSCLOSE
// stores nothing.
TEST_F(FilebaseTest, AHardErrorIsKeptAndRefusesTheCommit) {
  {
    FSYSHANDLE h = openHere();
    // Enough records that the name index spans many pages, whatever the
    // page size: the search below must read one the insert did not.
    for (int i = 0; i < 3000; ++i)
      ASSERT_EQ(registerFile(h, ("OLD" + std::to_string(i) + ".ZIP").c_str(), 1), kOk);
    ASSERT_EQ(FSYSCLOSE(h), kOk);
  }
  const std::size_t before = filesIn(dir).size();
  tarvick::testing::installFaultVfs();
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "NEW.ZIP", 2), kOk) << FSYSLASTERROR();
  tarvick::testing::FaultPlan plan;
  plan.mode = tarvick::testing::FaultPlan::Mode::kFail;
  plan.calls = tarvick::testing::kFaultRead;
  plan.at = 1;
  plan.persistent = true;
  plan.zeroRead = true;
  tarvick::testing::setFaultPlan(plan);
  // The page cache is cold: the search must read the name index.
  const std::int32_t failed = FSYSFINDEXACT(h, "OLD150.ZIP", 1);
  ASSERT_TRUE(tarvick::testing::faultInjected());
  tarvick::testing::setFaultPlan({});  // the disk reads again
  EXPECT_EQ(failed, code(Result::kStorage));
  const std::string reason = FSYSLASTERROR();
  EXPECT_NE(reason.find("malformed"), std::string::npos) << reason;
  // A path goes to a table the damage did not reach: still refused.
  EXPECT_EQ(FSYSWRITEFILEPATH(h, 5, "D:\\OTHER"), code(Result::kStorage));
  EXPECT_EQ(FSYSLASTERROR(), reason);
  EXPECT_EQ(FSYSFINDEXACT(h, "OLD151.ZIP", 1), code(Result::kStorage));
  EXPECT_EQ(FSYSLASTERROR(), reason);
  EXPECT_EQ(registerFile(h, "LATER.ZIP", 2), code(Result::kStorage));
  EXPECT_EQ(FSYSCLOSE(h), code(Result::kStorage));
  EXPECT_EQ(FSYSLASTERROR(), reason);
  EXPECT_EQ(filesIn(dir).size(), before) << "nothing of the failed import is stored";
}

// A commit whose checkpoint fails (the disk is full when filebase.db must
// grow) is stored in the write-ahead log: FSYSCLOSE succeeds and says so,
// and the next connection that may write folds the log in.
TEST_F(FilebaseTest, ACheckpointThatFailsIsSaidAndFoldedInLater) {
  writeOneFile();
  tarvick::testing::installFaultVfs();
  FSYSHANDLE h = openHere();
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(registerFile(h, ("NEW" + std::to_string(i) + ".ZIP").c_str(), 2), kOk);
  tarvick::testing::FaultPlan plan;
  plan.mode = tarvick::testing::FaultPlan::Mode::kFail;
  plan.calls = tarvick::testing::kFaultWrite;
  plan.fileSuffix = "filebase.db";  // the database file, not its log
  plan.at = 1;
  plan.persistent = true;
  plan.diskFull = true;
  tarvick::testing::setFaultPlan(plan);
  EXPECT_EQ(FSYSCLOSE(h), kOk) << FSYSLASTERROR();
  EXPECT_TRUE(tarvick::testing::faultInjected());
  const std::string warning = FSYSLASTWARNING();
  EXPECT_NE(warning.find("filebase.db-wal must stay with"), std::string::npos) << warning;
  EXPECT_NE(warning.find("full"), std::string::npos) << warning;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "filebase.db-wal"));
  tarvick::testing::setFaultPlan({});
  EXPECT_EQ(filesIn(dir).size(), 201u);  // a reader that may write folds the log in as it closes
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db-wal"));
  // A commit that folds its log in has nothing to say.
  h = openHere();
  ASSERT_EQ(registerFile(h, "LAST.ZIP", 2), kOk);
  EXPECT_EQ(FSYSCLOSE(h), kOk);
  EXPECT_STREQ(FSYSLASTWARNING(), "");
}

TEST_F(FilebaseTest, OnlyModeOneIsKnown) {
  FSYSHANDLE h = 5;
  EXPECT_EQ(FSYSOPEN(dir.str().c_str(), &h, 0), code(Result::kBadArgument));
  EXPECT_EQ(h, 0u);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db"));
}

TEST_F(FilebaseTest, BadHandlesAndNullPointersFailWithoutHarm) {
  const FSYSHANDLE bad[] = {0u, 2u, 99u, 0xFFFFFFFFu};
  std::uint16_t date[2] = {1, 2};
  for (FSYSHANDLE b : bad) {
    EXPECT_EQ(FSYSCLOSE(b), code(Result::kBadHandle));
    EXPECT_EQ(FSYSWRITEFILEPATH(b, 0, "x"), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETINDEXRECORDOFFSET(b, -1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETFILENAME(b, "x"), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETFILEAREA(b, 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETUPLOADER(b, "x"), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETFILEDATE(b, date), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETFILESIZE(b, 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETTIMESDL(b, 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETDLABLE(b, 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETLISTED(b, 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETPATHINDEX(b, 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETFILERECORD(b), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETINDEXFILENAME(b, "x"), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETINDEXAREANUMBER(b, 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETINDEXENTRYDATE(b, date), code(Result::kBadHandle));
    EXPECT_EQ(FSYSADDINDEXENTRIES(b), code(Result::kBadHandle));
    EXPECT_EQ(FSYSFINDEXACT(b, "x", 1), code(Result::kBadHandle));
    EXPECT_EQ(FSYSSETFILEDESCRIPTION(b, "x"), code(Result::kBadHandle));
  }
  EXPECT_EQ(FSYSOPEN(nullptr, nullptr, FSYS_OPEN_IMPORT), code(Result::kBadArgument));
  EXPECT_EQ(FSYSOPEN(dir.str().c_str(), nullptr, FSYS_OPEN_IMPORT), code(Result::kBadArgument));
  FSYSHANDLE h = openHere();
  EXPECT_EQ(FSYSWRITEFILEPATH(h, 0, nullptr), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETINDEXRECORDOFFSET(h, FSYS_NEW_RECORD), kOk);
  EXPECT_EQ(FSYSSETFILENAME(h, nullptr), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETUPLOADER(h, nullptr), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETFILEDATE(h, nullptr), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETINDEXFILENAME(h, nullptr), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETINDEXENTRYDATE(h, nullptr), code(Result::kBadArgument));
  EXPECT_EQ(FSYSFINDEXACT(h, nullptr, 1), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETFILEDESCRIPTION(h, nullptr), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETFILERECORD(h), code(Result::kBadArgument)) << "a record needs a name";
  EXPECT_EQ(FSYSCLOSE(h), kOk);
  EXPECT_EQ(FSYSCLOSE(h), code(Result::kBadHandle)) << "closed twice";
  EXPECT_EQ(FSYSSETFILENAME(h, "x"), code(Result::kBadHandle)) << "used after close";
}

TEST_F(FilebaseTest, RecordsAndIndexEntriesNeedTheirStart) {
  FSYSHANDLE h = openHere();
  EXPECT_EQ(FSYSSETFILENAME(h, "X.ZIP"), code(Result::kNoRecord));
  EXPECT_EQ(FSYSSETFILERECORD(h), code(Result::kNoRecord));
  EXPECT_EQ(FSYSSETINDEXFILENAME(h, "X.ZIP"), kOk);
  EXPECT_EQ(FSYSADDINDEXENTRIES(h), code(Result::kNoRecord));
  EXPECT_EQ(FSYSSETINDEXRECORDOFFSET(h, 0), code(Result::kBadArgument));
  EXPECT_EQ(FSYSSETINDEXRECORDOFFSET(h, FSYS_NEW_RECORD), kOk);
  EXPECT_EQ(FSYSSETFILENAME(h, "X.ZIP"), kOk);
  EXPECT_EQ(FSYSADDINDEXENTRIES(h), code(Result::kNoRecord)) << "the record is not stored yet";
  EXPECT_EQ(FSYSSETFILERECORD(h), kOk);
  EXPECT_EQ(FSYSSETFILERECORD(h), kOk) << "stored again: the same record";
  EXPECT_EQ(FSYSADDINDEXENTRIES(h), code(Result::kBadArgument)) << "the entry needs a name";
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  EXPECT_EQ(filesIn(dir).size(), 1u);
  EXPECT_EQ(indexIn(dir).size(), 0u);
}

TEST_F(FilebaseTest, HandlesAreSmallNumbersAndSlotsAreReused) {
  TempDir other;
  FSYSHANDLE a = openHere();
  FSYSHANDLE b = 0;
  ASSERT_EQ(FSYSOPEN(other.str().c_str(), &b, FSYS_OPEN_IMPORT), kOk);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);
  EXPECT_EQ(FSYSCLOSE(a), kOk);
  FSYSHANDLE c = openHere();
  EXPECT_EQ(c, 1u);
  EXPECT_EQ(FSYSCLOSE(b), kOk);
  EXPECT_EQ(FSYSCLOSE(c), kOk);
}

TEST_F(FilebaseTest, NothingIsVisibleBeforeCloseAndDeinitRollsAnOpenImportBack) {
  writeOneFile();
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "LATER.ZIP", 1), kOk) << FSYSLASTERROR();
  EXPECT_EQ(filesIn(dir).size(), 1u) << "a reader sees the committed filebase meanwhile";
  EXPECT_EQ(FSYSDEINIT(), kOk);
  ASSERT_EQ(FSYSINIT(), kOk);
  EXPECT_EQ(FSYSCLOSE(h), code(Result::kBadHandle));
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "DEMO.ZIP");
}

// When the last stored import began, as the reader tells it from the
// note the import leaves beside the filebase: only a committed import
// writes it, never one rolled back, and a note that does not read as one
// tells nothing.
TEST_F(FilebaseTest, AStoredImportNotesWhenItBegan) {
  auto lastBegan = [&] {
    std::unique_ptr<FilebaseReader> reader;
    std::string message;
    EXPECT_EQ(FilebaseReader::open(dir.str(), reader, message), FilebaseReader::Status::kOk) << message;
    return reader ? reader->lastImportBegan() : std::nullopt;
  };
  auto modified = [](const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
  };
  const std::filesystem::path note = dir.path() / "filebase.db-imported";
  // A listing written before the import: the import starts with FSYSINIT.
  const std::filesystem::path listing = dir.path() / "FILES.BBS";
  std::ofstream(listing) << "DEMO.ZIP     [  7] written before the import\n";
  ASSERT_EQ(FSYSDEINIT(), kOk);
  ASSERT_EQ(FSYSINIT(), kOk);
  writeOneFile();
  const std::optional<std::int64_t> first = lastBegan();
  ASSERT_TRUE(first.has_value()) << readFile(note);
  EXPECT_GT(*first, modified(listing)) << "the import began after the listing was written";
  EXPECT_LE(*first, modified(note)) << "the note is written after the import began";

  // An import rolled back leaves the note of the one before.
  const std::string noted = readFile(note);
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "LATER.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSDEINIT(), kOk);
  ASSERT_EQ(FSYSINIT(), kOk);
  EXPECT_EQ(readFile(note), noted);
  EXPECT_EQ(lastBegan(), first);
  // The next import stored notes its own beginning.
  writeOneFile();
  const std::optional<std::int64_t> second = lastBegan();
  ASSERT_TRUE(second.has_value());
  EXPECT_GT(*second, *first);

  for (const char* text : {"", "began 1798959245.026111892", "began 1798959245.0261118\n",
                           "began 1798959245\n", "began -1.000000000\n", "began 1798959245.026111892\nmore\n",
                           "since 1798959245.026111892\n", "began 99999999999.026111892\n"}) {
    std::ofstream(note, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(lastBegan(), std::nullopt) << text;
  }
  std::ofstream(note, std::ios::binary | std::ios::trunc) << "began 1798959245.026111892\n";
  EXPECT_EQ(lastBegan(), std::optional<std::int64_t>(1798959245026111892));
  std::filesystem::remove(note);
  EXPECT_EQ(lastBegan(), std::nullopt);
}

TEST_F(FilebaseTest, ASecondWriterIsTurnedAwayAfterTheBusyTimeout) {
  FSYSHANDLE first = openHere();
  FSYSHANDLE second = 0;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FSYSOPEN(dir.str().c_str(), &second, FSYS_OPEN_IMPORT), code(Result::kBusy));
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::seconds(4));
  EXPECT_EQ(second, 0u);
  EXPECT_NE(std::string(FSYSLASTERROR()).find("another program is writing to the filebase"), std::string::npos)
      << FSYSLASTERROR();
  EXPECT_EQ(FSYSCLOSE(first), kOk);
}

// One transaction: a child that opens the filebase, stores records and is
// killed before FSYSCLOSE leaves the filebase as it was.
void killedImport(const std::string& directory) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    FSYSHANDLE h = 0;
    if (FSYSINIT() != 0 || FSYSOPEN(directory.c_str(), &h, FSYS_OPEN_IMPORT) != 0) ::_exit(3);
    FSYSWRITEFILEPATH(h, 0, "D:\\CHANGED");
    FSYSWRITEFILEPATH(h, 7, "D:\\ADDED");
    for (int i = 0; i < 5000; ++i) {
      std::string name = "KILLED" + std::to_string(i) + ".ZIP";
      if (registerFile(h, name.c_str(), 1) != kOk) ::_exit(5);
    }
    if (FSYSFINDEXACT(h, "DEMO.ZIP", 1) == 0) {
      FSYSSETFILEDESCRIPTION(h, "changed by the killed run");
      FSYSSETFILERECORD(h);
    }
    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child did not get its records stored";
  ::close(ready[0]);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(FilebaseTest, AnImportKilledBeforeCloseLeavesTheFilebaseAsItWas) {
  writeOneFile();
  killedImport(dir.str());
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "DEMO.ZIP");
  EXPECT_FALSE(files[0].description.has_value());
  EXPECT_EQ(indexIn(dir).size(), 1u);
  auto paths = pathsIn(dir);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].path, "D:\\FILES\\UTIL");

  // And the next import works on it as usual.
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "AFTER.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  EXPECT_EQ(filesIn(dir).size(), 2u);
}

TEST_F(FilebaseTest, AFirstImportKilledBeforeCloseLeavesAnEmptyFilebase) {
  killedImport(dir.str());
  EXPECT_TRUE(filesIn(dir).empty());
  EXPECT_TRUE(pathsIn(dir).empty());
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "FIRST.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  auto files = filesIn(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].id, 1);
}

TEST_F(FilebaseTest, AReaderSeesOneCommittedStateWhileAnImportWrites) {
  writeOneFile();
  std::unique_ptr<FilebaseReader> reader;
  std::string message;
  ASSERT_EQ(FilebaseReader::open(dir.str(), reader, message), FilebaseReader::Status::kOk);
  FSYSHANDLE h = openHere();
  ASSERT_EQ(registerFile(h, "NEW.ZIP", 1), kOk) << FSYSLASTERROR();
  ASSERT_EQ(FSYSCLOSE(h), kOk);
  int count = 0;
  ASSERT_TRUE(reader->forEachFile(std::nullopt, [&](const FileRecord&) { return ++count, true; }));
  EXPECT_EQ(count, 1) << "the reader's snapshot began before the commit";
  reader.reset();
  EXPECT_EQ(filesIn(dir).size(), 2u);
}


// Searches answered from memory must answer exactly as the index does,
// whatever happens between them: records added to the area held or to
// another, records renamed or moved to another area, searches hopping
// between areas. A model of "the highest id of each (area, name)" checks
// every search of a long seeded run of such calls.
TEST_F(FilebaseTest, SearchesFromMemoryAnswerAsTheIndexDoes) {
  std::map<std::pair<std::int64_t, std::string>, std::set<std::int64_t>> model;
  std::map<std::int64_t, std::pair<std::int64_t, std::string>> keyOf;
  std::mt19937 random(20261222);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto nameOf = [](int n) { return "F" + std::to_string(n) + ".ZIP"; };
  const int names[] = {0, 400, 30, 1200};
  // Two imports: the first into an empty filebase, which counts the
  // records of each area as it stores them, the second into the filebase
  // the first committed, which has to count them with a query.
  for (int import = 0; import < 2; ++import) {
    SCOPED_TRACE("import " + std::to_string(import + 1));
    std::unique_ptr<Filebase> filebase;
    ASSERT_EQ(Filebase::open(dir.str(), Filebase::kImportMode, filebase), Result::kOk);
    Filebase& f = *filebase;
    auto add = [&](std::int32_t area, const std::string& name) {
      ASSERT_EQ(f.startRecord(FSYS_NEW_RECORD), Result::kOk);
      ASSERT_EQ(f.setName(name), Result::kOk);
      ASSERT_EQ(f.setArea(area), Result::kOk);
      ASSERT_EQ(f.storeRecord(), Result::kOk);
      std::int64_t id = *f.currentRecord().id;
      model[{area, name}].insert(id);
      keyOf[id] = {area, name};
    };
    // Areas of 600, 40 and 1,500 records, with names listed more than once.
    if (import == 0) {
      for (int i = 0; i < 600; ++i) add(1, nameOf(pick(names[1])));
      for (int i = 0; i < 40; ++i) add(2, nameOf(pick(names[2])));
      for (int i = 0; i < 1500; ++i) add(3, nameOf(pick(names[3])));
    }

    std::int32_t area = 1;
    int fromMemory = 0, found = 0, missed = 0;
    for (int step = 0; step < 20000; ++step) {
      if (pick(100) < 2) area = 1 + pick(3);  // now and then the searches hop
      // A name of the area, or now and then one it does not have.
      const std::string name = nameOf(pick(names[area] + names[area] / 10));
      const Result result = f.findExact(name, area).result;
      if (f.holdsArea(area)) ++fromMemory;
      auto expected = model.find({area, name});
      if (expected == model.end() || expected->second.empty()) {
        ASSERT_EQ(result, Result::kNotFound) << "step " << step << ": " << name << " in " << area;
        ++missed;
        continue;
      }
      ASSERT_EQ(result, Result::kOk) << "step " << step << ": " << name << " in " << area;
      const std::int64_t id = *f.currentRecord().id;
      ASSERT_EQ(id, *expected->second.rbegin()) << "step " << step << ": " << name << " in " << area;
      ++found;
      const int action = pick(1000);
      if (action < 3) {  // the found record is renamed
        const std::string newName = nameOf(pick(names[area]));
        ASSERT_EQ(f.setName(newName), Result::kOk);
        ASSERT_EQ(f.storeRecord(), Result::kOk);
        model[keyOf[id]].erase(id);
        keyOf[id] = {area, newName};
        model[keyOf[id]].insert(id);
      } else if (action < 6) {  // the found record moves to another area
        const std::int32_t other = 1 + pick(3);
        ASSERT_EQ(f.setArea(other), Result::kOk);
        ASSERT_EQ(f.storeRecord(), Result::kOk);
        model[keyOf[id]].erase(id);
        keyOf[id] = {other, keyOf[id].second};
        model[keyOf[id]].insert(id);
      } else if (action < 100) {  // the found record is described
        ASSERT_EQ(f.setDescription("step " + std::to_string(step)), Result::kOk);
        ASSERT_EQ(f.storeRecord(), Result::kOk);
      } else if (action < 150) {  // a new record, here or elsewhere
        const std::int32_t where = pick(2) ? area : 1 + pick(3);
        add(where, nameOf(pick(names[where])));
      }
    }
    EXPECT_GT(fromMemory, 5000) << "the run must exercise the searches from memory";
    EXPECT_GT(found, 1000);
    EXPECT_GT(missed, 100);
    ASSERT_EQ(f.commitAndClose(), Result::kOk);
  }
}

}  // namespace
}  // namespace tarvick::fsys

namespace tarvick::fsys {
namespace {

// The second wall behind the schema check: on every connection of the
// library a trigger does not fire and a view cannot be read, whoever put
// them into the file, and the schema cannot be written directly.
TEST(DatabaseHandle, RunsNoTriggerNoViewAndNoWriteToTheSchema) {
  testing::TempDir dir;
  Database db;
  std::string error;
  ASSERT_EQ(db.open(dir.str() + "/plain.db", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error), SQLITE_OK) << error;
  ASSERT_EQ(db.exec("CREATE TABLE t (x); CREATE TABLE log (x);"
                    "CREATE TRIGGER copy AFTER INSERT ON t BEGIN INSERT INTO log VALUES (new.x); END;"
                    "CREATE VIEW v AS SELECT x FROM t; INSERT INTO t VALUES (1);",
                    error),
            SQLITE_OK)
      << error;
  Statement count;
  ASSERT_EQ(count.prepare(db.get(), "SELECT count(*) FROM log"), SQLITE_OK);
  ASSERT_EQ(count.step(), SQLITE_ROW);
  EXPECT_EQ(count.columnInt(0), 0) << "the trigger fired";
  count.finalize();
  Statement view;
  EXPECT_NE(view.prepare(db.get(), "SELECT x FROM v"), SQLITE_OK) << "the view was read";
  EXPECT_NE(db.exec("PRAGMA writable_schema = ON; UPDATE sqlite_schema SET sql = 'x' WHERE name = 't';", error),
            SQLITE_OK)
      << "the schema was written directly";
}

}  // namespace
}  // namespace tarvick::fsys
