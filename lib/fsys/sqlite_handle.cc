#include "sqlite_handle.h"

namespace tarvick::fsys {

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

int Database::open(const std::string& path, int flags, std::string& error, const char* vfs) {
  close();
  int rc = sqlite3_open_v2(path.c_str(), &db_, flags, vfs);
  if (rc != SQLITE_OK) {
    error = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    close();
    return rc;
  }
  // Fails only without a connection; this one is open.
  sqlite3_extended_result_codes(db_, 1);
  // The second wall behind the schema check (schema.h): whatever a
  // filebase from elsewhere holds, no trigger fires and no view expands in
  // our statements, functions in its schema are limited to the harmless
  // ones, and no statement can write the schema or the file's structure
  // directly. The library needs none of these.
  const struct {
    int option;
    int value;
  } settings[] = {{SQLITE_DBCONFIG_ENABLE_TRIGGER, 0},
                  {SQLITE_DBCONFIG_ENABLE_VIEW, 0},
                  {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0},
                  {SQLITE_DBCONFIG_DEFENSIVE, 1}};
  for (const auto& setting : settings) {
    int now = -1;
    rc = sqlite3_db_config(db_, setting.option, setting.value, &now);
    if (rc != SQLITE_OK || now != setting.value) {
      error = "cannot make the connection safe against the filebase's own SQL (" +
              std::string(sqlite3_errstr(rc == SQLITE_OK ? SQLITE_ERROR : rc)) + ")";
      close();
      return rc == SQLITE_OK ? SQLITE_ERROR : rc;
    }
  }
  return SQLITE_OK;
}

void Database::close() {
  // close_v2 always succeeds: statements still open only delay the close.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

int Database::exec(const char* sql, std::string& error) const {
  if (!db_) {
    error = "no database";
    return SQLITE_MISUSE;
  }
  char* message = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) error = message ? message : sqlite3_errstr(rc);
  sqlite3_free(message);
  return rc;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    finalize();
    stmt_ = other.stmt_;
    other.stmt_ = nullptr;
  }
  return *this;
}

int Statement::prepare(sqlite3* db, const char* sql, bool persistent) {
  finalize();
  return sqlite3_prepare_v3(db, sql, -1, persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_,
                            nullptr);
}

void Statement::finalize() {
  // Its result repeats the error of the last step, which step() returned.
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
}

// The binds' results are not looked at: a bind fails only for a parameter
// the statement does not have (a fault of the caller's SQL, which the tests
// would show) or a value beyond SQLite's length limit of a billion bytes,
// which a C string handed to the import does not reach in practice; the
// parameter then stays NULL, and the columns that must have a value refuse
// it when the statement runs.
void Statement::bindBlob(int index, std::string_view bytes) {
  // A zero-length blob needs a non-null pointer, or SQLite stores NULL.
  static const char empty = 0;
  const char* data = bytes.empty() ? &empty : bytes.data();
  sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_STATIC);
}

void Statement::bindInt(int index, std::int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
}

void Statement::bindNull(int index) { sqlite3_bind_null(stmt_, index); }

void Statement::bindOptionalBlob(int index, const std::optional<std::string>& bytes) {
  if (bytes)
    bindBlob(index, *bytes);
  else
    bindNull(index);
}

void Statement::bindOptionalInt(int index, const std::optional<std::int64_t>& value) {
  if (value)
    bindInt(index, *value);
  else
    bindNull(index);
}

int Statement::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

void Statement::reset() {
  // As for finalize(): the error, if any, is the last step's, already seen.
  if (stmt_) sqlite3_reset(stmt_);
}

bool Statement::isBlob(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_BLOB;
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t Statement::columnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::columnBytes(int column) const {
  // The blob pointer first, then its size: SQLite's documented order.
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (!data || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::optional<std::int64_t> Statement::columnOptionalInt(int column) const {
  if (isNull(column)) return std::nullopt;
  return columnInt(column);
}

std::optional<std::string> Statement::columnOptionalBytes(int column) const {
  if (isNull(column)) return std::nullopt;
  return columnBytes(column);
}

}  // namespace tarvick::fsys
