/*
 * Queues row values in memory and writes them through two prepared INSERTs, one for a full batch
 * of rows and one for a single row. The add calls fill a flat array of values, with blob bytes
 * gathered in one shared string, and endRow() only counts the row. flush() finds a row by its
 * position in that array, so each row needs exactly columns_ values before endRow(), and prepare()
 * must have succeeded first.
 */
#include "insert_batch.h"

namespace tarvick::fsys {

std::string insertSql(std::string_view head, int columns, std::size_t rows, std::string_view tail) {
  std::string row = "(";
  for (int c = 0; c < columns; ++c) row += c == 0 ? "?" : ", ?";
  row += ")";
  std::string sql(head);
  sql += " VALUES ";
  for (std::size_t r = 0; r < rows; ++r) {
    if (r > 0) sql += ", ";
    sql += row;
  }
  if (!tail.empty()) {
    sql += ' ';
    sql += tail;
  }
  return sql;
}

int InsertBatch::prepare(sqlite3* db) {
  if (int rc = many_.prepare(db, insertSql(head_, columns_, kRowsPerStatement, tail_).c_str(), true); rc != SQLITE_OK)
    return rc;
  return one_.prepare(db, insertSql(head_, columns_, 1, tail_).c_str(), true);
}

// Rows still held are dropped, not inserted, so flush() has to come first.
void InsertBatch::finalize() {
  many_.finalize();
  one_.finalize();
  used_ = 0;
  bytes_.clear();
  rows_ = 0;
}

InsertBatch::Value& InsertBatch::next() {
  // A full batch is flushed before its next row, so there is room, unless
  // the caller held more rows back: then the batch grows.
  if (used_ == values_.size()) values_.resize(values_.size() + static_cast<std::size_t>(columns_));
  return values_[used_++];
}

void InsertBatch::addInt(std::int64_t value) { next() = {Value::Kind::integer, value, 0}; }

void InsertBatch::addOptionalInt(const std::optional<std::int64_t>& value) {
  if (value)
    addInt(*value);
  else
    next() = {};
}

void InsertBatch::addBlob(std::string_view bytes) {
  // The offset is read before the append moves the end. A pointer would go stale once bytes_ grows
  // and reallocates.
  next() = {Value::Kind::blob, static_cast<std::int64_t>(bytes_.size()), bytes.size()};
  bytes_.append(bytes);
}

void InsertBatch::addOptionalBlob(const std::optional<std::string>& bytes) {
  if (bytes)
    addBlob(*bytes);
  else
    next() = {};
}

bool InsertBatch::endRow() { return ++rows_ >= kRowsPerStatement; }

void InsertBatch::bindRow(Statement& statement, std::size_t row, int firstParameter) {
  const Value* value = values_.data() + row * static_cast<std::size_t>(columns_);
  for (int c = 0; c < columns_; ++c, ++value) {
    switch (value->kind) {
      case Value::Kind::null:
        statement.bindNull(firstParameter + c);
        break;
      case Value::Kind::integer:
        statement.bindInt(firstParameter + c, value->number);
        break;
      case Value::Kind::blob:
        // bytes_ does not change until the rows are forgotten, after the
        // statement is reset.
        statement.bindBlob(firstParameter + c,
                           std::string_view(bytes_).substr(static_cast<std::size_t>(value->number), value->length));
        break;
    }
  }
}

int InsertBatch::run(Statement& statement) {
  ResetGuard guard(statement);
  int rc = statement.step();
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// With 133 rows held, many_ runs twice for 128 of them and one_ runs five times.
int InsertBatch::flush() {
  int rc = SQLITE_OK;
  std::size_t row = 0;
  for (; rc == SQLITE_OK && rows_ - row >= kRowsPerStatement; row += kRowsPerStatement) {
    // SQLite numbers parameters from 1: with 3 columns, r = 2 starts at parameter 7.
    for (std::size_t r = 0; r < kRowsPerStatement; ++r) bindRow(many_, row + r, static_cast<int>(r) * columns_ + 1);
    rc = run(many_);
  }
  for (; rc == SQLITE_OK && row < rows_; ++row) {
    bindRow(one_, row, 1);
    rc = run(one_);
  }
  // Reached after a failure too, so a second flush() cannot retry the rows that were not inserted.
  used_ = 0;
  bytes_.clear();
  rows_ = 0;
  return rc;
}

}  // namespace tarvick::fsys
