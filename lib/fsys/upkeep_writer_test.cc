// The upkeep writer against real filebases written through the import's
// operations: what it removes and keeps, its one transaction, and the
// files it refuses to touch.
#include "fsys/upkeep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "fsys/filebase_reader.h"
#include "fsys/fsys.h"
#include "schema.h"
#include "sqlite_handle.h"
#include "support/temp_dir.h"

namespace tarvick::fsys {
namespace {

using tarvick::testing::TempDir;

// Reads in binary mode so that not one byte is translated on the way in; the refusal test compares
// whole files before and after an open. A file that can't be opened gives an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One record to import. The name and description are borrowed pointers, so the strings behind them
// must live until import() returns. A null description means that none is written. The area counts
// from 1, because import() takes area - 1 as the path index.
struct Spec {
  const char* name;
  std::int32_t area;
  const char* description;
};

// One import of `files`: registered, then described, as tarvick does it.
void import(const TempDir& dir, const std::vector<Spec>& files) {
  // A failed ASSERT in here ends this helper, not the test that called it.
  ASSERT_EQ(FSYSINIT(), 0);
  FSYSHANDLE h = 0;
  ASSERT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), 0) << FSYSLASTERROR();
  // The date word, then the time word. Records and index entries get the same pair, so an entry
  // that no merge has touched still reads 63581.
  std::uint16_t words[2] = {63581, 0};
  // Path 0 belongs to area 1 and path 1 to area 2, through the area - 1 below. The tests for moves
  // and for pathOf count on this pairing.
  FSYSWRITEFILEPATH(h, 0, "D:\\ONE");
  FSYSWRITEFILEPATH(h, 1, "D:\\TWO");
  // Records are added in list order, and the tests take their ids from that: a first import of
  // three files gives 1, 2 and 3, and a further import goes on from there.
  for (const Spec& f : files) {
    ASSERT_EQ(FSYSSETINDEXRECORDOFFSET(h, -1), 0);
    FSYSSETFILENAME(h, f.name);
    FSYSSETFILEAREA(h, f.area);
    FSYSSETFILEDATE(h, words);
    FSYSSETPATHINDEX(h, f.area - 1);
    ASSERT_EQ(FSYSSETFILERECORD(h), 0);
    FSYSSETINDEXFILENAME(h, f.name);
    FSYSSETINDEXAREANUMBER(h, f.area);
    FSYSSETINDEXENTRYDATE(h, words);
    ASSERT_EQ(FSYSADDINDEXENTRIES(h), 0);
  }
  // Descriptions go in by a second pass that looks each record up by name and area. When an
  // earlier import left the same name in the area, the lookup lands on the newest record: after
  // three imports of DUP.ZIP, record 1 still has "one" and record 6 has "three".
  for (const Spec& f : files)
    if (f.description && FSYSFINDEXACT(h, f.name, f.area) == 0) {
      FSYSSETFILEDESCRIPTION(h, f.description);
      FSYSSETFILERECORD(h);
    }
  // The close is checked because an import that failed here would leave the test a filebase
  // without its records.
  ASSERT_EQ(FSYSCLOSE(h), 0) << FSYSLASTERROR();
  FSYSDEINIT();
}

// A snapshot of the filebase as a reader finds it: the records with their descriptions, and the
// index entries that point at them by fileId.
struct Seen {
  std::vector<FileRecord> files;
  std::vector<IndexRow> index;
};

// Reads through FilebaseReader and not through the writer under test, so uncommitted changes don't
// show. Uses EXPECT because ASSERT can't be used in a function that returns a value; if the open
// fails, the result is empty and the caller's checks on sizes fail.
Seen contents(const TempDir& dir) {
  std::unique_ptr<FilebaseReader> reader;
  std::string message;
  Seen seen;
  EXPECT_EQ(FilebaseReader::open(dir.str(), reader, message), FilebaseReader::Status::kOk)
      << message;
  if (!reader) return seen;
  // No area is given, so the records of all areas come back. Returning true from the callback asks
  // for the next record.
  EXPECT_TRUE(reader->forEachFile(std::nullopt, [&](const FileRecord& f) {
    seen.files.push_back(f);
    return true;
  }));
  EXPECT_TRUE(reader->forEachIndexEntry([&](const IndexRow& r) {
    seen.index.push_back(r);
    return true;
  }));
  return seen;
}

// Opens without the create flag, so a missing filebase is an error and not a new empty database.
bool openToRead(const TempDir& dir, Database& db, std::string& error) {
  return db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error) == SQLITE_OK;
}

