#include "fsys/filebase_reader.h"

#include <filesystem>
#include <system_error>

#include "schema.h"
#include "sqlite_handle.h"

namespace tarvick::fsys {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// The files with their descriptions, for "SELECT kFileColumns FROM
// kFilesWithDescriptions WHERE ...".
constexpr const char* kFileColumns =
    "f.id, f.name, f.area, f.path_index, f.uploader, f.date_word, f.time_word, f.size, "
    "f.downloads, f.downloadable, f.listed, d.description";
constexpr const char* kFilesWithDescriptions =
    " files f LEFT JOIN descriptions d ON d.file_id = f.id";

FileRecord readFile(const Statement& s) {
  FileRecord record;
  record.id = s.columnInt(0);
  record.name = s.columnOptionalBytes(1);
  record.area = s.columnOptionalInt(2);
  record.pathIndex = s.columnOptionalInt(3);
  record.uploader = s.columnOptionalBytes(4);
  record.dateWord = s.columnOptionalInt(5);
  record.timeWord = s.columnOptionalInt(6);
  record.size = s.columnOptionalInt(7);
  record.downloads = s.columnOptionalInt(8);
  record.downloadable = s.columnOptionalInt(9);
  record.listed = s.columnOptionalInt(10);
  record.description = s.columnOptionalBytes(11);
  return record;
}

IndexRow readIndex(const Statement& s) {
  IndexRow row;
  row.id = s.columnInt(0);
  row.name = s.columnBytes(1);
  row.area = s.columnOptionalInt(2);
  row.dateWord = s.columnOptionalInt(3);
  row.timeWord = s.columnOptionalInt(4);
  row.fileId = s.columnInt(5);
  return row;
}

constexpr const char* kIndexColumns = "id, name, area, date_word, time_word, file_id";

}  // namespace

struct FilebaseReader::Connection {
  Database db;
  std::string path;
  bool empty = false;  // a database without tables: a filebase with nothing in it
  std::string error;

  bool prepare(Statement& statement, const char* sql) {
    if (statement.prepare(db.get(), sql) != SQLITE_OK) {
      error = db.errorMessage();
      return false;
    }
    return true;
  }

  bool run(Statement& statement, const std::function<bool()>& row) {
    for (;;) {
      int rc = statement.step();
      if (rc == SQLITE_DONE) return true;
      if (rc != SQLITE_ROW) {
        error = db.errorMessage();
        return false;
      }
      if (!row()) return true;
    }
  }
};

FilebaseReader::FilebaseReader(std::unique_ptr<Connection> connection)
    : c_(std::move(connection)) {}

const std::string& FilebaseReader::path() const { return c_->path; }
const std::string& FilebaseReader::error() const { return c_->error; }

FilebaseReader::Status FilebaseReader::open(const std::string& directory,
                                            std::unique_ptr<FilebaseReader>& out,
                                            std::string& message) {
  out.reset();
  std::unique_ptr<FilebaseReader> reader(new FilebaseReader(std::make_unique<Connection>()));
  Connection& c = *reader->c_;
  c.path = filebasePath(directory);
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(c.path, ignored)) {
    message = "no filebase in " + (directory.empty() ? std::string(".") : directory) + " (" +
              c.path + " not found)";
    return Status::kMissing;
  }
  Database& db = c.db;
  if (db.open(c.path, SQLITE_OPEN_READONLY, message) != SQLITE_OK) {
    message = c.path + ": " + message;
    return Status::kUnreadable;
  }
  // Fails only without a connection; this one is open.
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  // One read transaction for the reader's whole life: the first read below
  // fixes the snapshot that every later read sees.
  if (db.exec("BEGIN", message) != SQLITE_OK) {
    message = c.path + ": " + message;
    return Status::kUnreadable;
  }
  SchemaInfo info = inspectSchema(db);
  switch (info.state) {
    case SchemaState::kCurrent:
      break;
    case SchemaState::kEmpty:
      // A filebase whose first import never committed (or a new empty
      // database): it holds nothing, and that is what it shows.
      c.empty = true;
      break;
    case SchemaState::kNewer:
    case SchemaState::kForeign:
      message = c.path + ": " + describeRefusal(info);
      return Status::kRefused;
    case SchemaState::kUnreadable:
      message = c.path + ": " + describeRefusal(info);
      return Status::kUnreadable;
  }
  out = std::move(reader);
  return Status::kOk;
}

FilebaseReader::~FilebaseReader() {
  std::string ignored;
  if (c_ && c_->db) c_->db.exec("COMMIT", ignored);
}

