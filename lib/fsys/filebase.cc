#include "filebase.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "import_note.h"
#include "record_rows.h"
#include "statements.h"
#include "temporary_files.h"
#include "write_transaction.h"

namespace tarvick::fsys {
namespace {

// Between two attempts at an open that found the filebase busy in a step
// where SQLite does not wait by itself (the switch to the write-ahead log,
// the first read of a log another connection is setting up).
constexpr auto kBusyRetryPause = std::chrono::milliseconds(10);
// Page cache of the writer. Pages beyond it spill to the WAL, so memory
// stays bounded however large the import grows; building the name index
// sorts in as much memory again before it sorts in temporary files. A
// larger cache measured no faster and costs memory one for one
// (docs/performance.md has the figures).
constexpr const char* kCacheSize = "PRAGMA cache_size = -16384";  // KiB: 16 MiB
// The page cache while an index is built. SQLite's sort holds as much
// memory as the page cache before it spills to its temporary files, and
// both are full at once while a large index is built: at 16 MiB each the
// builds were the import's peak, 64 MiB at a million records. Building
// needs few pages at a time (the table is read in order and the index
// written in order), and a sort that outgrows 8 MiB spills to its
// temporary files as it did beyond 16, in smaller pieces
// (docs/performance.md).
constexpr const char* kIndexBuildCacheSize = "PRAGMA cache_size = -8192";  // KiB: 8 MiB
// The page size of a new filebase (see Filebase::open).
constexpr const char* kNewPageSize = "PRAGMA page_size = 32768";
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
// as they fill, they are dropped first and the index stays cached: about
// half the pages read back, for no more writes (docs/performance.md).
constexpr int kDescriptionsPerFlush = 1000;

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

Status Filebase::open(const std::string& directory, std::int32_t mode,
                      std::unique_ptr<Filebase>& out) {
  out.reset();
  if (mode != kImportMode) return {Result::kBadArgument, "unknown open mode " + std::to_string(mode)};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriterBusyTimeoutMs);
  for (;;) {
    std::unique_ptr<Filebase> filebase(new Filebase(filebasePath(directory)));
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    Status status = filebase->connect(static_cast<int>(std::max<std::int64_t>(left.count(), 1)));
    if (status.ok()) status = filebase->checkOwnerAndVersion();
    if (status.ok()) status = filebase->sizePagesIfNew();
    if (status.ok()) status = filebase->configureConnection();
    if (status.ok()) status = filebase->beginImport();
    if (status.ok()) status = filebase->createSchemaIfEmpty();
    if (status.ok()) status = filebase->deferIndexesWhenEmpty();
    if (status.ok()) status = filebase->prepareStatements();
    if (status.ok()) {
      out = std::move(filebase);
      return status;
    }
    if (status.result == Result::kStorage) status.message = filebase->blame(status.message);
    // Nothing is written before every check has passed, so an attempt
    // that met another writer is simply made again, with a new connection.
    if (status.result != Result::kBusy || std::chrono::steady_clock::now() >= deadline)
      return status;
    filebase.reset();
    std::this_thread::sleep_for(kBusyRetryPause);
  }
}

Status Filebase::connect(int busyTimeoutMs) {
  std::string error;
  // NOMUTEX: a handle is used by one thread at a time, and the per-call
  // mutex would cost a measurable share of an import's time. The blaming
  // VFS tells a full directory of temporary files from a full filebase
  // disk (temporary_files.h).
  forgetFullTemporaryFile();
  if (db_.open(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, error,
               blamingVfsName()) != SQLITE_OK)
    return {Result::kStorage, path_ + ": " + error};
  // Fails only without a connection; this one is open.
  sqlite3_busy_timeout(db_.get(), busyTimeoutMs);
  return {};
}

Status Filebase::busy() const {
  return {Result::kBusy, path_ + ": " + kAnotherWriterMessage};
}

Status Filebase::openFailure(std::string message) const {
  const int code = db_ ? sqlite3_extended_errcode(db_.get()) & 0xFF : SQLITE_OK;
  if (code == SQLITE_BUSY || code == SQLITE_LOCKED) return busy();
  return {Result::kStorage, std::move(message)};
}

Status Filebase::refusal(const SchemaInfo& info) const {
  if (info.state == SchemaState::kUnreadable) return openFailure(path_ + ": " + describeRefusal(info));
  return {Result::kRefused, path_ + ": " + describeRefusal(info)};
}

Status Filebase::checkTablesAndIndexes() const {
  SchemaCheck check = checkSchemaObjects(db_);
  if (check.ok) return {};
  if (!check.damage.empty())
    return {Result::kRefused,
            path_ + (check.foreignObject ? ": " : ": the filebase is damaged: ") + check.damage};
  return openFailure(path_ + ": " + check.error);
}

Status Filebase::checkOwnerAndVersion() {
  // First look without changing anything: a file that is not a filebase of
  // this version, or one whose tables or indexes are not all there, must
  // not even get its journal mode switched. What is read here is the
  // committed filebase, which always has all its indexes: the writer drops
  // some of them only inside its own transaction.
  SchemaInfo info = inspectSchema(db_);
  if (info.state != SchemaState::kEmpty && info.state != SchemaState::kCurrent)
    return refusal(info);
  if (info.state == SchemaState::kCurrent) return checkTablesAndIndexes();
  return {};
}

Status Filebase::sizePagesIfNew() {
  // A new filebase gets pages of 32 KiB: a first import writes an eighth
  // as many pages (and log frames) as with SQLite's 4 KiB, its tables and
  // index pages split an eighth as often, and each page is one large write
  // (docs/performance.md has the figures: 12% faster than 8 KiB at a
  // million files, 9% at 100,000; 64 KiB was no faster). Only a file
  // without pages takes it, so this comes before the journal mode, which
  // writes the first page; an existing filebase keeps the page size it was
  // made with.
  if (inspectSchema(db_).state != SchemaState::kEmpty) return {};
  std::string error;
  if (db_.exec(kNewPageSize, error) != SQLITE_OK) return {Result::kStorage, path_ + ": " + error};
  return {};
}

Status Filebase::configureConnection() {
  std::string error;
  bool wasBusy = false;
  if (!useWriteAheadLog(db_, path_, error, wasBusy)) return wasBusy ? busy() : openFailure(error);
  for (const char* pragma : {kCacheSize, kTempStore, kJournalSizeLimit})
    if (db_.exec(pragma, error) != SQLITE_OK) return openFailure(error);
  return {};
}

Status Filebase::beginImport() {
  std::string message;
  switch (beginWriting(db_, path_, message)) {
    case BeginResult::kOk:
      return {};
    case BeginResult::kBusy:
      return {Result::kBusy, message};
    case BeginResult::kFailed:
      break;
  }
  return {Result::kStorage, message};
}

Status Filebase::createSchemaIfEmpty() {
  // Look again inside the transaction: another program may have created
  // the file between the first look and the lock.
  SchemaInfo info = inspectSchema(db_);
  if (info.state == SchemaState::kCurrent) return checkTablesAndIndexes();
  if (info.state != SchemaState::kEmpty) return refusal(info);
  std::string error;
  if (createSchema(db_, error) != SQLITE_OK) return {Result::kStorage, error};
  return {};
}

Status Filebase::deferIndexesWhenEmpty() {
  // Loading an empty filebase: the name index is built once, sorted, when
  // the first search needs it (or at the commit), instead of taking a
  // million inserts at random places. The indexes that only readers use
  // are built at the commit, each in one pass as well: keeping them up to
  // date row by row cost a large import more than building them.
  // The drops are inside the import's transaction like everything else.
  bool noFiles = false;
  {
    // Finalized before the drops, which a running statement would lock out.
    Statement emptiness;
    if (emptiness.prepare(db_.get(), "SELECT NOT EXISTS (SELECT 1 FROM files)") != SQLITE_OK ||
        emptiness.step() != SQLITE_ROW)
      return {Result::kStorage, path_ + ": " + db_.errorMessage()};
    noFiles = emptiness.columnInt(0) != 0;
  }
  if (!noFiles) return {};
  std::string error;
  if (dropNameIndex(db_, error) != SQLITE_OK || dropReaderIndexes(db_, error) != SQLITE_OK)
    return {Result::kStorage, error};
  nameIndexDeferred_ = true;
  readerIndexesDeferred_ = true;
  search_.startFromEmpty();  // no records yet: the inserts count them all
  return {};
}

Status Filebase::prepareStatements() {
  const struct {
    Statement* statement;
    const char* sql;
  } all[] = {{&updateFile_, kUpdateFileSql}, {&findFile_, kFindFileSql}, {&writePath_, kWritePathSql}};
  for (const auto& each : all)
    if (each.statement->prepare(db_.get(), each.sql, true) != SQLITE_OK)
      return {Result::kStorage, db_.errorMessage()};
  for (InsertBatch* batch : {&files_, &indexEntries_, &descriptions_, &newDescriptions_})
    if (batch->prepare(db_.get()) != SQLITE_OK) return {Result::kStorage, db_.errorMessage()};
  if (lastId(db_.get(), kLastFileIdSql, lastFileId_) != SQLITE_OK ||
      lastId(db_.get(), kLastIndexIdSql, lastIndexId_) != SQLITE_OK)
    return {Result::kStorage, path_ + ": " + db_.errorMessage()};
  // Past the largest id no record is added (nextId() says so), and none is
  // new.
  firstNewId_ = lastFileId_ == std::numeric_limits<std::int64_t>::max() ? lastFileId_ : lastFileId_ + 1;
  return {};
}

Filebase::~Filebase() { closeConnection(); }

void Filebase::finalizeStatements() {
  for (Statement* s : {&updateFile_, &findFile_, &writePath_, &findAdded_}) s->finalize();
  for (InsertBatch* batch : {&files_, &indexEntries_, &descriptions_, &newDescriptions_}) batch->finalize();
  search_.finalize();
}

void Filebase::closeConnection() {
  finalizeStatements();
  db_.close();  // an open transaction is rolled back
  lost_ = true;
}

Status Filebase::commitAndClose() {
  Status status = usable();
  if (status.ok()) status = flushAll();
  if (status.ok()) status = ensureNameIndex();
  if (status.ok() && readerIndexesDeferred_) {
    if (buildIndexes(createReaderIndexes) == SQLITE_OK)
      readerIndexesDeferred_ = false;
    else
      status = failure();
  }
  if (status.ok()) {
    finalizeStatements();
    std::string error;
    if (db_.exec("COMMIT", error) != SQLITE_OK)
      status = {Result::kStorage, blame(error)};
    else
      checkpointAfterCommit();
  }
  closeConnection();
  if (status.ok() && began_) writeImportNote(path_, *began_);
  return status;
}

void Filebase::checkpointAfterCommit() {
  // The import is stored once COMMIT returns: it is in the write-ahead log,
  // synced. Folding the log into filebase.db is what lets filebase.db be
  // read (and copied) alone. When that fails (a full disk: the file must
  // grow), the log keeps the import until the next writer, or a reader
  // that may write the directory, folds it in; until then the two files
  // are the filebase together. A reader that keeps the log busy is no
  // failure: PASSIVE folds in what it can and the last one out finishes.
  int rc = sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc == SQLITE_OK || (rc & 0xFF) == SQLITE_BUSY) return;
  warning_ = "the import is stored, but " + path_ + "-wal must stay with " + path_ +
             " until the next run folds it in (" + db_.errorMessage() + ")";
}