// SQLite answers with the single row "ok" for a sound database, and otherwise with rows that
// describe the damage, of which the first is returned. A failure to open or prepare returns its
// error text, so a comparison with "ok" fails and prints the cause.
std::string integrity(const TempDir& dir) {
  Database db;
  std::string error;
  if (!openToRead(dir, db, error)) return error;
  Statement s;
  if (s.prepare(db.get(), "PRAGMA integrity_check") != SQLITE_OK || s.step() != SQLITE_ROW)
    return db.errorMessage();
  return s.columnBytes(0);
}

// The schema's entries with their statements: the tables in their order,
// then the indexes, by name (an index built again comes after the tables
// made since the first one, which is no change).
std::string schema(const TempDir& dir) {
  Database db;
  std::string error;
  if (!openToRead(dir, db, error)) return error;
  Statement s;
  // The first sort term is 0 for tables and 1 for indexes, which puts the indexes last. The CASE
  // is NULL for whatever isn't an index, so those rows tie on it and fall through to the rowid,
  // while indexes sort by name.
  if (s.prepare(db.get(), "SELECT rowid, type, name, sql FROM sqlite_schema ORDER BY type = 'index', "
                          "CASE WHEN type = 'index' THEN name END, rowid") != SQLITE_OK)
    return db.errorMessage();
  std::string all;
  // The rowid is written out for tables but left out for indexes, since an index that was dropped
  // and built again may get another one. Two filebases thus compare equal when their tables stand
  // in the same places and their indexes have the same statements.
  while (s.step() == SQLITE_ROW)
    all += (s.columnBytes(1) == "index" ? std::string() : s.columnBytes(0) + " ") + s.columnBytes(1) + " " +
           s.columnBytes(2) + " " + s.columnBytes(3) + "\n";
  return all;
}

// Gives null when the open fails, after recording the failure with its message. Callers must
// ASSERT the pointer before they use it.
std::unique_ptr<UpkeepWriter> openWriter(const TempDir& dir) {
  std::unique_ptr<UpkeepWriter> writer;
  std::string message;
  EXPECT_EQ(UpkeepWriter::open(dir.str(), writer, message), UpkeepWriter::Status::kOk) << message;
  return writer;
}

// Keeps the order of the records, so comparing the result checks order as well as membership. The
// records must have their id set, because it is dereferenced unchecked.
std::vector<std::int64_t> idsOf(const std::vector<FileRecord>& files) {
  std::vector<std::int64_t> ids;
  for (const auto& f : files) ids.push_back(*f.id);
  return ids;
}

// GoogleTest builds a new fixture for each test, so each starts with its own directory and ids
// count from 1 again.
class UpkeepWriterTest : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(UpkeepWriterTest, RemovesARecordWithItsDescriptionAndIndexEntries) {
  import(dir, {{"A.ZIP", 1, "first"}, {"B.ZIP", 1, "second"}, {"C.ZIP", 2, "third"}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->removeFile(2)) << writer->error();
  std::string message;
  ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;

  Seen seen = contents(dir);
  // Ids don't close up after a removal: C.ZIP stays record 3, and is now at position 1 of the
  // list.
  EXPECT_EQ(idsOf(seen.files), (std::vector<std::int64_t>{1, 3}));
  ASSERT_EQ(seen.index.size(), 2u);
  for (const auto& r : seen.index) EXPECT_NE(r.fileId, 2);
  EXPECT_EQ(seen.files[1].description, "third");
  // No description row is left behind for the removed id.
  Database db;
  std::string error;
  ASSERT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error),
            SQLITE_OK);
  Statement s;
  // Asks the table itself, because a description whose record is gone would not show up in a list
  // of records.
  ASSERT_EQ(s.prepare(db.get(), "SELECT count(*) FROM descriptions WHERE file_id = 2"),
            SQLITE_OK);
  ASSERT_EQ(s.step(), SQLITE_ROW);
  EXPECT_EQ(s.columnInt(0), 0);
  EXPECT_EQ(integrity(dir), "ok");
}

