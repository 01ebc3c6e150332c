#include "fsys/filebase_reader.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "import_note.h"
#include "record_rows.h"
#include "schema.h"
#include "sqlite_handle.h"

namespace tarvick::fsys {
namespace {

constexpr int kBusyTimeoutMs = 5000;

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
  bool sums = false;   // the table of sums is there (schema version 2)
  std::string error;
  std::string notice;

  bool prepare(Statement& statement, const char* sql) {
    if (statement.prepare(db.get(), sql) != SQLITE_OK) {
      error = db.errorMessage();
      return false;
    }
    return true;
  }

  // The tests of the forEachFileWhere() running now, which the SQL
  // functions below call; registered once, at the first such call.
  const FilebaseReader::FileFilter* filter = nullptr;
  bool filterFunctions = false;

  bool registerFilterFunctions();

  bool run(Statement& statement, const std::function<bool()>& row) {
    if (stepRows(statement, row) == SQLITE_DONE) return true;
    error = db.errorMessage();
    return false;
  }

  // Opens `name` (a path or a URI) with `flags`, never to write, and reads
  // the stamp inside the one read transaction of the reader's life.
  FilebaseReader::Status connect(const std::string& name, int flags, SchemaInfo& info, std::string& message) {
    // A reader is used by one thread: without the connection's mutex,
    // each of the million column reads of a large board takes no lock.
    flags |= SQLITE_OPEN_NOMUTEX;
    if (db.open(name, flags, message) != SQLITE_OK || db.exec("PRAGMA query_only = ON", message) != SQLITE_OK) {
      message = path + ": " + message;
      return FilebaseReader::Status::kUnreadable;
    }
    // Fails only without a connection; this one is open.
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
    // One read transaction for the reader's whole life: the first read
    // below fixes the snapshot that every later read sees.
    if (db.exec("BEGIN", message) != SQLITE_OK) {
      message = path + ": " + message;
      return FilebaseReader::Status::kUnreadable;
    }
    info = inspectSchema(db);
    return FilebaseReader::Status::kOk;
  }
};

namespace {

// fsys_keeps_name(name) and fsys_keeps_description(description): 1 when the
// filter's test passes the bytes (no test: every row passes). A test that
// throws ends the statement with an error instead of crossing SQLite.
template <std::function<bool(std::string_view)> FilebaseReader::FileFilter::*kTest>
void keeps(sqlite3_context* context, int, sqlite3_value** argv) {
  const auto* filter = *static_cast<const FilebaseReader::FileFilter* const*>(sqlite3_user_data(context));
  const auto& test = filter ? filter->*kTest : std::function<bool(std::string_view)>{};
  if (!test) {
    sqlite3_result_int(context, 1);
    return;
  }
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_int(context, 0);
    return;
  }
  const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
  const std::string_view text(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  try {
    sqlite3_result_int(context, test(text) ? 1 : 0);
  } catch (const std::exception& e) {
    sqlite3_result_error(context, e.what(), -1);
  }
}

}  // namespace

bool FilebaseReader::Connection::registerFilterFunctions() {
  if (filterFunctions) return true;
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DIRECTONLY;
  if (sqlite3_create_function_v2(db.get(), "fsys_keeps_name", 1, kFlags, &filter,
                                 keeps<&FilebaseReader::FileFilter::name>, nullptr, nullptr,
                                 nullptr) != SQLITE_OK ||
      sqlite3_create_function_v2(db.get(), "fsys_keeps_description", 1, kFlags, &filter,
                                 keeps<&FilebaseReader::FileFilter::description>, nullptr,
                                 nullptr, nullptr) != SQLITE_OK) {
    error = db.errorMessage();
    return false;
  }
  filterFunctions = true;
  return true;
}

FilebaseReader::FilebaseReader(std::unique_ptr<Connection> connection)
    : c_(std::move(connection)) {}

const std::string& FilebaseReader::path() const { return c_->path; }
const std::string& FilebaseReader::error() const { return c_->error; }
const std::string& FilebaseReader::notice() const { return c_->notice; }
std::optional<std::int64_t> FilebaseReader::lastImportBegan() const { return readImportNote(c_->path); }

namespace {

// fsys is given a Linux path: it is used as it is, backslashes and all.
std::string readerPath(const std::string& directory) {
  std::string path = directory.empty() ? std::string(".") : directory;
  if (path.back() != '/') path += '/';
  return path + "filebase.db";
}

// What stands at the path when it is no regular file, for the message; empty
// for a regular file (or a link to one) and for nothing at all.
bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0; }
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

off_t fileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : 0;
}

