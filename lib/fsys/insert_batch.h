// Rows for one table, held until there are enough of them to go into the
// table with one statement. A one-row INSERT spends much of its time on
// the statement itself (binding, starting, halting, resetting it); the
// import inserts hundreds of thousands of rows, and a statement of many
// rows pays that once for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sqlite_handle.h"

namespace tarvick::fsys {

// `head` VALUES (?, ...), ... `tail`: an INSERT of `rows` rows of
// `columns` values each; `tail` (an ON CONFLICT clause) may be empty.
std::string insertSql(std::string_view head, int columns, std::size_t rows, std::string_view tail = {});

class InsertBatch {
 public:
  // Rows that one statement inserts.
  static constexpr std::size_t kRowsPerStatement = 64;

  InsertBatch(const char* head, int columns, const char* tail = "")
      : head_(head), tail_(tail), columns_(columns), values_(kRowsPerStatement * static_cast<std::size_t>(columns)) {}

  // Prepares the statements; SQLITE_OK or SQLite's code.
  int prepare(sqlite3* db);
  void finalize();

  // The values of the next row, in column order; endRow() completes it.
  void addInt(std::int64_t value);
  void addOptionalInt(const std::optional<std::int64_t>& value);
  void addBlob(std::string_view bytes);
  void addOptionalBlob(const std::optional<std::string>& bytes);
  // True when the batch is full: flush() it before the next row.
  bool endRow();

  bool empty() const { return used_ == 0; }
  // Inserts every row held, in the order they were added, and forgets
  // them: SQLITE_OK, or the code of the statement that failed (the rows
  // after it are not inserted).
  int flush();

 private:
  struct Value {
    enum class Kind : std::uint8_t { null, integer, blob } kind = Kind::null;
    std::int64_t number = 0;  // an integer, or a blob's offset into bytes_
    std::size_t length = 0;   // of a blob
  };
  Value& next();  // the place of the next value
  void bindRow(Statement& statement, std::size_t row, int firstParameter);
  int run(Statement& statement);

  const char* head_;
  const char* tail_;
  int columns_;
  Statement many_;  // kRowsPerStatement rows
  Statement one_;   // the rest of a flush
  // The values of the rows held, values_[0, used_): a full batch's worth,
  // made once, so that adding a value is a store.
  std::vector<Value> values_;
  std::size_t used_ = 0;
  std::string bytes_;
  std::size_t rows_ = 0;
};

}  // namespace tarvick::fsys
