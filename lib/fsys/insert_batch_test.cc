#include "insert_batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvick::fsys {
namespace {

std::string hexOf(std::string_view bytes) {
  std::string hex;
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += "0123456789ABCDEF"[byte >> 4];
    hex += "0123456789ABCDEF"[byte & 15];
  }
  return hex;
}

class InsertBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(db.open(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error), SQLITE_OK) << error;
    ASSERT_EQ(db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name BLOB NOT NULL, n INTEGER)", error), SQLITE_OK)
        << error;
  }

  // Every row of t in id order, as "id:name:n" with NULL for no value.
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    Statement s;
    EXPECT_EQ(s.prepare(db.get(), "SELECT id, quote(name), quote(n) FROM t ORDER BY id"), SQLITE_OK);
    while (s.step() == SQLITE_ROW)
      out.push_back(std::to_string(s.columnInt(0)) + ":" + s.columnBytes(1) + ":" + s.columnBytes(2));
    return out;
  }

  Database db;
};

TEST(InsertSql, NamesEveryParameterOfEveryRow) {
  EXPECT_EQ(insertSql("INSERT INTO t (a, b)", 2, 3),
            "INSERT INTO t (a, b) VALUES (?, ?), (?, ?), (?, ?)");
  EXPECT_EQ(insertSql("INSERT INTO t (a)", 1, 1, "ON CONFLICT (a) DO NOTHING"),
            "INSERT INTO t (a) VALUES (?) ON CONFLICT (a) DO NOTHING");
}

// Full statements and the rest one by one: every row, in order, with its
// values as given (an empty blob is no NULL).
TEST_F(InsertBatchTest, InsertsEveryRowInOrderWhateverTheCount) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, InsertBatch::kRowsPerStatement,
                            2 * InsertBatch::kRowsPerStatement + 5}) {
    SCOPED_TRACE(count);
    std::string error;
    ASSERT_EQ(db.exec("DELETE FROM t", error), SQLITE_OK);
    InsertBatch batch("INSERT INTO t (id, name, n)", 3);
    ASSERT_EQ(batch.prepare(db.get()), SQLITE_OK) << db.errorMessage();
    std::vector<std::string> expected;
    for (std::size_t i = 1; i <= count; ++i) {
      batch.addInt(static_cast<std::int64_t>(i));
      const std::string name = i % 3 == 0 ? "" : "F" + std::to_string(i);
      batch.addBlob(name);
      const bool noNumber = i % 2 == 0;
      batch.addOptionalInt(noNumber ? std::nullopt : std::optional<std::int64_t>(i * 10));
      expected.push_back(std::to_string(i) + ":X'" + hexOf(name) + "':" + (noNumber ? "NULL" : std::to_string(i * 10)));
      if (batch.endRow()) {
        ASSERT_EQ(batch.flush(), SQLITE_OK) << db.errorMessage();
      }
    }
    ASSERT_EQ(batch.flush(), SQLITE_OK) << db.errorMessage();
    EXPECT_TRUE(batch.empty());
    EXPECT_EQ(rows(), expected);
  }
}

// A caller that holds more rows back than a statement takes (it did not
// flush when endRow() said) loses none of them.
TEST_F(InsertBatchTest, RowsBeyondAFullBatchAreKeptToo) {
  InsertBatch batch("INSERT INTO t (id, name)", 2);
  ASSERT_EQ(batch.prepare(db.get()), SQLITE_OK);
  const std::size_t count = 3 * InsertBatch::kRowsPerStatement + 1;
  for (std::size_t i = 1; i <= count; ++i) {
    batch.addInt(static_cast<std::int64_t>(i));
    batch.addBlob("N");
    batch.endRow();
  }
  ASSERT_EQ(batch.flush(), SQLITE_OK) << db.errorMessage();
  std::vector<std::string> got = rows();
  ASSERT_EQ(got.size(), count);
  EXPECT_EQ(got.front(), "1:X'4E':NULL");
  EXPECT_EQ(got.back(), std::to_string(count) + ":X'4E':NULL");
}

// The tail decides what a row whose key is there already does, row by row
// as separate statements would: the later of two rows wins.
TEST_F(InsertBatchTest, TheTailIsEveryRowsConflictClause) {
  InsertBatch batch("INSERT INTO t (id, name)", 2, "ON CONFLICT (id) DO UPDATE SET name = excluded.name");
  ASSERT_EQ(batch.prepare(db.get()), SQLITE_OK) << db.errorMessage();
  for (const char* name : {"first", "second", "third"}) {
    batch.addInt(1);
    batch.addBlob(name);
    batch.endRow();
  }
  ASSERT_EQ(batch.flush(), SQLITE_OK) << db.errorMessage();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1:X'7468697264':NULL"}));
}

// A row the table refuses fails the flush with SQLite's code; the batch
// is empty afterwards and usable again.
TEST_F(InsertBatchTest, ARefusedRowFailsTheFlush) {
  InsertBatch batch("INSERT INTO t (id, name)", 2);
  ASSERT_EQ(batch.prepare(db.get()), SQLITE_OK);
  batch.addInt(1);
  batch.addOptionalBlob(std::nullopt);  // name is NOT NULL
  batch.endRow();
  EXPECT_EQ(batch.flush() & 0xFF, SQLITE_CONSTRAINT);
  EXPECT_TRUE(batch.empty());
  batch.addInt(2);
  batch.addBlob("B");
  batch.endRow();
  EXPECT_EQ(batch.flush(), SQLITE_OK);
  EXPECT_EQ(rows(), (std::vector<std::string>{"2:X'42':NULL"}));
}

}  // namespace
}  // namespace tarvick::fsys
