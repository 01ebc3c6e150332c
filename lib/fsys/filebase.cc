#include "filebase.h"

#include <limits>

#include "schema.h"

namespace tarvick::fsys {
namespace {

// How long a writer waits for another writer (or a checkpoint) to finish
// before FSYSOPEN gives up with kBusy.
constexpr int kBusyTimeoutMs = 5000;
// Page cache of the writer. Pages beyond it spill to the WAL, so memory
// stays bounded however large the import grows; building the name index
// sorts in as much memory again before it sorts in temporary files. With
// 16 MiB an import of a million files peaks near 40 MiB; a larger cache
// measured no faster (the 1,000,000-file runs of docs/filebase.md).
constexpr const char* kCacheSize = "PRAGMA cache_size = -16384";  // KiB: 16 MiB
// The page size of a new filebase (see Filebase::open).
constexpr const char* kNewPageSize = "PRAGMA page_size = 8192";
// Temporary files (the sort of the name index) on disk, not in memory:
// in memory they would grow with the filebase.
constexpr const char* kTempStore = "PRAGMA temp_store = FILE";
// After the commit's checkpoint the WAL is cut back to this size instead of
// staying as large as the whole import while readers keep it open.
constexpr const char* kJournalSizeLimit = "PRAGMA journal_size_limit = 67108864";
// Descriptions written between two writes of the dirty pages to the WAL.
// SQLite lets dirty pages fill up to 90% of the cache before it spills
// them, and until then it makes room by dropping clean pages: in the
// description pass those are the name index's, which every FSYSFINDEXACT
// reads. The appended description pages are never read again; written out
// as they fill, they are dropped first and the index stays cached. A
// million-file import read 452,000 pages back without this, 234,000 with
// it (1,000 was best of 64 to 50,000), for no more writes.
constexpr int kDescriptionsPerFlush = 1000;
// When FSYSFINDEXACT answers from memory: after this many searches in a
// row in one area, and once those searches number at least a sixteenth of
// the area's records. Loading an area costs about a quarter of an index
// search per record (callgrind), so however the searches hop between
// areas, loading costs at most about four index searches per search made,
// never more as the filebase grows; a caller that looks up a whole area,
// as the description pass does, has all but the first sixteenth answered
// from memory.
constexpr std::int64_t kSearchesBeforeLoading = 32;
constexpr std::int64_t kRecordsPerSearchToLoad = 16;

// Statements cached for the life of a handle. Every value is a bound
// parameter: a file name is data, never SQL.
constexpr const char* kInsertFileSql =
    "INSERT INTO files (name, area, path_index, uploader, date_word, time_word, size, "
    "downloads, downloadable, listed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
// After FSYSFINDEXACT the record holds only the fields set since: a field
// left unset (NULL here) keeps its stored value. The setters never store a
// NULL, so COALESCE tells the two apart.
constexpr const char* kUpdateFileSql =
    "UPDATE files SET name = coalesce(?1, name), area = coalesce(?2, area), "
    "path_index = coalesce(?3, path_index), uploader = coalesce(?4, uploader), "
    "date_word = coalesce(?5, date_word), time_word = coalesce(?6, time_word), "
    "size = coalesce(?7, size), downloads = coalesce(?8, downloads), "
    "downloadable = coalesce(?9, downloadable), listed = coalesce(?10, listed) WHERE id = ?11";
constexpr const char* kWriteDescriptionSql =
    "INSERT INTO descriptions (file_id, description) VALUES (?1, ?2) "
    "ON CONFLICT (file_id) DO UPDATE SET description = excluded.description";
// The highest id is the most recently stored record. files_by_area_name
// carries the id, so this is one search in the index alone.
constexpr const char* kFindFileSql =
    "SELECT id FROM files WHERE name = ?1 AND area = ?2 ORDER BY id DESC LIMIT 1";
// The name index holds (area, name, id): counting and reading one area
// is a range of the index, never the table.
constexpr const char* kCountAreaSql =
    "SELECT count(*) FROM files INDEXED BY files_by_area_name WHERE area = ?1";
constexpr const char* kScanAreaSql =
    "SELECT name, id FROM files INDEXED BY files_by_area_name WHERE area = ?1";
constexpr const char* kInsertIndexSql =
    "INSERT INTO index_entries (name, area, date_word, time_word, file_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kWritePathSql =
    "INSERT INTO paths (path_index, path) VALUES (?1, ?2) "
    "ON CONFLICT (path_index) DO UPDATE SET path = excluded.path";

void bindRecord(Statement& statement, const FileRecord& record) {
  statement.bindOptionalBlob(1, record.name);
  statement.bindOptionalInt(2, record.area);
  statement.bindOptionalInt(3, record.pathIndex);
  statement.bindOptionalBlob(4, record.uploader);
  statement.bindOptionalInt(5, record.dateWord);
  statement.bindOptionalInt(6, record.timeWord);
  statement.bindOptionalInt(7, record.size);
  statement.bindOptionalInt(8, record.downloads);
  statement.bindOptionalInt(9, record.downloadable);
  statement.bindOptionalInt(10, record.listed);
}

// Whether a found record has a change beyond its description.
bool changesRecord(const FileRecord& r) {
  return r.name || r.area || r.pathIndex || r.uploader || r.dateWord || r.timeWord || r.size ||
         r.downloads || r.downloadable || r.listed;
}

template <typename T>
void assign(std::optional<std::string>& field, T value) {
  if (field)
    field->assign(value);
  else
    field.emplace(value);
}

}  // namespace

Result Filebase::open(const std::string& directory, std::int32_t mode,
                      std::unique_ptr<Filebase>& out, std::string& error) {
  out.reset();
  if (mode != kImportMode) {
    error = "unknown open mode " + std::to_string(mode);
    return Result::kBadArgument;
  }
  std::unique_ptr<Filebase> filebase(new Filebase());
  Database& db = filebase->db_;
  const std::string path = filebasePath(directory);
  // NOMUTEX: a handle is used by one thread at a time, and the per-call
  // mutex would cost a measurable share of an import's time.
  int rc = db.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                   error);
  if (rc != SQLITE_OK) {
    error = path + ": " + error;
    return Result::kStorage;
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  // First look without changing anything: a file that is not a filebase of
  // this version must not even get its journal mode switched.
  SchemaInfo info = inspectSchema(db);
  if (info.state != SchemaState::kEmpty && info.state != SchemaState::kCurrent) {
    error = path + ": " + describeRefusal(info);
    return info.state == SchemaState::kUnreadable ? Result::kStorage : Result::kRefused;
  }
  // A new filebase gets pages of 8 KiB: a first import of a million files
  // writes half as many pages (and log frames) as with SQLite's 4 KiB, and
  // its index pages hold twice the entries. Only a file without pages takes
  // it; an existing filebase keeps the page size it was made with.
  if (info.state == SchemaState::kEmpty && db.exec(kNewPageSize, error) != SQLITE_OK) return Result::kStorage;
  // WAL: readers (the fsys tool, the board) keep reading the last committed
  // filebase while the import holds its write transaction. FULL: the commit
  // is on disk (the WAL synced) when FSYSCLOSE returns; NORMAL would only
  // keep the file consistent, not the commit.
  if (db.exec("PRAGMA journal_mode = WAL", error) != SQLITE_OK) return Result::kStorage;
  {
    Statement modeCheck;
    if (modeCheck.prepare(db.get(), "PRAGMA journal_mode") != SQLITE_OK ||
        modeCheck.step() != SQLITE_ROW || modeCheck.columnBytes(0) != "wal") {
      error = path + ": the filebase cannot use a write-ahead log";
      return Result::kStorage;
    }
  }
  for (const char* pragma :
       {"PRAGMA synchronous = FULL", kCacheSize, kTempStore, kJournalSizeLimit})
    if (db.exec(pragma, error) != SQLITE_OK) return Result::kStorage;

  // IMMEDIATE takes the write lock now: a second writer is found here,
  // after the busy timeout, not in the middle of the import.
  rc = db.exec("BEGIN IMMEDIATE", error);
  if (rc != SQLITE_OK) {
    if ((rc & 0xFF) == SQLITE_BUSY) {
      error = path + ": another program is writing to the filebase; try again when it has finished";
      return Result::kBusy;
    }
    error = path + ": " + error;
    return Result::kStorage;
  }
  // Look again inside the transaction: another program may have created
  // the file between the first look and the lock.
  info = inspectSchema(db);
  if (info.state == SchemaState::kEmpty) {
    if (createSchema(db, error) != SQLITE_OK) return Result::kStorage;
  } else if (info.state != SchemaState::kCurrent) {
    error = path + ": " + describeRefusal(info);
    return info.state == SchemaState::kUnreadable ? Result::kStorage : Result::kRefused;
  }
  // Loading an empty filebase: the name index is built once, sorted, when
  // the first search needs it (or at the commit), instead of taking a
  // million inserts at random places. That halves the registration pass.
  // The indexes that only readers use are built at the commit, each in one
  // pass as well: an import of a million files spent more on keeping them
  // up to date row by row than on building them (13% of its time).
  // The drops are inside the import's transaction like everything else.
  bool noFiles = false;
  {
    Statement emptiness;
    if (emptiness.prepare(db.get(), "SELECT NOT EXISTS (SELECT 1 FROM files)") != SQLITE_OK ||
        emptiness.step() != SQLITE_ROW) {
      error = path + ": " + db.errorMessage();
      return Result::kStorage;
    }
    noFiles = emptiness.columnInt(0) != 0;
  }
  if (noFiles) {
    if (dropNameIndex(db, error) != SQLITE_OK || dropReaderIndexes(db, error) != SQLITE_OK)
      return Result::kStorage;
    filebase->nameIndexDeferred_ = true;
    filebase->readerIndexesDeferred_ = true;
    filebase->everyAreaCounted_ = true;  // no records yet: the inserts count them all
  }
  Result result = filebase->prepareStatements();
  if (result != Result::kOk) {
    error = filebase->error_;
    return result;
  }
  out = std::move(filebase);
  return Result::kOk;
}

Result Filebase::prepareStatements() {
  const struct {
    Statement* statement;
    const char* sql;
  } all[] = {{&insertFile_, kInsertFileSql},
             {&updateFile_, kUpdateFileSql},
             {&findFile_, kFindFileSql},
             {&writeDescription_, kWriteDescriptionSql},
             {&insertIndex_, kInsertIndexSql},
             {&writePath_, kWritePathSql}};
  for (const auto& each : all)
    if (each.statement->prepare(db_.get(), each.sql, true) != SQLITE_OK) {
      error_ = db_.errorMessage();
      return Result::kStorage;
    }
  return Result::kOk;
}

Filebase::~Filebase() { abandon(); }

void Filebase::finalizeStatements() {
  for (Statement* s : {&insertFile_, &updateFile_, &writeDescription_, &findFile_, &insertIndex_,
                       &writePath_, &countArea_, &scanArea_})
    s->finalize();
}

void Filebase::abandon() {
  finalizeStatements();
  db_.close();  // an open transaction is rolled back
  lost_ = true;
}

Result Filebase::commitAndClose() {
  Result result = usable();
  if (result == Result::kOk) result = ensureNameIndex();
  if (result == Result::kOk && readerIndexesDeferred_) {
    if (createReaderIndexes(db_, error_) == SQLITE_OK)
      readerIndexesDeferred_ = false;
    else
      result = failure();
  }
  if (result == Result::kOk) {
    finalizeStatements();
    if (db_.exec("COMMIT", error_) != SQLITE_OK) result = Result::kStorage;
  }
  abandon();
  return result;
}

Result Filebase::usable() {
  if (lost_) {
    if (error_.empty()) error_ = "the filebase is closed";
    return db_ ? Result::kStorage : Result::kBadHandle;
  }
  return Result::kOk;
}

Result Filebase::ensureNameIndex() {
  if (!nameIndexDeferred_) return Result::kOk;
  if (createNameIndex(db_, error_) != SQLITE_OK) return failure();
  nameIndexDeferred_ = false;
  return Result::kOk;
}

Result Filebase::failure() {
  error_ = db_.errorMessage();
  if (db_ && sqlite3_get_autocommit(db_.get())) {
    lost_ = true;
    error_ += " (the import's transaction was rolled back)";
  }
  return Result::kStorage;
}

Result Filebase::writeFilePath(std::int32_t pathIndex, std::string_view path) {
  if (Result r = usable(); r != Result::kOk) return r;
  ResetGuard guard(writePath_);
  writePath_.bindInt(1, pathIndex);
  writePath_.bindBlob(2, path);
  int rc = writePath_.step();
  return rc == SQLITE_DONE ? Result::kOk : failure();
}

Result Filebase::startRecord(std::int32_t offset) {
  if (Result r = usable(); r != Result::kOk) return r;
  // Only -1, "a new record", is known; an offset into an old fSys index
  // file has no meaning here.
  if (offset != -1) {
    error_ = "unknown record offset " + std::to_string(offset);
    return Result::kBadArgument;
  }
  record_ = FileRecord{};
  recordOpen_ = true;
  storedId_.reset();
  index_ = IndexEntry{};
  return Result::kOk;
}

Result Filebase::needsRecord() {
  if (Result r = usable(); r != Result::kOk) return r;
  if (!recordOpen_) {
    error_ = "no record started or found";
    return Result::kNoRecord;
  }
  return Result::kOk;
}

Result Filebase::setName(std::string_view name) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  assign(record_.name, name);
  return Result::kOk;
}

