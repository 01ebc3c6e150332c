#include "schema.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <cstring>
#include <string_view>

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

// The sums of a record's file, as they were when it was read: the size
// and the modification time (nanoseconds since 1970) it had then, so that
// a stat tells whether they still hold, its CRC-32 and its SHA-256 (32
// bytes). A table of its own, one row a record, so that the import's
// tables stay as they are and a record without sums costs nothing; the
// index by SHA-256 and size finds the records of a content without a scan (fsys
// add, fsys check) and gives them grouped (fsys dupes).
constexpr const char* kSumsSql = R"sql(
CREATE TABLE file_sums (
  file_id  INTEGER PRIMARY KEY REFERENCES files (id),
  size     INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  crc32    INTEGER NOT NULL,
  sha256   BLOB NOT NULL
);
CREATE INDEX file_sums_by_content ON file_sums (sha256, size);
)sql";

constexpr const char* kNameIndexSql = "CREATE INDEX files_by_area_name ON files (area, name)";
constexpr const char* kReaderIndexesSql =
    "CREATE INDEX files_by_area ON files (area);"
    "CREATE INDEX index_entries_by_file ON index_entries (file_id);";

}  // namespace

SchemaInfo inspectSchema(const Database& db) {
  SchemaInfo info;
  // One statement, so one snapshot: read one by one, a filebase another
  // program creates meanwhile could show its stamp without its tables.
  Statement statement;
  int rc = statement.prepare(db.get(),
                             "SELECT (SELECT count(*) FROM sqlite_schema), "
                             "(SELECT user_version FROM pragma_user_version), "
                             "(SELECT application_id FROM pragma_application_id)");
  if (rc == SQLITE_OK) rc = statement.step();
  if (rc != SQLITE_ROW) {
    info.error = db.errorMessage();
    info.state = SchemaState::kUnreadable;
    const int code = db.get() ? sqlite3_errcode(db.get()) & 0xFF : SQLITE_OK;
    info.busy = code == SQLITE_BUSY || code == SQLITE_LOCKED;
    return info;
  }
  const std::int64_t objects = statement.columnInt(0);
  info.userVersion = statement.columnInt(1);
  info.applicationId = statement.columnInt(2);
  if (objects == 0 && info.userVersion == 0 && info.applicationId == 0)
    info.state = SchemaState::kEmpty;
  else if (info.applicationId == kApplicationId && info.userVersion >= kImportSchemaVersion &&
           info.userVersion <= kSchemaVersion)
    info.state = SchemaState::kCurrent;
  else if (info.applicationId == kApplicationId && info.userVersion > kSchemaVersion)
    info.state = SchemaState::kNewer;
  else
    info.state = SchemaState::kForeign;
  return info;
}

namespace {

// `since`: the schema version that made it; a filebase of an earlier
// version must not have it.
struct ExpectedTable {
  const char* name;
  const char* columns;  // in order, comma-separated
  std::int64_t since = kImportSchemaVersion;
};
constexpr ExpectedTable kTables[] = {
    {"paths", "path_index,path"},
    {"files",
     "id,name,area,path_index,uploader,date_word,time_word,size,downloads,downloadable,listed"},
    {"descriptions", "file_id,description"},
    {"index_entries", "id,name,area,date_word,time_word,file_id"},
    {"file_sums", "file_id,size,mtime_ns,crc32,sha256", 2},
};
struct ExpectedIndex {
  const char* name;
  const char* table;
  const char* columns;
  std::int64_t since = kImportSchemaVersion;
};
constexpr ExpectedIndex kIndexes[] = {
    {"files_by_area_name", "files", "area,name"},
    {"files_by_area", "files", "area"},
    {"index_entries_by_file", "index_entries", "file_id"},
    {"file_sums_by_content", "file_sums", "sha256,size", 2},
};

// The values of the first column of `sql`, comma-separated; false when
// SQLite failed. The SQL holds only the names above, never input.
bool columnList(const Database& db, const std::string& sql, std::string& list, std::string& error) {
  Statement statement;
  list.clear();
  if (statement.prepare(db.get(), sql.c_str()) != SQLITE_OK) {
    error = db.errorMessage();
    return false;
  }
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    if (!list.empty()) list += ',';
    list += statement.columnBytes(0);
  }
  if (rc != SQLITE_DONE) {
    error = db.errorMessage();
    return false;
  }
  return true;
}