Status Filebase::usable() const {
  if (!db_) return {Result::kBadHandle, "the filebase is closed"};
  if (lost_) return {Result::kStorage, lostReason_};
  return {};
}

Status Filebase::flush(InsertBatch& batch) { return batch.flush() == SQLITE_OK ? Status{} : failure(); }

Status Filebase::flushDescriptions() {
  // The new rows before the upserts: an upsert may change one of them.
  if (Status s = flush(newDescriptions_); !s.ok()) return s;
  return flush(descriptions_);
}

Status Filebase::flushAll() {
  if (Status s = flush(files_); !s.ok()) return s;
  if (Status s = flush(indexEntries_); !s.ok()) return s;
  return flushDescriptions();
}

int Filebase::buildIndexes(int (*create)(const Database&, std::string&)) {
  std::string error;
  int rc = db_.exec(kIndexBuildCacheSize, error);
  if (rc == SQLITE_OK) rc = create(db_, error);
  if (rc == SQLITE_OK) rc = db_.exec(kCacheSize, error);
  return rc;
}

Status Filebase::ensureNameIndex() {
  if (!nameIndexDeferred_) return {};
  if (Status s = flush(files_); !s.ok()) return s;
  if (buildIndexes(createNameIndex) != SQLITE_OK) return failure();
  nameIndexDeferred_ = false;
  return {};
}

