#include "schema.h"

namespace tarvick::fsys {
namespace {

// Names, paths, uploaders and descriptions are BLOBs: the listings are
// CP437 (or anything else), and a BLOB keeps every byte and compares byte
// for byte, which FSYSFINDEXACT relies on.
//
// Descriptions have a table of their own: the description pass adds them
// after the registration pass has written the records, and a record that
// grew in place would split its page again and again; the description
// rows are simply appended in id order.
//
// files_by_area_name (kNameIndexSql) makes FSYSFINDEXACT one index lookup;
// the rowid at the end of each index entry lets "the most recent record"
// (highest id) come straight from the index. The area comes first: the
// description pass looks up one area's files after another, so its
// searches stay within the area's part of the index, which the page cache
// holds, where name first spread every area over the whole index
// (docs/performance.md: what that bought). files_by_area and index_entries_by_file
// (kReaderIndexesSql) serve the fsys tool only: its files of an area in
// stored order, its counts per area, the index entries of a record.
constexpr const char* kSchemaSql = R"sql(
CREATE TABLE paths (
  path_index INTEGER PRIMARY KEY,
  path       BLOB NOT NULL
);
CREATE TABLE files (
  id           INTEGER PRIMARY KEY,
  name         BLOB NOT NULL,
  area         INTEGER,
  path_index   INTEGER,
  uploader     BLOB,
  date_word    INTEGER,
  time_word    INTEGER,
  size         INTEGER,
  downloads    INTEGER,
  downloadable INTEGER,
  listed       INTEGER
);
CREATE TABLE descriptions (
  file_id     INTEGER PRIMARY KEY REFERENCES files (id),
  description BLOB NOT NULL
);
CREATE TABLE index_entries (
  id        INTEGER PRIMARY KEY,
  name      BLOB NOT NULL,
  area      INTEGER,
  date_word INTEGER,
  time_word INTEGER,
  file_id   INTEGER NOT NULL REFERENCES files (id)
);
)sql";

constexpr const char* kNameIndexSql = "CREATE INDEX files_by_area_name ON files (area, name)";
constexpr const char* kReaderIndexesSql =
    "CREATE INDEX files_by_area ON files (area);"
    "CREATE INDEX index_entries_by_file ON index_entries (file_id);";

bool readInteger(const Database& db, const char* sql, std::int64_t& value, std::string& error) {
  Statement statement;
  int rc = statement.prepare(db.get(), sql);
  if (rc == SQLITE_OK) {
    rc = statement.step();
    if (rc == SQLITE_ROW) {
      value = statement.columnInt(0);
      return true;
    }
  }
  error = db.errorMessage();
  return false;
}

}  // namespace

SchemaInfo inspectSchema(const Database& db) {
  SchemaInfo info;
  std::int64_t objects = 0;
  if (!readInteger(db, "SELECT count(*) FROM sqlite_schema", objects, info.error) ||
      !readInteger(db, "PRAGMA user_version", info.userVersion, info.error) ||
      !readInteger(db, "PRAGMA application_id", info.applicationId, info.error)) {
    info.state = SchemaState::kUnreadable;
    return info;
  }
  if (objects == 0 && info.userVersion == 0 && info.applicationId == 0)
    info.state = SchemaState::kEmpty;
  else if (info.applicationId == kApplicationId && info.userVersion == kSchemaVersion)
    info.state = SchemaState::kCurrent;
  else if (info.applicationId == kApplicationId && info.userVersion > kSchemaVersion)
    info.state = SchemaState::kNewer;
  else
    info.state = SchemaState::kForeign;
  return info;
}

int createSchema(const Database& db, std::string& error) {
  int rc = db.exec(kSchemaSql, error);
  if (rc == SQLITE_OK) rc = createNameIndex(db, error);
  if (rc == SQLITE_OK) rc = createReaderIndexes(db, error);
  if (rc != SQLITE_OK) return rc;
  std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
  return db.exec(stamp.c_str(), error);
}

int createNameIndex(const Database& db, std::string& error) {
  return db.exec(kNameIndexSql, error);
}

int dropNameIndex(const Database& db, std::string& error) {
  return db.exec("DROP INDEX files_by_area_name", error);
}

int createReaderIndexes(const Database& db, std::string& error) {
  return db.exec(kReaderIndexesSql, error);
}

int dropReaderIndexes(const Database& db, std::string& error) {
  return db.exec("DROP INDEX files_by_area; DROP INDEX index_entries_by_file;", error);
}

std::string filebasePath(const std::string& directory) {
  std::string path = directory;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty()) path = ".";
  if (path.back() != '/') path += '/';
  return path + kFilebaseFileName;
}

std::string describeRefusal(const SchemaInfo& info) {
  switch (info.state) {
    case SchemaState::kNewer:
      return "the filebase has version " + std::to_string(info.userVersion) +
             ", newer than this program knows (" + std::to_string(kSchemaVersion) + ")";
    case SchemaState::kForeign:
      return "the file is a SQLite database but not a tarvick filebase of a known version"
             " (application_id " + std::to_string(info.applicationId) + ", user_version " +
             std::to_string(info.userVersion) + ")";
    case SchemaState::kUnreadable:
      return "the file cannot be read as a filebase: " + info.error;
    case SchemaState::kEmpty:
    case SchemaState::kCurrent:
      break;
  }
  return {};
}

}  // namespace tarvick::fsys
