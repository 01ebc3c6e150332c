// Thin owners of SQLite's connection and statement objects, so that every
// path out of a function closes what it opened. Nothing here knows the
// filebase's tables; schema.h and filebase.h do.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvick::fsys {

// One open connection; closed (and with it any open transaction rolled
// back) when the owner goes away.
class Database {
 public:
  Database() = default;
  ~Database() { close(); }
  Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // sqlite3_open_v2 with extended result codes on, through `vfs` (the
  // default when null). On failure the connection is closed again and the
  // error text kept in `error`.
  int open(const std::string& path, int flags, std::string& error, const char* vfs = nullptr);
  void close();

  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

  // Runs SQL without results (pragmas, BEGIN, COMMIT, schema). On failure
  // the error text is kept in `error`.
  int exec(const char* sql, std::string& error) const;
  std::string errorMessage() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

 private:
  sqlite3* db_ = nullptr;
};

// One prepared statement. Bound texts are bound without copying
// (SQLITE_STATIC): they must stay alive until the statement is reset.
class Statement {
 public:
  Statement() = default;
  ~Statement() { finalize(); }
  Statement(Statement&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // `persistent`: the statement is kept for the whole life of a handle
  // (SQLITE_PREPARE_PERSISTENT), as the writer's cached statements are.
  int prepare(sqlite3* db, const char* sql, bool persistent = false);
  void finalize();
  explicit operator bool() const { return stmt_ != nullptr; }

  // Parameters count from 1, as in SQLite.
  void bindBlob(int index, std::string_view bytes);
  void bindInt(int index, std::int64_t value);
  void bindNull(int index);
  void bindOptionalBlob(int index, const std::optional<std::string>& bytes);
  void bindOptionalInt(int index, const std::optional<std::int64_t>& value);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  void reset();

  // Columns count from 0. A NULL column reads as an empty text or 0, or as
  // no value through the optional readers.
  bool isNull(int column) const;
  bool isBlob(int column) const;
  std::int64_t columnInt(int column) const;
  std::string columnBytes(int column) const;
  std::optional<std::int64_t> columnOptionalInt(int column) const;
  std::optional<std::string> columnOptionalBytes(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Resets a statement at the end of a scope, so that a cached statement
// never holds a read or write lock between calls.
class ResetGuard {
 public:
  explicit ResetGuard(Statement& statement) : statement_(statement) {}
  ~ResetGuard() { statement_.reset(); }
  ResetGuard(const ResetGuard&) = delete;
  ResetGuard& operator=(const ResetGuard&) = delete;

 private:
  Statement& statement_;
};

}  // namespace tarvick::fsys