std::string Filebase::blame(const std::string& message) const {
  if (!db_ || (sqlite3_extended_errcode(db_.get()) & 0xFF) != SQLITE_FULL || !lastFullWasTemporaryFile())
    return message;
  return "the directory for temporary files " + temporaryDirectory() + " is full (" + message +
         "); SQLITE_TMPDIR can name another";
}

Status Filebase::failure() {
  Status status{Result::kStorage, blame(db_.errorMessage())};
  if (db_ && sqlite3_get_autocommit(db_.get()))
    status.message += " (the import's transaction was rolled back)";
  // Kept for the rest of the import, whether SQLite rolled the transaction
  // back or not: a statement that failed has left out part of what the
  // import was given, and a commit would store the rest as if whole.
  return lose(std::move(status.message));
}

Status Filebase::lose(std::string message) {
  lost_ = true;
  lostReason_ = message;
  return {Result::kStorage, std::move(message)};
}

Status Filebase::writeFilePath(std::int32_t pathIndex, std::string_view path) {
  if (lost_) return usable();
  ResetGuard guard(writePath_);
  writePath_.bindInt(1, pathIndex);
  writePath_.bindBlob(2, path);
  int rc = writePath_.step();
  return rc == SQLITE_DONE ? Status{} : failure();
}

Status Filebase::startRecord(std::int32_t offset) {
  if (lost_) return usable();
  // Only -1, "a new record", is known; an offset into an old fSys index
  // file has no meaning here.
  if (offset != FSYS_NEW_RECORD)
    return {Result::kBadArgument, "unknown record offset " + std::to_string(offset)};
  record_ = FileRecord{};
  recordOpen_ = true;
  storedId_.reset();
  index_ = IndexEntry{};
  return {};
}