Result Filebase::setArea(std::int32_t area) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  record_.area = area;
  return Result::kOk;
}

Result Filebase::setUploader(std::string_view uploader) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  assign(record_.uploader, uploader);
  return Result::kOk;
}

Result Filebase::setDate(std::uint16_t dateWord, std::uint16_t timeWord) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  record_.dateWord = dateWord;
  record_.timeWord = timeWord;
  return Result::kOk;
}

Result Filebase::setSize(std::uint32_t size) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  record_.size = size;
  return Result::kOk;
}

Result Filebase::setDownloads(std::int32_t downloads) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  record_.downloads = downloads;
  return Result::kOk;
}

Result Filebase::setDownloadable(std::int32_t downloadable) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  record_.downloadable = downloadable;
  return Result::kOk;
}

Result Filebase::setListed(std::int32_t listed) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  record_.listed = listed;
  return Result::kOk;
}

Result Filebase::setPathIndex(std::int32_t pathIndex) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  record_.pathIndex = pathIndex;
  return Result::kOk;
}

Result Filebase::setDescription(std::string_view description) {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  assign(record_.description, description);
  return Result::kOk;
}

Result Filebase::storeRecord() {
  if (Result r = needsRecord(); r != Result::kOk) return r;
  if (!record_.id && !record_.name) {
    error_ = "the new record has no file name";
    return Result::kBadArgument;
  }
  // A found (or already stored) record is updated in place; a new one is
  // added and from then on is that stored record, so that storing it twice
  // does not make two records.
  if (!record_.id) {
    ResetGuard guard(insertFile_);
    bindRecord(insertFile_, record_);
    if (insertFile_.step() != SQLITE_DONE) return failure();
    record_.id = sqlite3_last_insert_rowid(db_.get());
    if (record_.area) {
      if (areaNames_.holds(*record_.area)) areaNames_.add(*record_.name, *record_.id);
      if (everyAreaCounted_)
        ++areaRecords_[*record_.area];
      else if (auto known = areaRecords_.find(*record_.area); known != areaRecords_.end())
        ++known->second;
    }
  } else if (changesRecord(record_)) {
    ResetGuard guard(updateFile_);
    bindRecord(updateFile_, record_);
    updateFile_.bindInt(11, *record_.id);
    if (updateFile_.step() != SQLITE_DONE) return failure();
    if (record_.name || record_.area) forgetAreas();
  }
  if (record_.description) {
    ResetGuard guard(writeDescription_);
    writeDescription_.bindInt(1, *record_.id);
    writeDescription_.bindBlob(2, *record_.description);
    if (writeDescription_.step() != SQLITE_DONE) return failure();
    if (++descriptionsSinceFlush_ == kDescriptionsPerFlush) {
      descriptionsSinceFlush_ = 0;
      if (sqlite3_db_cacheflush(db_.get()) != SQLITE_OK) return failure();
    }
  }
  storedId_ = record_.id;
  return Result::kOk;
}