bool isOurTable(std::string_view name) {
  return std::any_of(std::begin(kTables), std::end(kTables), [&](const ExpectedTable& t) { return name == t.name; });
}

bool isOurIndex(std::string_view name) {
  return std::any_of(std::begin(kIndexes), std::end(kIndexes), [&](const ExpectedIndex& i) { return name == i.name; });
}

// Whether sqlite_schema holds a row this library does not make: a
// trigger, a view, a table or an index of anyone else's, or one of ours
// turned into another kind of object (a view named files). Read from the
// schema table's rows alone, so that nothing in them is run to find out.
// With `runnableOnly`, only what would run inside our statements counts
// (triggers, views, virtual tables, and whatever stands under one of our
// names), so that a plain table or index of someone else's can be named
// after the damage to ours.
bool findForeignObject(const Database& db, bool runnableOnly, std::string& foreign, std::string& error) {
  foreign.clear();
  Statement statement;
  if (statement.prepare(db.get(), "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid") !=
      SQLITE_OK) {
    error = db.errorMessage();
    return false;
  }
  int rc;
  while ((rc = statement.step()) == SQLITE_ROW) {
    const std::string type = statement.columnBytes(0);
    const std::string name = statement.columnBytes(1);
    const std::string table = statement.columnBytes(2);
    const std::string sql = statement.columnBytes(3);
    bool ours = false;
    bool runs = true;
    if (type == "table") {
      // A virtual table runs a module's code.
      runs = sql.rfind("CREATE TABLE ", 0) != 0 || isOurIndex(name);
      ours = !runs && isOurTable(name) && table == name;
    } else if (type == "index") {
      runs = isOurTable(name);
      ours = std::any_of(std::begin(kIndexes), std::end(kIndexes),
                         [&](const ExpectedIndex& i) { return name == i.name && table == i.table; });
    }
    if (!ours && (runs || !runnableOnly)) {
      const bool vowel = !type.empty() && std::string_view("aeiou").find(type.front()) != std::string_view::npos;
      foreign = (type.empty() ? std::string("an object") : (vowel ? "an " : "a ") + type) + " " + name +
                (table.empty() || table == name ? std::string() : " (on " + table + ")");
      return true;
    }
  }
  if (rc != SQLITE_DONE) {
    error = db.errorMessage();
    return false;
  }
  return true;
}

ForeignCheck foreignObjects(const Database& db, bool runnableOnly) {
  ForeignCheck check;
  std::string foreign;
  if (!findForeignObject(db, runnableOnly, foreign, check.error)) return check;
  if (!foreign.empty())
    check.foreign = "the filebase holds " + foreign +
                    ", which this program does not make: a filebase with SQL of its own is refused, "
                    "and left as it is";
  check.ok = foreign.empty();
  return check;
}

bool refusedForeign(const ForeignCheck& foreign, SchemaCheck& check) {
  if (foreign.ok) return false;
  check.damage = foreign.foreign;
  check.error = foreign.error;
  check.foreignObject = !foreign.foreign.empty();
  return true;
}

}  // namespace

ForeignCheck checkForeignObjects(const Database& db) {
  // What would run is named first, whatever else the schema holds.
  ForeignCheck runnable = foreignObjects(db, true);
  return runnable.ok ? foreignObjects(db, false) : runnable;
}