Status Filebase::whyNoRecord() const {
  if (lost_) return usable();
  return {Result::kNoRecord, "no record started or found"};
}

Status Filebase::setName(std::string_view name) {
  if (!hasRecord()) return whyNoRecord();
  assign(record_.name, name);
  return {};
}

Status Filebase::setArea(std::int32_t area) {
  if (!hasRecord()) return whyNoRecord();
  record_.area = area;
  return {};
}

Status Filebase::setUploader(std::string_view uploader) {
  if (!hasRecord()) return whyNoRecord();
  assign(record_.uploader, uploader);
  return {};
}

Status Filebase::setDate(std::uint16_t dateWord, std::uint16_t timeWord) {
  if (!hasRecord()) return whyNoRecord();
  record_.dateWord = dateWord;
  record_.timeWord = timeWord;
  return {};
}

Status Filebase::setSize(std::uint32_t size) {
  if (!hasRecord()) return whyNoRecord();
  record_.size = size;
  return {};
}

Status Filebase::setDownloads(std::int32_t downloads) {
  if (!hasRecord()) return whyNoRecord();
  record_.downloads = downloads;
  return {};
}

Status Filebase::setDownloadable(std::int32_t downloadable) {
  if (!hasRecord()) return whyNoRecord();
  record_.downloadable = downloadable;
  return {};
}

Status Filebase::setListed(std::int32_t listed) {
  if (!hasRecord()) return whyNoRecord();
  record_.listed = listed;
  return {};
}

Status Filebase::setPathIndex(std::int32_t pathIndex) {
  if (!hasRecord()) return whyNoRecord();
  record_.pathIndex = pathIndex;
  return {};
}

Status Filebase::setDescription(std::string_view description) {
  if (!hasRecord()) return whyNoRecord();
  assign(record_.description, description);
  return {};
}

Status Filebase::storeRecord() {
  if (!hasRecord()) return whyNoRecord();
  if (!record_.id && !record_.name) return {Result::kBadArgument, "the new record has no file name"};
  // A found (or already stored) record is updated in place; a new one is
  // added and from then on is that stored record, so that storing it twice
  // does not make two records.
  if (!record_.id) {
    std::int64_t id = lastFileId_;
    if (!nextId(id)) return lose("no record id is left in " + path_);
    addRecordRow(files_, id, record_);
    lastFileId_ = id;
    record_.id = id;
    if (record_.area) search_.added(*record_.area, *record_.name, id);
    if (files_.endRow())
      if (Status s = flush(files_); !s.ok()) return s;
  } else if (changesRecord(record_)) {
    // The record may be one still held back.
    if (Status s = flush(files_); !s.ok()) return s;
    ResetGuard guard(updateFile_);
    bindRecord(updateFile_, record_);
    updateFile_.bindInt(11, *record_.id);
    if (updateFile_.step() != SQLITE_DONE) return failure();
    if (record_.name || record_.area) search_.forget();
  }
  if (record_.description) {
    if (Status s = addDescription(*record_.id, *record_.description); !s.ok()) return s;
    if (++descriptionsSinceFlush_ == kDescriptionsPerFlush) {
      descriptionsSinceFlush_ = 0;
      if (Status s = flushDescriptions(); !s.ok()) return s;
      if (sqlite3_db_cacheflush(db_.get()) != SQLITE_OK) return failure();
    }
  }
  storedId_ = record_.id;
  return {};
}

