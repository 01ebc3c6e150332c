#include <filesystem>
#include <system_error>

#include "fsys/upkeep.h"
#include "schema.h"
#include "sqlite_handle.h"
#include "statements.h"
#include "write_transaction.h"

namespace tarvick::fsys {
namespace {

constexpr const char* kFileSql =
    "SELECT f.id, f.name, f.area, f.path_index, f.uploader, f.date_word, f.time_word, f.size, "
    "f.downloads, f.downloadable, f.listed, d.description "
    "FROM files f LEFT JOIN descriptions d ON d.file_id = f.id";

// A record is superseded when a later record (higher id) of the same area
// carries exactly the same name bytes: FSYSFINDEXACT finds only the most
// recent one, so the older ones can no longer be reached by name.
constexpr const char* kSupersededCondition =
    " WHERE EXISTS (SELECT 1 FROM files g WHERE g.area IS f.area AND g.name = f.name "
    "AND g.id > f.id)";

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

bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

}  // namespace

struct UpkeepWriter::Connection {
  Database db;
  std::string path;
  bool empty = false;  // a database without tables: nothing to change, nothing written
  bool open = true;    // the transaction is still ours to change and commit
  std::string error;
  // Prepared once and kept: a prune removes records by the thousand.
  // Declared after `db`, so that they are finalized before it closes.
  Statement removeIndexEntries, removeDescription, removeRecord;

  // Runs a kept statement with `id` as its parameter 1, preparing it first
  // when it is not yet.
  bool runWithId(Statement& statement, const char* sql, std::int64_t id) {
    if (!statement && statement.prepare(db.get(), sql, true) != SQLITE_OK) return failed();
    ResetGuard guard(statement);
    statement.bindInt(1, id);
    return execute(statement);
  }

  void finalizeStatements() {
    removeIndexEntries.finalize();
    removeDescription.finalize();
    removeRecord.finalize();
  }

  bool usable() {
    if (open) return true;
    if (error.empty()) error = "the upkeep's transaction is closed";
    return false;
  }

  // A failed step: keeps SQLite's words and notices when SQLite rolled the
  // whole transaction back (disk full, I/O error), after which nothing
  // more may be done in it, least of all a commit of the rest.
  bool failed() {
    error = db.errorMessage();
    if (db && sqlite3_get_autocommit(db.get())) {
      open = false;
      error += " (the upkeep's transaction was rolled back)";
    }
    return false;
  }

  bool prepare(Statement& statement, const char* sql) {
    if (statement.prepare(db.get(), sql) != SQLITE_OK) return failed();
    return true;
  }

  bool run(Statement& statement, const std::function<bool()>& row) {
    for (;;) {
      int rc = statement.step();
      if (rc == SQLITE_DONE) return true;
      if (rc != SQLITE_ROW) return failed();
      if (!row()) return true;
    }
  }

  bool execute(Statement& statement) {
    return statement.step() == SQLITE_DONE || failed();
  }
};

UpkeepWriter::UpkeepWriter(std::unique_ptr<Connection> connection) : c_(std::move(connection)) {}

UpkeepWriter::~UpkeepWriter() {
  std::string ignored;
  if (c_) c_->finalizeStatements();
  if (c_ && c_->db && !sqlite3_get_autocommit(c_->db.get())) c_->db.exec("ROLLBACK", ignored);
}

const std::string& UpkeepWriter::error() const { return c_->error; }

UpkeepWriter::Status UpkeepWriter::open(const std::string& directory,
                                        std::unique_ptr<UpkeepWriter>& out,
                                        std::string& message) {
  out.reset();
  std::unique_ptr<UpkeepWriter> writer(new UpkeepWriter(std::make_unique<Connection>()));
  Connection& c = *writer->c_;
  c.path = filebasePath(directory);
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(c.path, ignored)) {
    message = "no filebase in " + (directory.empty() ? std::string(".") : directory) + " (" +
              c.path + " not found)";
    return Status::kMissing;
  }
  Database& db = c.db;
  // Never SQLITE_OPEN_CREATE: an upkeep changes a filebase, it makes none.
  if (db.open(c.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, message) != SQLITE_OK) {
    message = c.path + ": " + message;
    return Status::kStorage;
  }
  sqlite3_busy_timeout(db.get(), kWriterBusyTimeoutMs);