SchemaCheck checkSchemaObjects(const Database& db) {
  SchemaCheck check;
  std::string list;
  // Before anything else looks at the tables: a view in place of one
  // would be expanded by the column checks below.
  if (refusedForeign(foreignObjects(db, true), check)) return check;
  const SchemaInfo info = inspectSchema(db);
  if (info.state == SchemaState::kUnreadable) {
    check.error = info.error;
    return check;
  }
  for (const ExpectedTable& table : kTables) {
    // table_xinfo, not table_info: a hidden or generated column is one
    // this program did not make either.
    if (!columnList(db, std::string("SELECT name FROM pragma_table_xinfo('") + table.name + "') ORDER BY cid",
                    list, check.error))
      return check;
    if (table.since > info.userVersion) {
      if (!list.empty()) {
        check.damage = std::string("its table ") + table.name + " is there in a filebase of version " +
                       std::to_string(info.userVersion);
        return check;
      }
      continue;
    }
    if (list.empty()) {
      check.damage = std::string("its table ") + table.name + " is missing";
      return check;
    }
    if (list != table.columns) {
      check.damage = std::string("its table ") + table.name + " has the columns " + list +
                     " instead of " + table.columns;
      return check;
    }
  }
  for (const ExpectedIndex& index : kIndexes) {
    std::string owner;
    if (!columnList(db,
                    std::string("SELECT tbl_name FROM sqlite_schema WHERE type = 'index' AND name = '") +
                        index.name + "'",
                    owner, check.error) ||
        !columnList(db, std::string("SELECT name FROM pragma_index_info('") + index.name + "') ORDER BY seqno",
                    list, check.error))
      return check;
    if (index.since > info.userVersion) {
      if (!owner.empty()) {
        check.damage = std::string("its index ") + index.name + " is there in a filebase of version " +
                       std::to_string(info.userVersion);
        return check;
      }
      continue;
    }
    if (owner.empty()) {
      check.damage = std::string("its index ") + index.name + " is missing";
      return check;
    }
    if (owner != index.table || list != index.columns) {
      check.damage = std::string("its index ") + index.name + " is not the one this program makes";
      return check;
    }
  }
  if (refusedForeign(foreignObjects(db, false), check)) return check;
  check.ok = true;
  return check;
}

int createSchema(const Database& db, std::string& error) {
  int rc = db.exec(kSchemaSql, error);
  if (rc == SQLITE_OK) rc = createNameIndex(db, error);
  if (rc == SQLITE_OK) rc = createReaderIndexes(db, error);
  if (rc != SQLITE_OK) return rc;
  std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                      "; PRAGMA user_version = " + std::to_string(kImportSchemaVersion) + ";";
  return db.exec(stamp.c_str(), error);
}

int addSumsTable(const Database& db, std::string& error) {
  const int rc = db.exec(kSumsSql, error);
  if (rc != SQLITE_OK) return rc;
  const std::string stamp = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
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

std::string whatStandsThere(const std::string& path, bool& missing) {
  missing = false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISREG(info.st_mode)) return {};
    if (S_ISDIR(info.st_mode)) return "a directory";
    if (S_ISFIFO(info.st_mode)) return "a FIFO";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "no regular file";
  }
  if (errno == ELOOP) return "a loop of symbolic links";
  if (errno == ENOENT) {
    missing = true;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) return "a symbolic link to nothing";
    return {};
  }
  return std::strerror(errno);
}

FilebaseFile lookForFilebase(const std::string& directory, const std::string& path, std::string& message) {
  bool missing = false;
  const std::string what = whatStandsThere(path, missing);
  if (what.empty() && !missing) return FilebaseFile::kThere;
  const std::string shown = directory.empty() ? std::string(".") : directory;
  if (what.empty()) {
    message = "no filebase in " + shown + " (" + path + " not found)";
    return FilebaseFile::kMissing;
  }
  message = "no filebase in " + shown + ": " + path + " is " + what;
  // A link to nothing is no filebase either: as missing as none at all.
  return missing ? FilebaseFile::kMissing : FilebaseFile::kNotAFile;
}

}  // namespace tarvick::fsys