Status Filebase::addDescription(std::int64_t id, std::string_view description) {
  if (id >= firstNewId_) {
    const auto index = static_cast<std::size_t>(id - firstNewId_);
    if (index >= describedNew_.size()) describedNew_.resize(index + 1);
    if (!describedNew_[index]) {
      describedNew_[index] = true;
      newDescriptions_.addInt(id);
      newDescriptions_.addBlob(description);
      return newDescriptions_.endRow() ? flush(newDescriptions_) : Status{};
    }
  }
  descriptions_.addInt(id);
  descriptions_.addBlob(description);
  return descriptions_.endRow() ? flushDescriptions() : Status{};
}

Status Filebase::setIndexName(std::string_view name) {
  if (lost_) return usable();
  assign(index_.name, name);
  return {};
}

Status Filebase::setIndexArea(std::int32_t area) {
  if (lost_) return usable();
  index_.area = area;
  return {};
}

Status Filebase::setIndexDate(std::uint16_t dateWord, std::uint16_t timeWord) {
  if (lost_) return usable();
  index_.dateWord = dateWord;
  index_.timeWord = timeWord;
  return {};
}

Status Filebase::addIndexEntry() {
  if (lost_) return usable();
  if (!storedId_) return {Result::kNoRecord, "no record stored for the index entry"};
  if (!index_.name) return {Result::kBadArgument, "the index entry has no file name"};
  std::int64_t id = lastIndexId_;
  if (!nextId(id)) return lose("no index entry id is left in " + path_);
  addIndexRow(indexEntries_, id, index_.name, index_.area, index_.dateWord, index_.timeWord, *storedId_);
  lastIndexId_ = id;
  index_ = IndexEntry{};
  return indexEntries_.endRow() ? flush(indexEntries_) : Status{};
}

Status Filebase::findExact(std::string_view name, std::int32_t area) {
  if (lost_) return usable();
  // Whatever happens, the record of an earlier search is no longer the
  // current one: a description after a failed search changes nothing.
  record_ = FileRecord{};
  recordOpen_ = false;
  storedId_.reset();
  // A search that goes to the files table must see the records held back.
  if (!search_.holds(area)) {
    if (Status s = flush(files_); !s.ok()) return s;
    // The areas whose names a first import kept are searched without the
    // index: it is built at the first search that needs it, once the kept
    // areas searched before have been let go, so that the names and the
    // sort are never held at once.
    if (nameIndexDeferred_ && !search_.keeps(area)) {
      search_.letGo();
      if (Status s = ensureNameIndex(); !s.ok()) return s;
    }
    if (search_.countSearch(db_.get(), area) != SQLITE_OK) return failure();
  }
  std::optional<std::int64_t> id;
  if (search_.holds(area)) {
    id = search_.find(name);
  } else {
    ResetGuard guard(findFile_);
    findFile_.bindBlob(1, name);
    findFile_.bindInt(2, area);
    int rc = findFile_.step();
    if (rc == SQLITE_ROW)
      id = findFile_.columnInt(0);
    else if (rc != SQLITE_DONE)
      return failure();
  }
  // An answer, not a failure: no message (and no allocation for it).
  if (!id) return {Result::kNotFound, {}};
  record_.id = *id;
  recordOpen_ = true;
  return {};
}

Status Filebase::findAdded(std::string_view name, std::int32_t area, std::int32_t nth) {
  if (lost_) return usable();
  record_ = FileRecord{};
  recordOpen_ = false;
  storedId_.reset();
  if (nth < 1) return {Result::kBadArgument, "the record to find counts from 1"};
  if (Status s = ensureNameIndex(); !s.ok()) return s;
  // The records held back are this import's, the ones asked for.
  if (Status s = flush(files_); !s.ok()) return s;
  // Asked for only where a listing names a file more than once: prepared
  // when first asked for, and kept for the names after it.
  Statement& find = findAdded_;
  if (!find && find.prepare(db_.get(), kFindAddedSql, true) != SQLITE_OK) return failure();
  ResetGuard guard(find);
  find.bindBlob(1, name);
  find.bindInt(2, area);
  find.bindInt(3, firstNewId_);
  find.bindInt(4, nth - 1);
  int rc = find.step();
  if (rc == SQLITE_DONE) return {Result::kNotFound, {}};
  if (rc != SQLITE_ROW) return failure();
  record_.id = find.columnInt(0);
  recordOpen_ = true;
  return {};
}

}  // namespace tarvick::fsys
