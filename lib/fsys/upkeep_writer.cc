#include "fsys/upkeep.h"

#include <unistd.h>

#include "insert_batch.h"
#include "record_rows.h"
#include "schema.h"
#include "sqlite_handle.h"
#include "statements.h"
#include "write_transaction.h"

namespace tarvick::fsys {
namespace {

// A record is duplicated when another record of the same area carries
// exactly the same name bytes: FSYSFINDEXACT finds only the most recent
// one, so the older ones can no longer be reached by name. The records
// are counted by area and name along the index in its order (records of
// no area count together, as `IS` compares them), and their ids, sorted,
// fetch the records front to back: a probe of that index for each record
// fell on another of its pages each time, and at two million records
// those probes took 40% of a dry run and grew faster than the board.
constexpr const char* kDuplicatedCondition =
    " WHERE f.id IN (SELECT id FROM (SELECT id, count(*) OVER (PARTITION BY area, name) AS n FROM files) "
    "WHERE n > 1)";
// The same with the names' letters folded to capitals (fsys_capitals), as
// the board's file system matched and ordered them: the index gives the
// areas in order, and SQLite sorts each area's folded names in its files
// beyond the cache. For names in capitals the order is the byte order.
constexpr const char* kDuplicatedInAnyCaseCondition =
    " WHERE f.id IN (SELECT id FROM (SELECT id, count(*) OVER (PARTITION BY area, fsys_capitals(name)) AS n "
    "FROM files) WHERE n > 1)";

// fsys_capitals(name): the name with its ASCII letters in capitals, other
// bytes as they are (no locale, no UTF-8: a name is bytes of a code page).
void capitalsFunction(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* bytes = static_cast<const char*>(sqlite3_value_blob(argv[0]));
  std::string folded(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  for (char& c : folded)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  sqlite3_result_blob64(context, folded.data(), folded.size(), SQLITE_TRANSIENT);
}

// A merge's new values; a parameter left NULL keeps the stored value.
constexpr const char* kMergeRecordSql =
    "UPDATE files SET size = coalesce(?2, size), date_word = coalesce(?3, date_word), "
    "time_word = coalesce(?4, time_word), downloads = coalesce(?5, downloads), "
    "downloadable = coalesce(?6, downloadable), listed = coalesce(?7, listed) WHERE id = ?1";
// The index entries carry the record's date: they follow it.
constexpr const char* kMergeIndexSql =
    "UPDATE index_entries SET date_word = coalesce(?2, date_word), time_word = coalesce(?3, time_word) "
    "WHERE file_id = ?1";
// The kept record's new spelling, and its index entries'. A statement of
// its own, made only for a merge that renames: a column assigned at all
// moves the record's entry in the index by area and name, a page of its
// own for each of a doubled board's million merges.
constexpr const char* kRenameRecordSql = "UPDATE files SET name = ?2 WHERE id = ?1";
constexpr const char* kRenameIndexSql = "UPDATE index_entries SET name = ?2 WHERE file_id = ?1";

// The writer's page cache, and where its sorts go. An upkeep's one
// transaction may change every record of the board (a prune of a doubled
// board merges half of them): its dirty pages spill into the write-ahead
// log once they fill the cache, and the sorts of its reads spill into
// temporary files, so that the transaction's memory stays this size
// however large it grows. A cache of 8 MiB measured no faster on a
// filebase of two million records, whose changes fall all over it, and
// costs memory one for one (docs/performance.md).
constexpr const char* kCacheSettings =
    "PRAGMA cache_size = -2048; PRAGMA cache_spill = ON; PRAGMA temp_store = FILE";

// The merges noted to be made later; the kept record's description is
// NULL when the merge leaves it as it is.
constexpr const char* kQueueTablesSql =
    "CREATE TEMP TABLE IF NOT EXISTS queued_merges (kept INTEGER NOT NULL, size INTEGER, "
    "date_word INTEGER, time_word INTEGER, downloads INTEGER, downloadable INTEGER, listed INTEGER, "
    "description BLOB, name BLOB);"
    "CREATE TEMP TABLE IF NOT EXISTS queued_merged (id INTEGER NOT NULL, kept INTEGER NOT NULL)";
constexpr const char* kQueueMergeSql =
    "INSERT INTO temp.queued_merges VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?9, ?8)";
constexpr const char* kQueueMergedSql = "INSERT INTO temp.queued_merged VALUES (?1, ?2)";
// SQLite sorts them in files of its own beyond its cache.
constexpr const char* kQueuedMergesSql =
    "SELECT kept, size, date_word, time_word, downloads, downloadable, listed, description, name "
    "FROM temp.queued_merges ORDER BY kept";
constexpr const char* kQueuedMergedSql = "SELECT id, kept FROM temp.queued_merged ORDER BY id";
// A record queued for removal that is not there, the lowest id first.
constexpr const char* kQueuedMissingSql =
    "SELECT q.id, q.kept FROM temp.queued_merged q WHERE NOT EXISTS (SELECT 1 FROM files f WHERE f.id = q.id) "
    "ORDER BY q.id LIMIT 1";
constexpr const char* kQueuedCountsSql =
    "SELECT (SELECT count(*) FROM temp.queued_merged), (SELECT count(*) FROM files)";
// When at least one record in this many goes (a doubled board loses
// half), the removals take the indexes down and build them again once:
// removed one by one, each record's entry in the index by area and name
// falls on another page of an index far larger than the cache, and at two
// million records that made each removal dearer as the board grew. Fewer
// removals go one by one, as a rebuild costs the whole board.
constexpr std::int64_t kBulkRemovalShare = 8;
constexpr const char* kIndexesSql =
    "SELECT name, sql, tbl_name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL ORDER BY rowid";
constexpr const char* kRemoveQueuedSql =
    "DELETE FROM index_entries WHERE file_id IN (SELECT id FROM temp.queued_merged);"
    "DELETE FROM descriptions WHERE file_id IN (SELECT id FROM temp.queued_merged);"
    "DELETE FROM file_sums WHERE file_id IN (SELECT id FROM temp.queued_merged);"
    "DELETE FROM files WHERE id IN (SELECT id FROM temp.queued_merged)";
constexpr const char* kQueueDoneSql = "DELETE FROM temp.queued_merges; DELETE FROM temp.queued_merged";

// The records of one name are one file on disk: the kept record takes the
// sums of its latest read (the latest modification time), its own when
// no merged record's are later, else those of the first merged record of
// that time. Each merged record's in turn (parameter 2) for one merge...
constexpr const char* kCarrySumsSql =
    "INSERT OR REPLACE INTO file_sums (file_id, size, mtime_ns, crc32, sha256) "
    "SELECT ?1, s.size, s.mtime_ns, s.crc32, s.sha256 FROM file_sums s WHERE s.file_id = ?2 "
    "AND NOT EXISTS (SELECT 1 FROM file_sums k WHERE k.file_id = ?1 AND k.mtime_ns >= s.mtime_ns)";
// ... and every queued merge's at once, before the merged records go.
constexpr const char* kCarryQueuedSumsSql =
    "INSERT OR REPLACE INTO file_sums (file_id, size, mtime_ns, crc32, sha256) "
    "SELECT kept, size, mtime_ns, crc32, sha256 FROM ("
    "SELECT q.kept AS kept, s.size AS size, s.mtime_ns AS mtime_ns, s.crc32 AS crc32, s.sha256 AS sha256, "
    "row_number() OVER (PARTITION BY q.kept ORDER BY s.mtime_ns DESC, q.id) AS n "
    "FROM temp.queued_merged q CROSS JOIN file_sums s ON s.file_id = q.id) c "
    "WHERE c.n = 1 AND NOT EXISTS (SELECT 1 FROM file_sums k WHERE k.file_id = c.kept AND k.mtime_ns >= c.mtime_ns)";
constexpr const char* kStoreSumsSql =
    "INSERT OR REPLACE INTO file_sums (file_id, size, mtime_ns, crc32, sha256) "
    "SELECT ?1, ?2, ?3, ?4, ?5 WHERE EXISTS (SELECT 1 FROM files WHERE id = ?1)";

constexpr const char* kNotWritableMessage =
    "this user may not write the filebase (filebase.db and its directory must both be writable)";

// A merge's kept record and its new values, as parameters 1 to 7 of the
// merge's statements.
void bindMerge(Statement& s, std::int64_t kept, const FileRecord& values) {
  s.bindInt(1, kept);
  s.bindOptionalInt(2, values.size);
  s.bindOptionalInt(3, values.dateWord);
  s.bindOptionalInt(4, values.timeWord);
  s.bindOptionalInt(5, values.downloads);
  s.bindOptionalInt(6, values.downloadable);
  s.bindOptionalInt(7, values.listed);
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
  Statement removeIndexEntries, removeDescription, removeSums, removeRecord, mergeRecord, mergeIndex, renameRecord,
      renameIndex;
  Statement carrySums, storeSums;
  Statement queueMerge, queueMerged;
  bool queueing = false;  // the queue's tables are there
  // An add's rows, with the import's own statements, one row at a time:
  // each is in the table before the next read of the transaction.
  InsertBatch addedFiles{kInsertFileHead, kInsertFileColumns};
  InsertBatch addedIndexEntries{kInsertIndexHead, kInsertIndexColumns};
  InsertBatch addedDescriptions{kAddDescriptionHead, kWriteDescriptionColumns};
  bool adding = false;  // the batches are prepared and the last ids read
  std::int64_t lastFileId = 0, lastIndexId = 0;
  bool capitals = false;  // fsys_capitals is known to the connection

  bool registerCapitals() {
    if (capitals) return true;
    constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;
    if (sqlite3_create_function_v2(db.get(), "fsys_capitals", 1, kFlags, nullptr, capitalsFunction, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
      return failed();
    capitals = true;
    return true;
  }

  // Runs a kept statement with `id` as its parameter 1, preparing it first
  // when it is not yet.
  bool runWithId(Statement& statement, const char* sql, std::int64_t id) {
    return runKept(statement, sql, [id](Statement& s) { s.bindInt(1, id); });
  }
  // The same with the parameters that `bind` binds.
  bool runKept(Statement& statement, const char* sql, const std::function<void(Statement&)>& bind) {
    if (!statement && statement.prepare(db.get(), sql, true) != SQLITE_OK) return failed();
    ResetGuard guard(statement);
    bind(statement);
    return execute(statement);
  }

  void finalizeStatements() {
    removeIndexEntries.finalize();
    removeDescription.finalize();
    removeSums.finalize();
    removeRecord.finalize();
    carrySums.finalize();
    storeSums.finalize();
    mergeRecord.finalize();
    mergeIndex.finalize();
    renameRecord.finalize();
    renameIndex.finalize();
    queueMerge.finalize();
    queueMerged.finalize();
    addedFiles.finalize();
    addedIndexEntries.finalize();
    addedDescriptions.finalize();
  }

  // The ids go on from the largest in the filebase, as an import's do.
  bool prepareAdding() {
    if (adding) return true;
    for (InsertBatch* batch : {&addedFiles, &addedIndexEntries, &addedDescriptions})
      if (batch->prepare(db.get()) != SQLITE_OK) return failed();
    if (lastId(db.get(), kLastFileIdSql, lastFileId) != SQLITE_OK ||
        lastId(db.get(), kLastIndexIdSql, lastIndexId) != SQLITE_OK)
      return failed();
    adding = true;
    return true;
  }

  bool insert(InsertBatch& batch) {
    batch.endRow();
    return batch.flush() == SQLITE_OK || failed();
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
    if (db && sqlite3_get_autocommit(db.get()))
      error += " (the upkeep's transaction was rolled back)";
    // Kept whether SQLite rolled back or not: a step that failed has left
    // out part of the change, and a commit would store the rest as whole.
    open = false;
    return false;
  }

  bool prepare(Statement& statement, const char* sql) {
    if (statement.prepare(db.get(), sql) != SQLITE_OK) return failed();
    return true;
  }

  bool run(Statement& statement, const std::function<bool()>& row) {
    return stepRows(statement, row) == SQLITE_DONE || failed();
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

namespace {

UpkeepWriter::Status refuseDamaged(const Database& db, const std::string& path, std::string& message) {
  SchemaCheck check = checkSchemaObjects(db);
  if (check.ok) return UpkeepWriter::Status::kOk;
  if (!check.damage.empty()) {
    message = path + (check.foreignObject ? ": " : ": the filebase is damaged: ") + check.damage;
    return UpkeepWriter::Status::kRefused;
  }
  message = path + ": " + check.error;
  return UpkeepWriter::Status::kStorage;
}

}  // namespace

bool UpkeepWriter::mayWrite(const std::string& directory, std::string& message) {
  const std::string path = filebasePath(directory);
  const std::string folder = path.substr(0, path.size() - std::string(kFilebaseFileName).size());
  if (::access(path.c_str(), F_OK) != 0) return true;
  if (::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0) return true;
  message = path + ": " + kNotWritableMessage;
  return false;
}

UpkeepWriter::Status UpkeepWriter::open(const std::string& directory,
                                        std::unique_ptr<UpkeepWriter>& out,
                                        std::string& message) {
  out.reset();
  std::unique_ptr<UpkeepWriter> writer(new UpkeepWriter(std::make_unique<Connection>()));
  Connection& c = *writer->c_;
  c.path = filebasePath(directory);
  switch (lookForFilebase(directory, c.path, message)) {
    case FilebaseFile::kMissing: return Status::kMissing;
    case FilebaseFile::kNotAFile: return Status::kStorage;
    case FilebaseFile::kThere: break;
  }
  Database& db = c.db;
  // Never SQLITE_OPEN_CREATE: an upkeep changes a filebase, it makes none.
  if (db.open(c.path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, message) != SQLITE_OK) {
    message = c.path + ": " + message;
    return Status::kStorage;
  }
  sqlite3_busy_timeout(db.get(), kWriterBusyTimeoutMs);
  // SQLite opens a file this user may not write read-only without a word:
  // the upkeep would then fail only at its first change, and leave behind
  // -wal and -shm files of this user that bar the board's own programs.
  if (sqlite3_db_readonly(db.get(), "main") == 1) {
    message = c.path + ": " + kNotWritableMessage;
    return Status::kStorage;
  }

  // Look first, write nothing: a file that is not a filebase of this
  // version must not even get its journal mode switched.
  SchemaInfo info = inspectSchema(db);
  if (info.state == SchemaState::kUnreadable && isBusy(sqlite3_errcode(db.get()))) {
    message = c.path + ": " + kAnotherWriterMessage;
    return Status::kBusy;
  }
  // A directory this user may not write has no room for the write-ahead
  // log and its index, which SQLite needs before it reads a word.
  if (info.state == SchemaState::kUnreadable && (sqlite3_errcode(db.get()) & 0xFF) == SQLITE_READONLY) {
    message = c.path + ": " + kNotWritableMessage;
    return Status::kStorage;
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
  // A filebase whose tables or indexes are not all there is refused as
  // the import refuses it, before anything is written.
  if (Status damaged = refuseDamaged(db, c.path, message); damaged != Status::kOk) return damaged;
  // The import's settings and its write lock (write_transaction.h).
  bool busy = false;
  if (!useWriteAheadLog(db, c.path, message, busy)) {
    if (busy) message = c.path + ": " + kAnotherWriterMessage;
    else if (message.rfind(c.path, 0) != 0) message = c.path + ": " + message;
    return busy ? Status::kBusy : Status::kStorage;
  }
  if (std::string error; db.exec(kCacheSettings, error) != SQLITE_OK) {
    message = c.path + ": " + error;
    return Status::kStorage;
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
  if (Status damaged = refuseDamaged(db, c.path, message); damaged != Status::kOk) return damaged;
  // A filebase as an import made it gets the table of sums now, in this
  // transaction: stored with the first change, gone with a rollback.
  if (info.userVersion < kSchemaVersion) {
    if (std::string error; addSumsTable(db, error) != SQLITE_OK) {
      message = c.path + ": " + error;
      return isBusy(sqlite3_errcode(db.get())) ? Status::kBusy : Status::kStorage;
    }
  }
  out = std::move(writer);
  return Status::kOk;
}

bool UpkeepWriter::forEachFile(std::optional<std::int64_t> area,
                               const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  std::string sql = selectFiles(std::string(area ? " WHERE f.area = ?1" : "") + " ORDER BY f.id");
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool UpkeepWriter::fileById(std::int64_t id, std::optional<FileRecord>& record) {
  record.reset();
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  if (!c_->prepare(s, selectFiles(" WHERE f.id = ?1").c_str())) return false;
  s.bindInt(1, id);
  return c_->run(s, [&] {
    record = readFile(s);
    return false;
  });
}

bool UpkeepWriter::forEachFileByPath(std::optional<std::int64_t> area,
                                     const std::function<bool(const FileRecord&)>& row) {
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  std::string sql = selectFilesWithoutDescriptions(std::string(area ? " WHERE f.area = ?1" : "") +
                                                   " ORDER BY f.path_index, f.id");
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool UpkeepWriter::forEachDuplicatedFile(std::optional<std::int64_t> area,
                                         const std::function<bool(const FileRecord&)>& row, NameMatch match) {
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  const bool anyCase = match == NameMatch::kAnyCase;
  if (anyCase && !c_->registerCapitals()) return false;
  std::string sql = selectFiles(std::string(anyCase ? kDuplicatedInAnyCaseCondition : kDuplicatedCondition) +
                                (area ? " AND f.area = ?1" : "") +
                                (anyCase ? " ORDER BY +f.area, fsys_capitals(f.name), f.id"
                                         : " ORDER BY +f.area, +f.name, f.id"));
  if (!c_->prepare(s, sql.c_str())) return false;
  if (area) s.bindInt(1, *area);
  return c_->run(s, [&] { return row(readFile(s)); });
}

bool UpkeepWriter::areaExists(std::int64_t area, bool& exists) {
  exists = false;
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  return readAreaExists(*c_, area, exists);
}

bool UpkeepWriter::pathOf(std::int64_t pathIndex, std::optional<std::string>& path) {
  path.reset();
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  return readPathOf(*c_, pathIndex, path);
}

bool UpkeepWriter::removeFile(std::int64_t id) {
  if (c_->empty) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  if (!c_->usable()) return false;
  if (!c_->runWithId(c_->removeIndexEntries, "DELETE FROM index_entries WHERE file_id = ?1", id) ||
      !c_->runWithId(c_->removeDescription, "DELETE FROM descriptions WHERE file_id = ?1", id) ||
      !c_->runWithId(c_->removeSums, "DELETE FROM file_sums WHERE file_id = ?1", id) ||
      !c_->runWithId(c_->removeRecord, "DELETE FROM files WHERE id = ?1", id))
    return false;
  if (sqlite3_changes(c_->db.get()) != 1) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  return true;
}

bool UpkeepWriter::moveFile(std::int64_t id, std::int64_t area, std::int64_t pathIndex) {
  if (c_->empty) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  if (!c_->usable()) return false;
  Statement s;
  if (!c_->prepare(s, "UPDATE files SET area = ?2, path_index = ?3 WHERE id = ?1")) return false;
  s.bindInt(1, id);
  s.bindInt(2, area);
  s.bindInt(3, pathIndex);
  if (!c_->execute(s)) return false;
  if (sqlite3_changes(c_->db.get()) != 1) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  if (!c_->prepare(s, "UPDATE index_entries SET area = ?2 WHERE file_id = ?1")) return false;
  s.bindInt(1, id);
  s.bindInt(2, area);
  return c_->execute(s);
}

bool UpkeepWriter::setDownloads(std::int64_t id, std::int64_t downloads) {
  if (c_->empty) {
    c_->error = "no record " + std::to_string(id) + " in the filebase";
    return false;
  }
  if (!c_->usable()) return false;
  Statement s;
  if (!c_->prepare(s, "UPDATE files SET downloads = ?2 WHERE id = ?1")) return false;
  s.bindInt(1, id);
  s.bindInt(2, downloads);
  if (!c_->execute(s)) return false;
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
  // The import's own statement for a description (statements.h), for one row.
  if (!c_->prepare(s, insertSql(kWriteDescriptionHead, kWriteDescriptionColumns, 1, kWriteDescriptionTail).c_str()))
    return false;
  s.bindInt(1, id);
  s.bindBlob(2, description);
  return c_->execute(s);
}

bool UpkeepWriter::mergeFiles(std::int64_t kept, const FileRecord& values, const std::vector<std::int64_t>& merged) {
  if (!mergeInto(kept, values)) return false;
  for (std::int64_t id : merged)
    if (!c_->runKept(c_->carrySums, kCarrySumsSql, [&](Statement& s) {
          s.bindInt(1, kept);
          s.bindInt(2, id);
        }))
      return false;
  for (std::int64_t id : merged)
    if (!removeFile(id)) return false;
  return true;
}

bool UpkeepWriter::sumsOf(std::int64_t id, std::optional<FileSums>& sums) {
  sums.reset();
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  Statement s;
  if (!c_->prepare(s, selectFilesWithSums(" WHERE f.id = ?1").c_str())) return false;
  s.bindInt(1, id);
  return c_->run(s, [&] {
    sums = readSums(s);
    return false;
  });
}

bool UpkeepWriter::storeSums(std::int64_t id, const FileSums& sums, bool& stored) {
  stored = false;
  if (c_->empty) return true;
  if (!c_->usable()) return false;
  if (!c_->runKept(c_->storeSums, kStoreSumsSql, [&](Statement& s) {
        s.bindInt(1, id);
        s.bindInt(2, sums.size);
        s.bindInt(3, sums.mtimeNs);
        s.bindInt(4, static_cast<std::int64_t>(sums.crc32));
        s.bindBlob(5, sums.sha256);
      }))
    return false;
  stored = sqlite3_changes(c_->db.get()) == 1;
  return true;
}

bool UpkeepWriter::mergeInto(std::int64_t kept, const FileRecord& values) {
  if (c_->empty) {
    c_->error = "no record " + std::to_string(kept) + " in the filebase";
    return false;
  }
  if (!c_->usable()) return false;
  if (!c_->runKept(c_->mergeRecord, kMergeRecordSql, [&](Statement& s) { bindMerge(s, kept, values); }))
    return false;
  if (sqlite3_changes(c_->db.get()) != 1) {
    c_->error = "no record " + std::to_string(kept) + " in the filebase";
    return false;
  }
  if (!c_->runKept(c_->mergeIndex, kMergeIndexSql, [&](Statement& s) {
        s.bindInt(1, kept);
        s.bindOptionalInt(2, values.dateWord);
        s.bindOptionalInt(3, values.timeWord);
      }))
    return false;
  if (values.name) {
    auto rename = [&](Statement& s) {
      s.bindInt(1, kept);
      s.bindBlob(2, *values.name);
    };
    if (!c_->runKept(c_->renameRecord, kRenameRecordSql, rename) ||
        !c_->runKept(c_->renameIndex, kRenameIndexSql, rename))
      return false;
  }
  return !values.description || setDescription(kept, *values.description);
}

bool UpkeepWriter::beginQueue() {
  if (c_->empty || c_->queueing) return true;
  if (!c_->usable()) return false;
  if (std::string error; c_->db.exec(kQueueTablesSql, error) != SQLITE_OK) return c_->failed();
  c_->queueing = true;
  return true;
}

bool UpkeepWriter::queueMerge(std::int64_t kept, const FileRecord& values, const std::vector<std::int64_t>& merged) {
  if (c_->empty) {
    c_->error = "no record " + std::to_string(kept) + " in the filebase";
    return false;
  }
  if (!c_->usable()) return false;
  if (!c_->queueing) {
    c_->error = "no queue of merges was begun";
    return false;
  }
  if (!c_->runKept(c_->queueMerge, kQueueMergeSql, [&](Statement& s) {
        bindMerge(s, kept, values);
        s.bindOptionalBlob(8, values.name);
        s.bindOptionalBlob(9, values.description);
      }))
    return false;
  for (std::int64_t id : merged)
    if (!c_->runKept(c_->queueMerged, kQueueMergedSql, [&](Statement& s) {
          s.bindInt(1, id);
          s.bindInt(2, kept);
        }))
      return false;
  return true;
}

bool UpkeepWriter::applyQueuedMerges(std::int64_t& failedKept) {
  failedKept = 0;
  if (!c_->queueing) return true;
  if (!c_->usable()) return false;
  Statement s;
  if (!c_->prepare(s, kQueuedMissingSql)) return false;
  if (!c_->run(s, [&] {
        c_->error = "no record " + std::to_string(s.columnInt(0)) + " in the filebase";
        failedKept = s.columnInt(1);
        return false;
      }) ||
      failedKept != 0)
    return false;
  if (std::string error; c_->db.exec(kCarryQueuedSumsSql, error) != SQLITE_OK) return c_->failed();
  std::int64_t removals = 0, records = 0;
  if (!c_->prepare(s, kQueuedCountsSql) || !c_->run(s, [&] {
        removals = s.columnInt(0);
        records = s.columnInt(1);
        return false;
      }))
    return false;
  s.finalize();
  const bool bulk = removals * kBulkRemovalShare >= records;
  // Every index of the filebase, in the order the schema lists them, so
  // that they come back in that order with the same statements. Those of
  // the records go before the merges too: a merge finds its kept record
  // by id, and a new spelling of its name would otherwise move its entry
  // in the index by area and name, another page each time.
  std::vector<Index> indexes;
  if (bulk && (!readIndexes(indexes) || !dropIndexes(indexes, true))) return false;
  if (!c_->prepare(s, kQueuedMergesSql)) return false;
  bool merged = true;
  if (!c_->run(s, [&] {
        FileRecord values;
        values.size = s.columnOptionalInt(1);
        values.dateWord = s.columnOptionalInt(2);
        values.timeWord = s.columnOptionalInt(3);
        values.downloads = s.columnOptionalInt(4);
        values.downloadable = s.columnOptionalInt(5);
        values.listed = s.columnOptionalInt(6);
        values.description = s.columnOptionalBytes(7);
        values.name = s.columnOptionalBytes(8);
        merged = mergeInto(s.columnInt(0), values);
        if (!merged) failedKept = s.columnInt(0);
        return merged;
      }) ||
      !merged)
    return false;
  s.finalize();
  if (bulk) {
    if (!removeQueuedInBulk(indexes)) return false;
  } else {
    if (!c_->prepare(s, kQueuedMergedSql)) return false;
    if (!c_->run(s, [&] {
          merged = removeFile(s.columnInt(0));
          if (!merged) failedKept = s.columnInt(1);
          return merged;
        }) ||
        !merged)
      return false;
    s.finalize();
  }
  std::string error;
  return c_->db.exec(kQueueDoneSql, error) == SQLITE_OK || c_->failed();
}

bool UpkeepWriter::readIndexes(std::vector<Index>& indexes) {
  Statement s;
  return c_->prepare(s, kIndexesSql) && c_->run(s, [&] {
    indexes.push_back({s.columnBytes(0), s.columnBytes(1), s.columnBytes(2) == "files", false});
    return true;
  });
}

bool UpkeepWriter::dropIndexes(std::vector<Index>& indexes, bool ofRecordsOnly) {
  std::string error;
  for (Index& index : indexes) {
    if (index.dropped || (ofRecordsOnly && !index.ofRecords)) continue;
    std::string drop = "DROP INDEX \"";
    for (char c : index.name) drop += c == '"' ? std::string("\"\"") : std::string(1, c);
    if (c_->db.exec((drop + "\"").c_str(), error) != SQLITE_OK) return c_->failed();
    index.dropped = true;
  }
  return true;
}

bool UpkeepWriter::removeQueuedInBulk(std::vector<Index>& indexes) {
  if (!dropIndexes(indexes, false)) return false;
  std::string error;
  if (c_->db.exec(kRemoveQueuedSql, error) != SQLITE_OK) return c_->failed();
  for (const Index& index : indexes)
    if (c_->db.exec(index.sql.c_str(), error) != SQLITE_OK) return c_->failed();
  return true;
}

bool UpkeepWriter::addFile(const FileRecord& record, std::int64_t& id) {
  if (c_->empty) {
    c_->error = "the filebase holds no tables yet (no import has been stored in it)";
    return false;
  }
  if (!c_->usable()) return false;
  if (!record.name || !record.area) {
    c_->error = "a new record needs a file name and an area";
    return false;
  }
  if (!c_->prepareAdding()) return false;
  std::int64_t fileId = c_->lastFileId, indexId = c_->lastIndexId;
  if (!nextId(fileId) || !nextId(indexId)) {
    c_->error = "no record id is left in " + c_->path;
    return false;
  }
  addRecordRow(c_->addedFiles, fileId, record);
  if (!c_->insert(c_->addedFiles)) return false;
  addIndexRow(c_->addedIndexEntries, indexId, record.name, record.area, record.dateWord, record.timeWord, fileId);
  if (!c_->insert(c_->addedIndexEntries)) return false;
  if (record.description) {
    c_->addedDescriptions.addInt(fileId);
    c_->addedDescriptions.addBlob(*record.description);
    if (!c_->insert(c_->addedDescriptions)) return false;
  }
  c_->lastFileId = fileId;
  c_->lastIndexId = indexId;
  id = fileId;
  return true;
}

bool UpkeepWriter::writeFilePath(std::int64_t pathIndex, std::string_view path) {
  if (c_->empty) {
    c_->error = "the filebase holds no tables yet (no import has been stored in it)";
    return false;
  }
  if (!c_->usable()) return false;
  Statement s;
  if (!c_->prepare(s, kWritePathSql)) return false;
  s.bindInt(1, pathIndex);
  s.bindBlob(2, path);
  return c_->execute(s);
}

UpkeepWriter::Status UpkeepWriter::commit(std::string& message) {
  message.clear();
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
  // Stored. Folding the log into filebase.db may still fail (a full disk):
  // then the log holds the change until the next writer folds it in, and
  // the caller is told so in `message` (filebase.cc says more).
  message.clear();
  rc = sqlite3_wal_checkpoint_v2(c_->db.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_BUSY)
    message = "the change is stored, but " + c_->path + "-wal must stay with " + c_->path +
              " until the next run folds it in (" + c_->db.errorMessage() + ")";
  c_->db.close();
  return Status::kOk;
}

}  // namespace tarvick::fsys