Result Filebase::setIndexName(std::string_view name) {
  if (Result r = usable(); r != Result::kOk) return r;
  assign(index_.name, name);
  return Result::kOk;
}

Result Filebase::setIndexArea(std::int32_t area) {
  if (Result r = usable(); r != Result::kOk) return r;
  index_.area = area;
  return Result::kOk;
}

Result Filebase::setIndexDate(std::uint16_t dateWord, std::uint16_t timeWord) {
  if (Result r = usable(); r != Result::kOk) return r;
  index_.dateWord = dateWord;
  index_.timeWord = timeWord;
  return Result::kOk;
}

Result Filebase::addIndexEntry() {
  if (Result r = usable(); r != Result::kOk) return r;
  if (!storedId_) {
    error_ = "no record stored for the index entry";
    return Result::kNoRecord;
  }
  if (!index_.name) {
    error_ = "the index entry has no file name";
    return Result::kBadArgument;
  }
  ResetGuard guard(insertIndex_);
  insertIndex_.bindOptionalBlob(1, index_.name);
  insertIndex_.bindOptionalInt(2, index_.area);
  insertIndex_.bindOptionalInt(3, index_.dateWord);
  insertIndex_.bindOptionalInt(4, index_.timeWord);
  insertIndex_.bindInt(5, *storedId_);
  int rc = insertIndex_.step();
  if (rc != SQLITE_DONE) return failure();
  index_ = IndexEntry{};
  return Result::kOk;
}

