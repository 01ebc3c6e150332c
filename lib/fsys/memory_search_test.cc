// The policy of searches from memory, against a filebase in memory: when
// an area is loaded, what it answers, and when it is let go.
#include "memory_search.h"

#include <gtest/gtest.h>

#include <string>

#include "schema.h"
#include "sqlite_handle.h"

namespace tarvick::fsys {
namespace {

class MemorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error), SQLITE_OK)
        << error;
    ASSERT_EQ(createSchema(db, error), SQLITE_OK) << error;
    ASSERT_EQ(insert.prepare(db.get(), "INSERT INTO files (name, area) VALUES (?1, ?2)"),
              SQLITE_OK);
  }

  // Stores a record as the writer does, and the id it got.
  std::int64_t store(const std::string& name, std::int32_t area) {
    ResetGuard guard(insert);
    insert.bindBlob(1, name);
    insert.bindInt(2, area);
    EXPECT_EQ(insert.step(), SQLITE_DONE) << db.errorMessage();
    return sqlite3_last_insert_rowid(db.get());
  }

  // One search as Filebase makes it: counted only while the area is not held.
  void search(std::int32_t area) {
    if (!memory.holds(area)) {
      ASSERT_EQ(memory.countSearch(db.get(), area), SQLITE_OK);
    }
  }

  // 1,600 records in each of areas 1 and 2: F0, F2, ... in 1, F1, F3, ... in 2.
  void storeTwoAreas() {
    for (int i = 0; i < 3200; ++i) store("F" + std::to_string(i), 1 + i % 2);
  }

  Database db;
  Statement insert;
  MemorySearch memory{0};  // keeps no names of its own (see the tests of kept names)
};

TEST_F(MemorySearchTest, AnAreaIsHeldOnlyOnceItsSearchesArePlenty) {
  // Loading an area costs about what a search per record does, so a few
  // searches in a large area, or searches that keep hopping, stay with the
  // index.
  storeTwoAreas();
  for (int i = 0; i < 200; ++i) {  // hopping between the areas on every search
    search(1 + i % 2);
    ASSERT_FALSE(memory.holds(1 + i % 2)) << "search " << i;
  }
  for (int i = 1; i <= 100; ++i) {  // 1,600 records: loaded at the 100th search in a row
    search(1);
    ASSERT_EQ(memory.holds(1), i == 100) << "search " << i;
  }
  search(2);
  EXPECT_FALSE(memory.holds(1)) << "only one area is held, and only while it is searched";
}

TEST_F(MemorySearchTest, AHeldAreaAnswersWithTheMostRecentRecordAndFollowsTheInserts) {
  const std::int64_t first = store("DUP.ZIP", 1);
  const std::int64_t second = store("DUP.ZIP", 1);
  const std::int64_t elsewhere = store("OTHER.ZIP", 2);
  for (int i = 0; i < 32; ++i) search(1);
  ASSERT_TRUE(memory.holds(1)) << "three records: the 32nd search loads the area";
  EXPECT_EQ(memory.find("DUP.ZIP"), second);
  EXPECT_NE(memory.find("DUP.ZIP"), first);
  EXPECT_EQ(memory.find("OTHER.ZIP"), std::nullopt) << elsewhere << " is in another area";
  EXPECT_EQ(memory.find("dup.zip"), std::nullopt) << "bytes, no case folding";

  const std::int64_t third = store("DUP.ZIP", 1);
  memory.added(1, "DUP.ZIP", third);
  const std::int64_t fresh = store("NEW.ZIP", 1);
  memory.added(1, "NEW.ZIP", fresh);
  EXPECT_EQ(memory.find("DUP.ZIP"), third);
  EXPECT_EQ(memory.find("NEW.ZIP"), fresh);

  memory.forget();
  EXPECT_FALSE(memory.holds(1)) << "a record renamed or moved: nothing held is trusted";
}

TEST_F(MemorySearchTest, FromAnEmptyFilebaseTheInsertsAreTheCount) {
  // Started from empty, the search trusts the inserts reported to it and
  // never asks the table: the 1,600 records stored behind its back do not
  // count, the 960 reported do, so the area is loaded at the 60th search
  // (960 / 16), where the count query (2,560) would have waited for the
  // 160th and no count at all would have loaded it at the 32nd.
  storeTwoAreas();
  memory.startFromEmpty();
  for (int i = 0; i < 960; ++i) memory.added(1, "G" + std::to_string(i), store("G", 1));
  for (int i = 1; i <= 60; ++i) {
    search(1);
    ASSERT_EQ(memory.holds(1), i == 60) << "search " << i;
  }
  EXPECT_TRUE(memory.find("F0").has_value()) << "the load itself reads the table";
}

TEST_F(MemorySearchTest, AReportedInsertCountsTowardsTheArea) {
  // Counted once by the query, then kept up to date by added(): 1,600
  // records and 1,600 more reported make 3,200, loaded at the 200th search.
  storeTwoAreas();
  for (int i = 0; i < 32; ++i) search(1);
  ASSERT_FALSE(memory.holds(1));
  for (int i = 0; i < 1600; ++i) memory.added(1, "G" + std::to_string(i), store("G", 1));
  for (int i = 33; i <= 200; ++i) {
    search(1);
    ASSERT_EQ(memory.holds(1), i == 200) << "search " << i;
  }
}

// From an empty filebase an area's names are kept from its first record
// on: its first search is answered from memory, with the most recent id of
// a name. An area searched and let go, or one whose records outgrew the
// bound, is not kept again: its later records alone would answer wrongly.
TEST_F(MemorySearchTest, AFirstImportKeepsItsAreasWhileTheyFit) {
  MemorySearch kept(64 * 1024);
  kept.startFromEmpty();
  const std::int64_t first = store("DUP.ZIP", 1);
  kept.added(1, "DUP.ZIP", first);
  const std::int64_t second = store("DUP.ZIP", 1);
  kept.added(1, "DUP.ZIP", second);
  kept.added(2, "TWO.ZIP", store("TWO.ZIP", 2));
  // Area 3 outgrows the bound: not kept, and nothing after it is.
  for (int i = 0; i < 4000; ++i) kept.added(3, "NAME" + std::to_string(i), store("NAME", 3));
  kept.added(4, "FOUR.ZIP", store("FOUR.ZIP", 4));

  ASSERT_EQ(kept.countSearch(db.get(), 1), SQLITE_OK);
  ASSERT_TRUE(kept.holds(1)) << "held from the first search";
  EXPECT_EQ(kept.find("DUP.ZIP"), second);
  EXPECT_FALSE(kept.find("TWO.ZIP")) << "another area's name";
  ASSERT_EQ(kept.countSearch(db.get(), 2), SQLITE_OK);
  EXPECT_TRUE(kept.holds(2));
  for (std::int32_t area : {3, 4}) {
    ASSERT_EQ(kept.countSearch(db.get(), area), SQLITE_OK);
    EXPECT_FALSE(kept.holds(area)) << area << " is searched through the index until its searches are many";
  }
  // Area 1 was let go; a record added to it now does not make it kept anew.
  kept.added(1, "LATE.ZIP", store("LATE.ZIP", 1));
  ASSERT_EQ(kept.countSearch(db.get(), 1), SQLITE_OK);
  EXPECT_FALSE(kept.holds(1));
}

}  // namespace
}  // namespace tarvick::fsys