bool FilebaseReader::forEachPath(const std::function<bool(const PathRow&)>& row) {
  if (c_->empty) return true;
  Statement s;
  if (!c_->prepare(s, "SELECT path_index, path FROM paths ORDER BY path_index")) return false;
  return c_->run(s, [&] { return row(PathRow{s.columnInt(0), s.columnBytes(1)}); });
}

bool FilebaseReader::forEachFile(std::optional<std::int64_t> area,
                                 const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  Statement s;
  std::string sql = std::string("SELECT ") + kFileColumns + " FROM" + kFilesWithDescriptions +
                    (area ? " WHERE f.area = ?1" : "") + " ORDER BY f.id";
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool FilebaseReader::forEachFileNamed(std::string_view name, std::optional<std::int64_t> area,
                                      const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  Statement s;
  std::string sql = std::string("SELECT ") + kFileColumns + " FROM" + kFilesWithDescriptions +
                    " WHERE f.name = ?1" + (area ? " AND f.area = ?2" : "") + " ORDER BY f.id";
  if (!c_->prepare(s, sql.c_str())) return false;
  s.bindBlob(1, name);
  if (area) s.bindInt(2, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool FilebaseReader::forEachIndexEntry(const std::function<bool(const IndexRow&)>& row) {
  if (c_->empty) return true;
  Statement s;
  std::string sql = std::string("SELECT ") + kIndexColumns + " FROM index_entries ORDER BY id";
  if (!c_->prepare(s, sql.c_str())) return false;
  return c_->run(s, [&] { return row(readIndex(s)); });
}

bool FilebaseReader::forEachIndexEntryOfFile(std::int64_t fileId,
                                             const std::function<bool(const IndexRow&)>& row) {
  if (c_->empty) return true;
  Statement s;
  std::string sql = std::string("SELECT ") + kIndexColumns +
                    " FROM index_entries WHERE file_id = ?1 ORDER BY id";
  if (!c_->prepare(s, sql.c_str())) return false;
  s.bindInt(1, fileId);
  return c_->run(s, [&] { return row(readIndex(s)); });
}

bool FilebaseReader::forEachArea(const std::function<bool(const AreaRow&)>& row) {
  if (c_->empty) return true;
  // Recorded paths with the files of their area number (index + 1), then
  // the area numbers that files carry without a recorded path.
  constexpr const char* kSql = R"sql(
SELECT path_index, path, area, files, bytes FROM (
  SELECT p.path_index AS path_index, p.path AS path, p.path_index + 1 AS area,
         (SELECT count(*) FROM files f WHERE f.area = p.path_index + 1) AS files,
         (SELECT coalesce(sum(f.size), 0) FROM files f WHERE f.area = p.path_index + 1) AS bytes
  FROM paths p
  UNION ALL
  SELECT NULL, NULL, f.area, count(*), coalesce(sum(f.size), 0) FROM files f
  WHERE f.area IS NULL OR NOT EXISTS (SELECT 1 FROM paths p WHERE p.path_index = f.area - 1)
  GROUP BY f.area)
ORDER BY area IS NULL, area, path_index
)sql";
  Statement s;
  if (!c_->prepare(s, kSql)) return false;
  return c_->run(s, [&] {
    AreaRow area;
    area.pathIndex = s.columnOptionalInt(0);
    area.path = s.columnOptionalBytes(1);
    area.area = s.columnOptionalInt(2);
    area.files = s.columnInt(3);
    area.bytes = s.columnInt(4);
    return row(area);
  });
}

bool FilebaseReader::pathOf(std::int64_t pathIndex, std::optional<std::string>& path) {
  path.reset();
  if (c_->empty) return true;
  Statement s;
  if (!c_->prepare(s, "SELECT path FROM paths WHERE path_index = ?1")) return false;
  s.bindInt(1, pathIndex);
  return c_->run(s, [&] {
    path = s.columnBytes(0);
    return false;
  });
}

bool FilebaseReader::areaExists(std::int64_t area, bool& exists) {
  exists = false;
  if (c_->empty) return true;
  Statement s;
  if (!c_->prepare(s,
               "SELECT EXISTS (SELECT 1 FROM paths WHERE path_index = ?1 - 1) "
               "OR EXISTS (SELECT 1 FROM files WHERE area = ?1)"))
    return false;
  s.bindInt(1, area);
  return c_->run(s, [&] {
    exists = s.columnInt(0) != 0;
    return false;
  });
}

}  // namespace tarvick::fsys