Result Filebase::findExact(std::string_view name, std::int32_t area) {
  if (Result r = usable(); r != Result::kOk) return r;
  // Whatever happens, the record of an earlier search is no longer the
  // current one: a description after a failed search changes nothing.
  record_ = FileRecord{};
  recordOpen_ = false;
  storedId_.reset();
  if (Result r = ensureNameIndex(); r != Result::kOk) return r;
  if (!areaNames_.holds(area))
    if (Result r = countSearch(area); r != Result::kOk) return r;
  if (areaNames_.holds(area)) {
    std::optional<std::int64_t> id = areaNames_.find(name);
    if (!id) {
      error_ = "no such file in that area";
      return Result::kNotFound;
    }
    record_.id = *id;
    recordOpen_ = true;
    return Result::kOk;
  }
  ResetGuard guard(findFile_);
  findFile_.bindBlob(1, name);
  findFile_.bindInt(2, area);
  int rc = findFile_.step();
  if (rc == SQLITE_DONE) {
    error_ = "no such file in that area";
    return Result::kNotFound;
  }
  if (rc != SQLITE_ROW) return failure();
  record_.id = findFile_.columnInt(0);
  recordOpen_ = true;
  return Result::kOk;
}

Result Filebase::countSearch(std::int32_t area) {
  if (searchArea_ != area) {
    // Held only while searched: the pass has moved on to another area.
    areaNames_.clear();
    searchArea_ = area;
    searchesInArea_ = 0;
  }
  if (++searchesInArea_ < kSearchesBeforeLoading) return Result::kOk;
  auto known = areaRecords_.find(area);
  if (known == areaRecords_.end() && everyAreaCounted_) known = areaRecords_.emplace(area, 0).first;
  if (known == areaRecords_.end()) {
    if (!countArea_ && countArea_.prepare(db_.get(), kCountAreaSql, true) != SQLITE_OK)
      return failure();
    ResetGuard guard(countArea_);
    countArea_.bindInt(1, area);
    if (countArea_.step() != SQLITE_ROW) return failure();
    known = areaRecords_.emplace(area, countArea_.columnInt(0)).first;
  }
  if (searchesInArea_ * kRecordsPerSearchToLoad < known->second) return Result::kOk;
  if (!scanArea_ && scanArea_.prepare(db_.get(), kScanAreaSql, true) != SQLITE_OK)
    return failure();
  int rc = areaNames_.load(scanArea_, area);
  if (rc == SQLITE_NOMEM) {
    // Not enough memory to hold the area: the index still answers.
    searchesInArea_ = std::numeric_limits<std::int64_t>::min();
    return Result::kOk;
  }
  return rc == SQLITE_DONE ? Result::kOk : failure();
}

void Filebase::forgetAreas() {
  areaNames_.clear();
  areaRecords_.clear();
  everyAreaCounted_ = false;
  searchArea_.reset();
  searchesInArea_ = 0;
}

}  // namespace tarvick::fsys