// Whether the file system of `folder` has no room left for a page of the
// -shm file (root's reserved blocks are room only for root).
bool diskFull(const std::string& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return false;
  const unsigned long long room =
      static_cast<unsigned long long>(::geteuid() == 0 ? info.f_bfree : info.f_bavail) * info.f_frsize;
  return room < 64ULL * 1024;
}

// A -shm file of fewer bytes than its first region never held an index:
// the failed open made it, and no connection can be using it.
constexpr off_t kLeftIndexBytes = off_t{32} * 1024;

// Removes what a failed open left at `path`: only a file that was not
// there before, and no larger than `most` bytes.
void removeIfLeftBehind(const std::string& path, bool wasThere, off_t most) {
  if (wasThere || !exists(path) || fileSize(path) > most) return;
  ::unlink(path.c_str());
}

// A path as a SQLite URI, with its own characters %-escaped.
std::string uriOf(const std::string& path, const char* parameters) {
  std::string uri = "file:";
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    if (c == '%' || c == '?' || c == '#' || b < 0x21 || b >= 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[b >> 4];
      uri += kHex[b & 0xF];
    } else {
      uri += c;
    }
  }
  return uri + "?" + parameters;
}

}  // namespace

FilebaseReader::Status FilebaseReader::open(const std::string& directory,
                                            std::unique_ptr<FilebaseReader>& out,
                                            std::string& message) {
  out.reset();
  std::unique_ptr<FilebaseReader> reader(new FilebaseReader(std::make_unique<Connection>()));
  Connection& c = *reader->c_;
  c.path = readerPath(directory);
  switch (lookForFilebase(directory, c.path, message)) {
    case FilebaseFile::kMissing: return Status::kMissing;
    case FilebaseFile::kNotAFile: return Status::kUnreadable;
    case FilebaseFile::kThere: break;
  }
  const std::string shown = directory.empty() ? std::string(".") : directory;
  if (::access(c.path.c_str(), R_OK) != 0) {
    message = c.path + ": " + std::strerror(errno);
    return Status::kUnreadable;
  }
  // Where the directory and the file may be written, the connection opens
  // them for writing but never writes (query_only): then, as the last one
  // to close, it removes the -wal and -shm files it made, as a writer
  // would. Elsewhere it opens read-only, as far as SQLite lets it: the WAL
  // needs its -shm file, and where that can be neither found nor made, the
  // file is read as immutable, which fsys says.
  const std::string folder = c.path.substr(0, c.path.size() - std::string("filebase.db").size());
  const bool folderWritable = writable(folder.empty() ? "." : folder);
  const bool hadLog = exists(c.path + "-wal");
  const bool hadIndex = exists(c.path + "-shm");
  SchemaInfo info;
  Status status = Status::kOk;
  if (folderWritable && writable(c.path)) {
    status = c.connect(c.path, SQLITE_OPEN_READWRITE, info, message);
  } else if (folderWritable || hadIndex) {
    status = c.connect(uriOf(c.path, "mode=ro"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, info, message);
  } else {
    status = c.connect(uriOf(c.path, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, info, message);
    c.notice = "the directory " + shown +
               " may not be written, so filebase.db is read as a file that does not change: an import "
               "that runs now is not seen";
  }
  // A full disk has no room for the -shm file that SQLite needs before it
  // reads a word of a filebase in WAL mode. What the failed open made of
  // the two files goes again, and the file is read as one that does not
  // change, which it is while nothing can be written beside it; only a
  // log that holds changes not yet folded into filebase.db cannot be read
  // so, and then the full disk is the reason.
  if ((status != Status::kOk || info.state == SchemaState::kUnreadable) && diskFull(folder.empty() ? "." : folder)) {
    c.db.close();
    removeIfLeftBehind(c.path + "-shm", hadIndex, kLeftIndexBytes);
    removeIfLeftBehind(c.path + "-wal", hadLog, 0);
    if (exists(c.path + "-wal") && fileSize(c.path + "-wal") > 0) {
      message = c.path + ": the disk is full, and the filebase's write-ahead log " + c.path +
                "-wal holds changes that cannot be read without a few bytes of room beside it";
      return Status::kUnreadable;
    }
    status = c.connect(uriOf(c.path, "mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, info, message);
    c.notice = "the disk that holds " + c.path +
               " is full, so it is read as a file that does not change: an import that runs now is not seen";
  }
  if (status != Status::kOk) return status;
  Database& db = c.db;
  switch (info.state) {
    case SchemaState::kCurrent: {
      c.sums = info.userVersion >= kSchemaVersion;
      // Before any statement of the reader's own: a view in place of a
      // table would run, or never end, inside every one of them.
      ForeignCheck foreign = checkForeignObjects(db);
      if (!foreign.foreign.empty()) {
        message = c.path + ": " + foreign.foreign;
        return Status::kRefused;
      }
      if (!foreign.ok) {
        const int code = sqlite3_errcode(db.get()) & 0xFF;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
          message = c.path + ": another program holds the filebase locked; try again when it has finished";
          return Status::kBusy;
        }
        message = c.path + ": the file cannot be read as a filebase: " + foreign.error;
        return Status::kUnreadable;
      }
      break;
    }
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
      if (info.busy) {
        message = c.path + ": another program holds the filebase locked; try again when it has finished";
        return Status::kBusy;
      }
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
                                 const std::function<bool(const FileRecord&)>& row,
                                 Descriptions descriptions) {
  if (c_->empty) return true;
  Statement s;
  const std::string rest = std::string(area ? " WHERE f.area = ?1" : "") + " ORDER BY f.id";
  std::string sql = descriptions == Descriptions::kRead ? selectFiles(rest) : selectFilesWithoutDescriptions(rest);
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool FilebaseReader::forEachFileByPath(std::optional<std::int64_t> area, Described which,
                                       const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  Statement s;
  const std::string order = " ORDER BY f.path_index, f.id";
  std::string sql;
  if (which == Described::kAny) {
    sql = selectFiles(std::string(area ? " WHERE f.area = ?1" : "") + order);
  } else {
    // length() of a BLOB reads only its header, not its bytes.
    sql = selectFilesWithoutDescriptions(
        " WHERE NOT EXISTS (SELECT 1 FROM descriptions d WHERE d.file_id = f.id AND length(d.description) > 0)" +
        std::string(area ? " AND f.area = ?1" : "") + order);
  }
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool FilebaseReader::forEachFileWhere(std::optional<std::int64_t> area, const FileFilter& filter,
                                      const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  if (!c_->registerFilterFunctions()) return false;
  std::string where = " WHERE 1";
  // LIKE folds ASCII case as the prefix asks, on texts (a BLOB never
  // matches a LIKE); "%", "_" and the escape itself are escaped in it.
  std::string like;
  for (char c : filter.namePrefix) {
    if (c == '%' || c == '_' || c == '\\') like += '\\';
    like += c;
  }
  if (!like.empty()) where += " AND CAST(f.name AS TEXT) LIKE CAST(?2 AS TEXT) ESCAPE '\\'";
  if (filter.name) where += " AND fsys_keeps_name(f.name)";
  if (area) where += " AND f.area = ?1";
  std::string sql;
  if (!filter.description) {
    sql = selectFiles(where + " ORDER BY f.id");
  } else if (area) {
    // One area's files through their index, each with its description.
    sql = selectFiles(where + " AND fsys_keeps_description(d.description) ORDER BY f.id");
  } else {
    // Every description in turn, the record read only for those kept.
    sql = selectFilesOfDescriptions(where + " AND fsys_keeps_description(d.description) ORDER BY d.file_id");
  }
  Statement s;
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  like += '%';
  if (like.size() > 1) s.bindBlob(2, like);
  struct Using {
    Connection& c;
    Using(Connection& connection, const FileFilter& f) : c(connection) { c.filter = &f; }
    ~Using() { c.filter = nullptr; }
    Using(const Using&) = delete;
    Using& operator=(const Using&) = delete;
  } using_(*c_, filter);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool FilebaseReader::forEachFileNamed(std::string_view name, std::optional<std::int64_t> area,
                                      const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  Statement s;
  std::string sql =
      selectFiles(std::string(" WHERE f.name = ?1") + (area ? " AND f.area = ?2" : "") + " ORDER BY f.id");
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
  return readPathOf(*c_, pathIndex, path);
}

bool FilebaseReader::areaExists(std::int64_t area, bool& exists) {
  exists = false;
  if (c_->empty) return true;
  return readAreaExists(*c_, area, exists);
}

bool FilebaseReader::keepsSums() const { return c_->sums; }

bool FilebaseReader::forEachFileWithSums(std::optional<std::int64_t> area, const FileWithSums& row) {
  if (c_->empty) return true;
  Statement s;
  const std::string rest = std::string(area ? " WHERE f.area = ?1" : "") + " ORDER BY f.path_index, f.id";
  if (!c_->sums) {
    if (!c_->prepare(s, selectFilesWithoutDescriptions(rest).c_str())) return false;
    if (area) s.bindInt(1, *area);
    return c_->run(s, [&] { return row(readFile(s), std::nullopt); });
  }
  if (!c_->prepare(s, selectFilesWithSums(rest).c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s), readSums(s)); });
}

bool FilebaseReader::forEachFileAndSums(std::optional<std::int64_t> area, const FileWithSums& row) {
  if (c_->empty) return true;
  const std::string rest = std::string(area ? " WHERE f.area = ?1" : "") + " ORDER BY f.id";
  Statement s;
  if (!c_->sums) {
    if (!c_->prepare(s, selectFiles(rest).c_str())) return false;
    if (area) s.bindInt(1, *area);
    return c_->run(s, [&] { return row(readFile(s), std::nullopt); });
  }
  if (!c_->prepare(s, selectFilesAndSums(rest).c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s), readSums(s)); });
}

bool FilebaseReader::sumsOf(std::int64_t fileId, std::optional<FileSums>& sums) {
  sums.reset();
  if (c_->empty || !c_->sums) return true;
  Statement s;
  if (!c_->prepare(s, selectFilesWithSums(" WHERE f.id = ?1").c_str())) return false;
  s.bindInt(1, fileId);
  return c_->run(s, [&] {
    sums = readSums(s);
    return false;
  });
}

bool FilebaseReader::forEachSameContent(std::int64_t minSize, std::optional<std::int64_t> area,
                                        const std::function<bool(const FileRecord&, const FileSums&)>& row) {
  if (c_->empty || !c_->sums) return true;
  // The index by content alone, which holds every column the counting
  // needs, each content counted by a window over its order, so that SQLite
  // neither sorts nor holds the board nor reads a row for a content that
  // is there once; the sums and the record of each row kept are then read
  // by its id. (Read along the index, each row's own sums would be another
  // page of the table for each of a million rows.)
  std::string sql =
      "SELECT f.id, f.name, f.area, f.path_index, f.uploader, f.date_word, f.time_word, f.size, "
      "f.downloads, f.downloadable, f.listed, NULL, s.size, s.mtime_ns, s.crc32, s.sha256 FROM "
      "(SELECT file_id FROM (SELECT file_id, count(*) OVER (PARTITION BY sha256, size) AS n";
  if (area) sql += ", max(file_id IN (SELECT id FROM files WHERE area = ?2)) OVER (PARTITION BY sha256, size) AS here";
  sql += " FROM file_sums INDEXED BY file_sums_by_content WHERE size >= ?1 ORDER BY sha256, size, file_id)"
         " WHERE n > 1";
  if (area) sql += " AND here";
  sql += ") d CROSS JOIN file_sums s ON s.file_id = d.file_id CROSS JOIN files f ON f.id = d.file_id";
  Statement s;
  if (!c_->prepare(s, sql.c_str())) return false;
  s.bindInt(1, minSize);
  if (area) s.bindInt(2, *area);
  return c_->run(s, [&] { return row(readFile(s), *readSums(s)); });
}

bool FilebaseReader::forEachSameName(std::int64_t minSize, std::optional<std::int64_t> area,
                                     const FileWithSums& row) {
  if (c_->empty) return true;
  // The names folded as SQLite's lower() folds them (ASCII alone), the
  // areas of each compared over a window: SQLite sorts the records once,
  // in files of its own beyond its cache.
  const std::string sums = c_->sums ? "s.size, s.mtime_ns, s.crc32, s.sha256" : "NULL, NULL, NULL, NULL";
  std::string sql =
      "SELECT f.id, f.name, f.area, f.path_index, f.uploader, f.date_word, f.time_word, f.size, "
      "f.downloads, f.downloadable, f.listed, NULL, " + sums +
      " FROM (SELECT id, lower(CAST(name AS TEXT)) AS folded, area, min(area) OVER byName AS lowest, "
      "max(area) OVER byName AS highest";
  if (area) sql += ", max(area = ?2) OVER byName AS here";
  sql += " FROM files WHERE size >= ?1 WINDOW byName AS (PARTITION BY lower(CAST(name AS TEXT)))) n"
         " CROSS JOIN files f ON f.id = n.id";
  if (c_->sums) sql += " LEFT JOIN file_sums s ON s.file_id = f.id";
  sql += " WHERE n.lowest IS NOT n.highest";
  if (area) sql += " AND n.here";
  sql += " ORDER BY n.folded, n.area, n.id";
  Statement s;
  if (!c_->prepare(s, sql.c_str())) return false;
  s.bindInt(1, minSize);
  if (area) s.bindInt(2, *area);
  return c_->run(s, [&] { return row(readFile(s), c_->sums ? readSums(s) : std::nullopt); });
}

bool FilebaseReader::forEachFileOfContent(std::int64_t size, std::string_view sha256,
                                          const std::function<bool(const FileRecord&, const FileSums&)>& row) {
  if (c_->empty || !c_->sums) return true;
  Statement s;
  if (!c_->prepare(s, selectFilesWithSums(" WHERE f.id IN (SELECT file_id FROM file_sums WHERE sha256 = ?1 AND "
                                          "size = ?2) ORDER BY f.id")
                          .c_str()))
    return false;
  s.bindBlob(1, sha256);
  s.bindInt(2, size);
  return c_->run(s, [&] { return row(readFile(s), *readSums(s)); });
}

bool FilebaseReader::countSummed(std::optional<std::int64_t> area, std::int64_t& files, std::int64_t& summed) {
  files = summed = 0;
  if (c_->empty) return true;
  Statement s;
  std::string sql = std::string("SELECT count(*), ") + (c_->sums ? "count(s.file_id)" : "0") + " FROM files f" +
                    (c_->sums ? " LEFT JOIN file_sums s ON s.file_id = f.id" : "") +
                    (area ? " WHERE f.area = ?1" : "");
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] {
    files = s.columnInt(0);
    summed = s.columnInt(1);
    return false;
  });
}

}  // namespace tarvick::fsys