// A failed call must not spoil the transaction: the commit after two failures still returns kOk,
// and the one record is still there.
TEST_F(UpkeepWriterTest, AnUnknownIdIsAFailureThatChangesNothing) {
  import(dir, {{"A.ZIP", 1, "first"}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(writer->removeFile(99));
  EXPECT_NE(writer->error().find("no record 99"), std::string::npos) << writer->error();
  EXPECT_FALSE(writer->setDescription(99, "x"));
  std::string message;
  EXPECT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  EXPECT_EQ(contents(dir).files.size(), 1u);
}

TEST_F(UpkeepWriterTest, NothingIsKeptWithoutACommit) {
  import(dir, {{"A.ZIP", 1, "first"}, {"B.ZIP", 1, nullptr}});
  {
    // The inner block ends the writer's life with two changes pending and no commit, which has to
    // drop both.
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->removeFile(1));
    ASSERT_TRUE(writer->setDescription(2, "new"));
  }
  Seen seen = contents(dir);
  EXPECT_EQ(idsOf(seen.files), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(seen.files[0].description, "first");
  EXPECT_FALSE(seen.files[1].description);
  EXPECT_EQ(seen.index.size(), 2u);
}

// A moved record keeps its id, so that what is kept by the id (its
// description) stays with it; its index entries follow it into the area.
TEST_F(UpkeepWriterTest, MoveFileChangesTheAreaInPlace) {
  import(dir, {{"A.ZIP", 1, "first"}, {"B.ZIP", 1, "second"}, {"C.ZIP", 2, "third"}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  // The arguments are the record's id, the new area and the new path index. Area 2 goes with path
  // 1 in these filebases, so both are changed together.
  ASSERT_TRUE(writer->moveFile(2, 2, 1)) << writer->error();
  EXPECT_FALSE(writer->moveFile(9, 2, 1));
  std::string message;
  ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  Seen seen = contents(dir);
  ASSERT_EQ(idsOf(seen.files), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(seen.files[1].area, 2);
  EXPECT_EQ(seen.files[1].pathIndex, 1);
  EXPECT_EQ(seen.files[1].description, "second");
  EXPECT_EQ(seen.files[0].area, 1);
  // Record 1 must still be in area 1. Record 2 has moved and record 3 was in area 2 from the
  // start, so the entries of both must say 2.
  for (const auto& r : seen.index) EXPECT_EQ(r.area, r.fileId == 1 ? 1 : 2) << r.fileId;
  EXPECT_EQ(integrity(dir), "ok");
}

TEST_F(UpkeepWriterTest, SetDownloadsChangesTheCountAlone) {
  import(dir, {{"A.ZIP", 1, "first"}, {"B.ZIP", 1, "second"}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(writer->setDownloads(2, 4711)) << writer->error();
  EXPECT_FALSE(writer->setDownloads(3, 1));
  std::string message;
  ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  Seen seen = contents(dir);
  EXPECT_EQ(seen.files[1].downloads, 4711);
  EXPECT_EQ(seen.files[1].description, "second");
  // Shows that the update was limited to record 2 and didn't run over the whole table.
  EXPECT_NE(seen.files[0].downloads, 4711);
}

TEST_F(UpkeepWriterTest, SetDescriptionAddsOrReplaces) {
  import(dir, {{"A.ZIP", 1, "old"}, {"B.ZIP", 1, nullptr}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  // Record 1 has a description to replace, while record 2 has none and needs a new row; both go
  // through the same call.
  ASSERT_TRUE(writer->setDescription(1, "replaced\nline two"));
  // The length is given because a string built from the bare literal would stop at the zero byte
  // and hold just "with". All 8 bytes (4, the zero, 3) must come back.
  ASSERT_TRUE(writer->setDescription(2, std::string("with\0nul", 8)));
  std::string message;
  ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  Seen seen = contents(dir);
  EXPECT_EQ(seen.files[0].description, "replaced\nline two");
  EXPECT_EQ(seen.files[1].description, std::string("with\0nul", 8));
}

TEST_F(UpkeepWriterTest, ReadsSeeTheWritersOwnChanges) {
  import(dir, {{"A.ZIP", 1, nullptr}, {"B.ZIP", 2, nullptr}, {"C.ZIP", 2, nullptr}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  // Left uncommitted on purpose: the listing below runs inside the same transaction and must
  // already miss record 2, leaving record 3 alone in area 2.
  ASSERT_TRUE(writer->removeFile(2));
  std::vector<FileRecord> area2;
  ASSERT_TRUE(writer->forEachFile(2, [&](const FileRecord& f) {
    area2.push_back(f);
    return true;
  }));
  EXPECT_EQ(idsOf(area2), (std::vector<std::int64_t>{3}));
  std::optional<std::string> path;
  ASSERT_TRUE(writer->pathOf(1, path));
  EXPECT_EQ(path, "D:\\TWO");
  // An index without a path is a successful read with no result, not a failure. The variable still
  // holds "D:\\TWO" from the call before, so the check also shows that it is cleared.
  ASSERT_TRUE(writer->pathOf(7, path));
  EXPECT_FALSE(path);
}

// Which records are duplicated: exact bytes, per area, every record of
// such a name, the oldest first.
TEST_F(UpkeepWriterTest, DuplicatedRecordsAreThoseOfTheSameNameInTheSameArea) {
  import(dir, {{"DUP.ZIP", 1, "one"},
               {"dup.zip", 1, nullptr},
               {"DUP.ZIP", 2, nullptr},
               {"ONLY.ZIP", 1, nullptr}});
  import(dir, {{"DUP.ZIP", 1, "two"}});
  import(dir, {{"DUP.ZIP", 1, "three"}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  std::vector<FileRecord> seen;
  ASSERT_TRUE(writer->forEachDuplicatedFile(std::nullopt, [&](const FileRecord& f) {
    seen.push_back(f);
    return true;
  }));
  // The first import made records 1 to 4 and the next two made 5 and 6. Record 2 differs in case
  // and record 3 is in another area, so neither belongs to the group of 1, 5 and 6.
  EXPECT_EQ(idsOf(seen), (std::vector<std::int64_t>{1, 5, 6}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].description, "one");
  EXPECT_EQ(seen[2].description, "three");
  seen.clear();
  // Area 2 has a single DUP.ZIP, record 3. The copies in area 1 don't count towards it when the
  // listing is limited to one area.
  ASSERT_TRUE(writer->forEachDuplicatedFile(2, [&](const FileRecord& f) {
    seen.push_back(f);
    return true;
  }));
  EXPECT_TRUE(seen.empty());
}

// In any case: every spelling of a name in one area together, in the
// order of the name in capitals (the board's order, which for names in
// capitals is their byte order), each name's records by id; a name held
// once in one spelling only is no duplicate, whatever it is spelled like.
TEST_F(UpkeepWriterTest, DuplicatedRecordsInAnyCaseAreEverySpellingOfAName) {
  import(dir, {{"_UNDER.ZIP", 1, nullptr},
               {"dup.zip", 1, "small"},
               {"ONLY.ZIP", 1, nullptr},
               {"Dup.Zip", 2, nullptr},
               {"b.zip", 1, nullptr}});
  import(dir, {{"DUP.ZIP", 1, "capitals"}, {"_under.zip", 1, nullptr}, {"B.ZIP", 1, nullptr}, {"ÄB.ZIP", 1, nullptr},
               {"äb.zip", 1, nullptr}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  std::vector<std::string> seen;
  ASSERT_TRUE(writer->forEachDuplicatedFile(
      std::nullopt,
      [&](const FileRecord& f) {
        // Each record becomes id:spelling:description, with "-" for no description, so one
        // comparison covers the grouping, the order and the text.
        seen.push_back(std::to_string(*f.id) + ":" + *f.name + ":" + f.description.value_or("-"));
        return true;
      },
      UpkeepWriter::NameMatch::kAnyCase));
  // "_" (0x5F) sorts after the capitals, as the board sorted it; the
  // letters beyond ASCII are not folded.
  EXPECT_EQ(seen, (std::vector<std::string>{"5:b.zip:-", "8:B.ZIP:-", "2:dup.zip:small", "6:DUP.ZIP:capitals",
                                            "1:_UNDER.ZIP:-", "7:_under.zip:-"}));
  seen.clear();
  ASSERT_TRUE(writer->forEachDuplicatedFile(
      2,
      [&](const FileRecord& f) {
        seen.push_back(*f.name);
        return true;
      },
      UpkeepWriter::NameMatch::kAnyCase));
  EXPECT_TRUE(seen.empty()) << "Dup.Zip is alone in area 2";
}

// The kept record of a merge may take another spelling of its name: its
// index entries follow, both when merged at once and when queued (and
// the queued removals made either way).
TEST_F(UpkeepWriterTest, AMergeGivesTheKeptRecordAndItsIndexEntriesTheNewSpelling) {
  // The value picks the way as well as the size: -1 merges at once with no other records, while 0
  // and 60 use the queue with that many records added, so that the single removal is a large or a
  // small share of the board.
  for (int others : {-1, 0, 60}) {
    SCOPED_TRACE("other records: " + std::to_string(others));
    TempDir board;
    import(board, {{"DISKED.ZIP", 1, "editor"}, {"KEEP.ZIP", 1, nullptr}});
    import(board, {{"disked.zip", 1, nullptr}});
    std::vector<std::string> otherNames;
    // All names are built before a pointer to one is taken. Growing the vector moves its strings,
    // and a short string usually keeps its characters inside itself, so an earlier c_str() would
    // be left dangling.
    for (int i = 0; i < others; ++i) otherNames.push_back("P" + std::to_string(i) + ".ZIP");
    std::vector<Spec> otherSpecs;
    for (const std::string& name : otherNames) otherSpecs.push_back(Spec{name.c_str(), 1, nullptr});
    if (others > 0) import(board, otherSpecs);
    FileRecord values;
    // Only the name is set. Record 1 takes the spelling of record 3, which is then removed, and
    // keeps whatever else it had.
    values.name = "disked.zip";
    {
      // The writer lives in its own block so that it is gone before the filebase is opened for
      // import below; an open writer holds imports off.
      auto writer = openWriter(board);
      ASSERT_TRUE(writer);
      if (others < 0) {
        ASSERT_TRUE(writer->mergeFiles(1, values, {3})) << writer->error();
      } else {
        ASSERT_TRUE(writer->beginQueue());
        ASSERT_TRUE(writer->queueMerge(1, values, {3})) << writer->error();
        std::int64_t failedKept = 0;
        ASSERT_TRUE(writer->applyQueuedMerges(failedKept)) << writer->error();
      }
      std::string message;
      ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
    }
    Seen seen = contents(board);
    ASSERT_GE(seen.files.size(), 2u);
    EXPECT_EQ(seen.files[0].name, "disked.zip");
    EXPECT_EQ(seen.files[0].description, "editor") << "not given, kept";
    EXPECT_EQ(seen.files[1].name, "KEEP.ZIP");
    ASSERT_GE(seen.index.size(), 2u);
    EXPECT_EQ(seen.index[0].fileId, 1);
    // The renamed entry keeps its place before KEEP.ZIP, although in byte order "d" (0x64) would
    // come after "K" (0x4B).
    EXPECT_EQ(seen.index[0].name, "disked.zip");
    EXPECT_EQ(seen.index[1].name, "KEEP.ZIP");
    EXPECT_EQ(integrity(board), "ok");
    // The import's lookup by name finds the kept record under its new spelling.
    ASSERT_EQ(FSYSINIT(), 0);
    FSYSHANDLE h = 0;
    ASSERT_EQ(FSYSOPEN(board.str().c_str(), &h, FSYS_OPEN_IMPORT), 0) << FSYSLASTERROR();
    EXPECT_EQ(FSYSFINDEXACT(h, "disked.zip", 1), 0);
    // The old spelling must find nothing. A hit would mean that an index entry of the old name was
    // left behind.
    EXPECT_NE(FSYSFINDEXACT(h, "DISKED.ZIP", 1), 0);
    ASSERT_EQ(FSYSCLOSE(h), 0) << FSYSLASTERROR();
    FSYSDEINIT();
  }
}

// A merge sets what it is given on the kept record and its index entries,
// keeps what it is not given, and removes the merged records whole.
TEST_F(UpkeepWriterTest, MergeFilesUpdatesTheKeptRecordAndItsIndexAndRemovesTheOthers) {
  import(dir, {{"A.ZIP", 1, "kept's own"}, {"B.ZIP", 1, "other"}});
  import(dir, {{"A.ZIP", 1, nullptr}});
  import(dir, {{"A.ZIP", 1, "newest"}});
  {
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    FileRecord values;
    values.size = 4096;
    values.dateWord = 64000;
    values.timeWord = 0x6000;
    values.downloads = 47;
    // A zero that is given has to be stored as zero, and not be taken for a field left unset.
    values.listed = 0;
    ASSERT_TRUE(writer->mergeFiles(1, values, {3, 4})) << writer->error();
    // B.ZIP keeps its description when none is given.
    ASSERT_TRUE(writer->mergeFiles(2, FileRecord{}, {})) << writer->error();
    // This failure comes after two good merges in the same transaction, and the commit below must
    // still keep those two.
    EXPECT_FALSE(writer->mergeFiles(99, values, {}));
    EXPECT_NE(writer->error().find("no record 99"), std::string::npos) << writer->error();
    std::string message;
    ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  }
  Seen seen = contents(dir);
  ASSERT_EQ(idsOf(seen.files), (std::vector<std::int64_t>{1, 2}));
  const FileRecord& a = seen.files[0];
  EXPECT_EQ(a.size, 4096);
  EXPECT_EQ(a.dateWord, 64000);
  EXPECT_EQ(a.timeWord, 0x6000);
  EXPECT_EQ(a.downloads, 47);
  EXPECT_EQ(a.listed, 0);
  // Both records were imported with the same settings, so B.ZIP serves as the measure of what
  // A.ZIP had before the merge.
  EXPECT_EQ(a.downloadable, seen.files[1].downloadable) << "not given, kept";
  EXPECT_EQ(a.description, "kept's own") << "not given, kept";
  EXPECT_EQ(seen.files[1].description, "other");
  ASSERT_EQ(seen.index.size(), 2u);
  EXPECT_EQ(seen.index[0].fileId, 1);
  EXPECT_EQ(seen.index[0].dateWord, 64000);
  EXPECT_EQ(seen.index[0].timeWord, 0x6000);
  EXPECT_EQ(seen.index[1].dateWord, 63581) << "B.ZIP's entry as it was";
  EXPECT_EQ(integrity(dir), "ok");

  {
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    FileRecord described;
    described.description = "taken from a merged record";
    ASSERT_TRUE(writer->mergeFiles(1, described, {}));
    std::string message;
    ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  }
  EXPECT_EQ(contents(dir).files[0].description, "taken from a merged record");
  // The second merge gave a description alone, so the count set by the first one must survive it.
  EXPECT_EQ(contents(dir).files[0].downloads, 47);
}

// Merges queued in any order and made at once leave the filebase that the
// same merges made one by one leave; a queued merge that cannot be made
// fails at the apply, naming its kept record. Both ways of removing: at
// once with the indexes built again (many removals for the board), and
// one by one (a few among many other records).
TEST_F(UpkeepWriterTest, QueuedMergesGiveWhatMergesOneByOneGive) {
  // Four records are removed in both rounds: 4 of 7 without the others, and 4 of 67 with them.
  // That takes the apply down each of its two ways.
  for (int others : {0, 60}) {
    SCOPED_TRACE("other records: " + std::to_string(others));
    TempDir one, queued;
    std::vector<std::string> otherNames;
    for (int i = 0; i < others; ++i) otherNames.push_back("P" + std::to_string(i) + ".ZIP");
    std::vector<Spec> otherSpecs;
    for (const std::string& name : otherNames) otherSpecs.push_back(Spec{name.c_str(), 1, "other"});
    // Both boards get the same imports, so their ids match: 1 to 3 from the first, 4 to 7 from the
    // second (A, B, C, C), and the others from 8 on.
    for (const TempDir* board : {&one, &queued}) {
      import(*board, {{"A.ZIP", 1, "a"}, {"B.ZIP", 1, "b"}, {"C.ZIP", 2, "c"}});
      import(*board, {{"A.ZIP", 1, nullptr}, {"B.ZIP", 1, "b again"}, {"C.ZIP", 2, "c"}, {"C.ZIP", 2, nullptr}});
      if (others > 0) import(*board, otherSpecs);
    }
    FileRecord grown;
    grown.size = 4096;
    grown.dateWord = 64000;
    grown.timeWord = 0x6000;
    grown.downloads = 47;
    FileRecord described;
    described.description = "b again";
    // Holds a pointer to the values, so that several merges can share one record; the records
    // above must outlive the list.
    struct Merge {
      std::int64_t kept;
      const FileRecord* values;
      std::vector<std::int64_t> merged;
    };
    // Not in the order of the ids.
    const std::vector<Merge> merges = {{3, &described, {7, 6}}, {1, &grown, {4}}, {2, &described, {5}}};
    {
      auto writer = openWriter(one);
      ASSERT_TRUE(writer);
      for (const Merge& m : merges) ASSERT_TRUE(writer->mergeFiles(m.kept, *m.values, m.merged)) << writer->error();
      std::string message;
      ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
    }
    {
      auto writer = openWriter(queued);
      ASSERT_TRUE(writer);
      // Tried on a writer of its own that is dropped uncommitted. Its block must end before the
      // next writer opens, as an open writer keeps the filebase to itself.
      EXPECT_FALSE(writer->queueMerge(1, grown, {4})) << "no queue begun";
    }
    {
      auto writer = openWriter(queued);
      ASSERT_TRUE(writer);
      ASSERT_TRUE(writer->beginQueue()) << writer->error();
      for (const Merge& m : merges) ASSERT_TRUE(writer->queueMerge(m.kept, *m.values, m.merged)) << writer->error();
      // Starts at -1 so that the 0 expected afterwards proves that a successful apply sets it.
      std::int64_t failedKept = -1;
      ASSERT_TRUE(writer->applyQueuedMerges(failedKept)) << writer->error();
      EXPECT_EQ(failedKept, 0);
      std::string message;
      ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
    }
    const Seen once = contents(one), all = contents(queued);
    std::vector<std::int64_t> kept = {1, 2, 3};
    // The seven records before them push the others to ids 8 to 67, and none of those may be
    // touched.
    for (int i = 0; i < others; ++i) kept.push_back(8 + i);
    ASSERT_EQ(idsOf(all.files), kept);
    ASSERT_EQ(idsOf(once.files), idsOf(all.files));
    for (std::size_t i = 0; i < once.files.size(); ++i) {
      EXPECT_EQ(all.files[i].size, once.files[i].size) << i;
      EXPECT_EQ(all.files[i].dateWord, once.files[i].dateWord) << i;
      EXPECT_EQ(all.files[i].downloads, once.files[i].downloads) << i;
      EXPECT_EQ(all.files[i].description, once.files[i].description) << i;
    }
    EXPECT_EQ(all.files[0].size, 4096);
    EXPECT_EQ(all.files[1].description, "b again");
    ASSERT_EQ(all.index.size(), once.index.size());
    for (std::size_t i = 0; i < once.index.size(); ++i) {
      EXPECT_EQ(all.index[i].fileId, once.index[i].fileId) << i;
      EXPECT_EQ(all.index[i].dateWord, once.index[i].dateWord) << i;
    }
    EXPECT_EQ(integrity(queued), "ok");
    // Without this, the comparison below could pass on two equal error texts, or with the index
    // missing from both boards.
    EXPECT_NE(schema(queued).find("files_by_area_name"), std::string::npos);
    EXPECT_EQ(schema(queued), schema(one)) << "the indexes back in their places";

    // Two ways to fail: the kept record 2 exists but 9999 to be removed does not, or the kept
    // record 99 is itself missing. In both, the writer is dropped without a commit, so the second
    // case starts from the same filebase.
    for (const Merge& bad : {Merge{2, &grown, {9999}}, Merge{99, &grown, {}}}) {
      auto writer = openWriter(queued);
      ASSERT_TRUE(writer);
      ASSERT_TRUE(writer->beginQueue());
      // A good merge goes in first, so that the reported id has to be picked out of the queue and
      // can't simply be its first entry.
      ASSERT_TRUE(writer->queueMerge(1, grown, {}));
      // Queueing accepts the bad merge, as the ids are not looked up until the apply.
      ASSERT_TRUE(writer->queueMerge(bad.kept, *bad.values, bad.merged));
      std::int64_t failedKept = 0;
      EXPECT_FALSE(writer->applyQueuedMerges(failedKept));
      EXPECT_EQ(failedKept, bad.kept);
      // The error names the id that wasn't found, while failedKept names the merge it belongs to:
      // 9999 and 2 in the first case, 99 and 99 in the second.
      const std::string missing = "no record " + std::to_string(bad.merged.empty() ? bad.kept : bad.merged[0]);
      EXPECT_NE(writer->error().find(missing), std::string::npos) << writer->error();
    }
  }
  }

// A merge that names a record to remove that is not there fails and says
// which; the caller then commits nothing.
TEST_F(UpkeepWriterTest, AMergeOfARecordThatIsNotThereFails) {
  import(dir, {{"A.ZIP", 1, "a"}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(writer->mergeFiles(1, FileRecord{}, {42}));
  EXPECT_NE(writer->error().find("no record 42"), std::string::npos) << writer->error();
}

TEST_F(UpkeepWriterTest, APrunedFilebaseTakesAnotherImport) {
  import(dir, {{"A.ZIP", 1, "a"}, {"B.ZIP", 1, "b"}});
  import(dir, {{"A.ZIP", 1, "a again"}});
  {
    auto writer = openWriter(dir);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->removeFile(1));
    std::string message;
    ASSERT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  }
  EXPECT_EQ(integrity(dir), "ok");
  import(dir, {{"C.ZIP", 1, "c"}, {"A.ZIP", 1, "a thrice"}});
  Seen seen = contents(dir);
  // The new records take 4 and 5. The gap left by record 1 isn't filled, so an id is not handed to
  // another file here.
  EXPECT_EQ(idsOf(seen.files), (std::vector<std::int64_t>{2, 3, 4, 5}));
  EXPECT_EQ(seen.index.size(), 4u);
  EXPECT_EQ(integrity(dir), "ok");
}

TEST_F(UpkeepWriterTest, AMissingFilebaseIsNeverCreated) {
  std::unique_ptr<UpkeepWriter> writer;
  std::string message;
  EXPECT_EQ(UpkeepWriter::open(dir.str(), writer, message), UpkeepWriter::Status::kMissing);
  EXPECT_FALSE(writer);
  EXPECT_NE(message.find("no filebase in"), std::string::npos) << message;
  // SQLite would create an empty file if asked to open for writing with its create flag, so the
  // directory is checked as well as the status.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db"));
}

// A file that is not a filebase of this version keeps every byte, and no
// write-ahead log appears beside it.
TEST_F(UpkeepWriterTest, ForeignAndNewerFilesAreRefusedUntouched) {
  // The sql field also selects how the file is made: null for a filebase from a real import with
  // its version raised, an empty string for plain bytes, and anything else for a database made by
  // that statement.
  const struct {
    const char* what;
    const char* sql;
    UpkeepWriter::Status status;
  } cases[] = {
      {"another program's database", "CREATE TABLE accounts (id INTEGER PRIMARY KEY);",
       UpkeepWriter::Status::kRefused},
      {"a newer filebase", nullptr, UpkeepWriter::Status::kRefused},
      {"no database at all", "", UpkeepWriter::Status::kStorage},
  };
  for (const auto& c : cases) {
    TempDir here;
    auto file = here.path() / "filebase.db";
    if (c.sql == nullptr) {
      import(here, {{"A.ZIP", 1, nullptr}});
      Database db;
      std::string error;
      ASSERT_EQ(db.open(file.string(), SQLITE_OPEN_READWRITE, error), SQLITE_OK);
      // Leaving WAL mode takes the log away and marks the file accordingly, so a log found after
      // the refusal could come only from the open under test.
      ASSERT_EQ(db.exec("PRAGMA user_version = 3; PRAGMA journal_mode = DELETE;", error),
                SQLITE_OK);
    } else if (*c.sql == '\0') {
      // These bytes lack the header that SQLite looks for, so the open fails in storage, before
      // there is a schema to refuse.
      here.write("filebase.db", std::string(8192, 'x'));
    } else {
      Database db;
      std::string error;
      ASSERT_EQ(db.open(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error),
                SQLITE_OK);
      ASSERT_EQ(db.exec(c.sql, error), SQLITE_OK);
    }
    // Read after the block above has closed its database, so the bytes are final before the writer
    // gets at them.
    std::string before = readFile(file);
    std::unique_ptr<UpkeepWriter> writer;
    std::string message;
    EXPECT_EQ(UpkeepWriter::open(here.str(), writer, message), c.status) << c.what;
    EXPECT_FALSE(writer) << c.what;
    EXPECT_FALSE(message.empty()) << c.what;
    EXPECT_EQ(readFile(file), before) << c.what;
    EXPECT_FALSE(std::filesystem::exists(here.path() / "filebase.db-wal")) << c.what;
  }
}

TEST_F(UpkeepWriterTest, AnEmptyDatabaseIsOpenedAndLeftAsItIs) {
  {
    Database db;
    std::string error;
    // Nothing is created in it, so the writer meets a database without a single table.
    ASSERT_EQ(db.open((dir.path() / "filebase.db").string(),
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error),
              SQLITE_OK);
  }
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  int rows = 0;
  // The callback counts and returns true, so the listing would run to its end; finding no tables
  // must be a success with no rows.
  EXPECT_TRUE(writer->forEachFile(std::nullopt, [&](const FileRecord&) { return ++rows > 0; }));
  EXPECT_EQ(rows, 0);
  EXPECT_FALSE(writer->removeFile(1));
  std::string message;
  EXPECT_EQ(writer->commit(message), UpkeepWriter::Status::kOk) << message;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db-wal"));
}

TEST_F(UpkeepWriterTest, UsesTheImportsJournalSettings) {
  import(dir, {{"A.ZIP", 1, nullptr}});
  auto writer = openWriter(dir);
  ASSERT_TRUE(writer);
  Database db;
  std::string error;
  ASSERT_EQ(db.open((dir.path() / "filebase.db").string(), SQLITE_OPEN_READONLY, error),
            SQLITE_OK);
  Statement mode;
  ASSERT_EQ(mode.prepare(db.get(), "PRAGMA journal_mode"), SQLITE_OK);
  ASSERT_EQ(mode.step(), SQLITE_ROW);
  EXPECT_EQ(mode.columnBytes(0), "wal");
}

TEST_F(UpkeepWriterTest, ARunningImportHoldsItOffWithTheImportsWords) {
  import(dir, {{"A.ZIP", 1, nullptr}});
  ASSERT_EQ(FSYSINIT(), 0);
  FSYSHANDLE h = 0;
  // Merely having the filebase open for import is enough to hold the writer off; no record is
  // written here.
  ASSERT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), 0);
  std::unique_ptr<UpkeepWriter> writer;
  std::string message;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(UpkeepWriter::open(dir.str(), writer, message), UpkeepWriter::Status::kBusy);
  // The open has to wait for the other program before it gives up, so a short import doesn't fail
  // an upkeep at once. The test therefore takes at least four seconds.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_NE(message.find("another program is writing to the filebase; try again when it has "
                         "finished"),
            std::string::npos)
      << message;
  // The import must be closed before the writer is tried again, or that open would be refused too.
  EXPECT_EQ(FSYSCLOSE(h), 0);
  FSYSDEINIT();
  // And an upkeep holds an import off in turn.
  writer = openWriter(dir);
  ASSERT_TRUE(writer);
  ASSERT_EQ(FSYSINIT(), 0);
  // The writer has changed nothing yet, so being open is what keeps the import out. The failed
  // open needs no FSYSCLOSE, just the FSYSDEINIT that matches the init.
  EXPECT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), FSYS_BUSY);
  FSYSDEINIT();
}

}  // namespace
}  // namespace tarvick::fsys