  // Look first, write nothing: a file that is not a filebase of this
  // version must not even get its journal mode switched.
  SchemaInfo info = inspectSchema(db);
  if (info.state == SchemaState::kUnreadable && isBusy(sqlite3_errcode(db.get()))) {
    message = c.path + ": " + kAnotherWriterMessage;
    return Status::kBusy;
  }
  if (info.state == SchemaState::kEmpty) {
    // A filebase whose first import never committed: it holds nothing to
    // change, and it is left exactly as it is.
    c.empty = true;
    out = std::move(writer);
    return Status::kOk;
  }
  if (info.state != SchemaState::kCurrent) {
    message = c.path + ": " + describeRefusal(info);
    return info.state == SchemaState::kUnreadable ? Status::kStorage : Status::kRefused;
  }
  // The import's settings and its write lock (write_transaction.h).
  bool busy = false;
  if (!useWriteAheadLog(db, c.path, message, busy)) {
    if (busy) message = c.path + ": " + kAnotherWriterMessage;
    else if (message.rfind(c.path, 0) != 0) message = c.path + ": " + message;
    return busy ? Status::kBusy : Status::kStorage;
  }
  switch (beginWriting(db, c.path, message)) {
    case BeginResult::kOk:
      break;
    case BeginResult::kBusy:
      return Status::kBusy;
    case BeginResult::kFailed:
      return Status::kStorage;
  }
  // Again inside the transaction: the file may have changed hands between
  // the first look and the lock.
  info = inspectSchema(db);
  if (info.state != SchemaState::kCurrent) {
    message = c.path + ": " + (info.state == SchemaState::kEmpty
                                   ? std::string("the filebase was emptied while opening it")
                                   : describeRefusal(info));
    return info.state == SchemaState::kUnreadable ? Status::kStorage : Status::kRefused;
  }
  out = std::move(writer);
  return Status::kOk;
}

bool UpkeepWriter::forEachFile(std::optional<std::int64_t> area,
                               const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  std::string sql = std::string(kFileSql) + (area ? " WHERE f.area = ?1" : "") + " ORDER BY f.id";
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool UpkeepWriter::forEachSupersededFile(std::optional<std::int64_t> area,
                                         const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  std::string sql = std::string(kFileSql) + kSupersededCondition +
                    (area ? " AND f.area = ?1" : "") + " ORDER BY f.area, f.name, f.id";
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool UpkeepWriter::pathOf(std::int64_t pathIndex, std::optional<std::string>& path) {
  path.reset();
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  if (!c_->prepare(s, "SELECT path FROM paths WHERE path_index = ?1")) return false;
  s.bindInt(1, pathIndex);
  return c_->run(s, [&] {
    path = s.columnBytes(0);
    return false;
  });
}

bool UpkeepWriter::removeFile(std::int64_t id) {
  if (c_->empty) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  if (!c_->usable()) return false;
  if (!c_->runWithId(c_->removeIndexEntries, "DELETE FROM index_entries WHERE file_id = ?1", id) ||
      !c_->runWithId(c_->removeDescription, "DELETE FROM descriptions WHERE file_id = ?1", id) ||
      !c_->runWithId(c_->removeRecord, "DELETE FROM files WHERE id = ?1", id))
    return false;
  if (sqlite3_changes(c_->db.get()) != 1) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  return true;
}

bool UpkeepWriter::setDescription(std::int64_t id, std::string_view description) {
  if (c_->empty) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  if (!c_->usable()) return false;
  Statement s;
  bool exists = false;
  if (!c_->prepare(s, "SELECT 1 FROM files WHERE id = ?1")) return false;
  s.bindInt(1, id);
  if (!c_->run(s, [&] {
        exists = true;
        return false;
      }))
    return false;
  if (!exists) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  // The import's own statement for a description (statements.h).
  if (!c_->prepare(s, kWriteDescriptionSql)) return false;
  s.bindInt(1, id);
  s.bindBlob(2, description);
  return c_->execute(s);
}

UpkeepWriter::Status UpkeepWriter::commit(std::string& message) {
  if (c_->empty && c_->open) {
    c_->open = false;
    return Status::kOk;
  }
  if (!c_->usable()) {
    message = c_->path + ": " + c_->error + "; nothing was changed";
    return Status::kStorage;
  }
  c_->open = false;
  c_->finalizeStatements();
  std::string error;
  int rc = c_->db.exec("COMMIT", error);
  if (rc != SQLITE_OK) {
    std::string ignored;
    if (!sqlite3_get_autocommit(c_->db.get())) c_->db.exec("ROLLBACK", ignored);
    c_->error = error;
    message = c_->path + ": " + (isBusy(rc) ? std::string(kAnotherWriterMessage) : error) +
              "; nothing was changed";
    return isBusy(rc) ? Status::kBusy : Status::kStorage;
  }
  c_->db.close();
  return Status::kOk;
}

}  // namespace tarvick::fsys
