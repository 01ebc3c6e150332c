// One open filebase, as the import writes it: the record being built, the
// index entry being built, and the SQLite connection that holds the import's
// one transaction. The C operations of fsys/fsys.h (fsys_operations.cc)
// are a handle table in front of this class.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fsys/fsys.h"
#include "fsys/records.h"
#include "insert_batch.h"
#include "memory_search.h"
#include "schema.h"
#include "sqlite_handle.h"
#include "statements.h"

namespace tarvick::fsys {

// The results of every operation, as fsys/fsys.h names them for callers.
enum class Result : std::int32_t {
  kOk = FSYS_OK,
  kNotFound = FSYS_NOT_FOUND,
  kBadHandle = FSYS_BAD_HANDLE,
  kBadArgument = FSYS_BAD_ARGUMENT,
  kNoRecord = FSYS_NO_RECORD,
  kRefused = FSYS_REFUSED,
  kBusy = FSYS_BUSY,
  kStorage = FSYS_STORAGE,
};

// What an operation did: kOk, or why not, in a message the caller can
// print. kNotFound is an answer, not a failure, and has no message.
struct Status {
  Result result = Result::kOk;
  std::string message;

  bool ok() const { return result == Result::kOk; }
  friend bool operator==(const Status& status, Result expected) {
    return status.result == expected;
  }
};

struct IndexEntry {
  std::optional<std::string> name;
  std::optional<std::int64_t> area;
  std::optional<std::int64_t> dateWord;
  std::optional<std::int64_t> timeWord;
};

class Filebase {
 public:
  // The one mode FSYSOPEN knows: open for an import, creating the filebase
  // when the directory has none.
  static constexpr std::int32_t kImportMode = FSYS_OPEN_IMPORT;

  // Opens or creates the filebase in `directory` and begins the import's
  // transaction. On failure `out` stays empty.
  static Status open(const std::string& directory, std::int32_t mode,
                     std::unique_ptr<Filebase>& out);

  ~Filebase();  // rolls back what was not committed
  Filebase(const Filebase&) = delete;
  Filebase& operator=(const Filebase&) = delete;

  // Commits the import and closes the connection; afterwards every call
  // fails. Not kOk: nothing of the import was kept.
  Status commitAndClose();
  // After a commit that succeeded: what the sysop must know although the
  // import is stored (its log could not be folded in); empty when nothing.
  const std::string& warning() const { return warning_; }
  // When the import began (import_note.h): noted beside the filebase once
  // commitAndClose() has stored it.
  void setBegan(std::int64_t began) { began_ = began; }

  Status writeFilePath(std::int32_t pathIndex, std::string_view path);

  Status startRecord(std::int32_t offset);
  Status setName(std::string_view name);
  Status setArea(std::int32_t area);
  Status setUploader(std::string_view uploader);
  Status setDate(std::uint16_t dateWord, std::uint16_t timeWord);
  Status setSize(std::uint32_t size);
  Status setDownloads(std::int32_t downloads);
  Status setDownloadable(std::int32_t downloadable);
  Status setListed(std::int32_t listed);
  Status setPathIndex(std::int32_t pathIndex);
  Status setDescription(std::string_view description);
  Status storeRecord();

  Status setIndexName(std::string_view name);
  Status setIndexArea(std::int32_t area);
  Status setIndexDate(std::uint16_t dateWord, std::uint16_t timeWord);
  Status addIndexEntry();

  Status findExact(std::string_view name, std::int32_t area);
  Status findAdded(std::string_view name, std::int32_t area, std::int32_t nth);

  // The record being built, or the id of the one found with the fields set
  // since; for tests.
  const FileRecord& currentRecord() const { return record_; }
  // Whether FSYSFINDEXACT answers searches in `area` from memory; for tests.
  bool holdsArea(std::int32_t area) const { return search_.holds(area); }

 private:
  explicit Filebase(std::string path) : path_(std::move(path)) {}
  // The steps of open(), in order.
  Status connect(int busyTimeoutMs);
  Status checkOwnerAndVersion();  // looks without writing anything
  Status checkTablesAndIndexes() const;
  Status sizePagesIfNew();  // before anything is written
  Status configureConnection();
  Status beginImport();
  Status createSchemaIfEmpty();
  Status deferIndexesWhenEmpty();
  Status prepareStatements();
  // A file that is not a filebase of this version, said for people.
  Status refusal(const SchemaInfo& info) const;
  // Another writer is in the way (kBusy, with the message the sysop sees).
  Status busy() const;
  // A step of open() that failed: kBusy when SQLite says the filebase is
  // locked, kStorage with `message` otherwise.
  Status openFailure(std::string message) const;
  void checkpointAfterCommit();

  void finalizeStatements();
  // Rolls back whatever is not committed and closes the connection.
  void closeConnection();
  // Turns a failed step into a result, and notices when SQLite has rolled
  // the whole transaction back (disk full, I/O error): from then on the
  // import is lost and every call fails, so that nothing is committed in
  // pieces outside the one transaction.
  Status failure();
  // The same for a failure of the writer's own: `message` says why.
  Status lose(std::string message);
  // SQLite's `message` of a failure, or, when a temporary file found its
  // directory full, a sentence that names that directory instead of
  // blaming the filebase's disk.
  std::string blame(const std::string& message) const;
  // The checks of every call, cheap while all is well; usable() and
  // whyNoRecord() say what is wrong once one fails.
  bool hasRecord() const { return recordOpen_ && !lost_; }
  Status usable() const;
  Status whyNoRecord() const;
  Status ensureNameIndex();
  // Runs `create`, which builds indexes, with the smaller page cache (and
  // so the smaller sort) of an index build, and restores the cache.
  int buildIndexes(int (*create)(const Database&, std::string&));
  // Inserts the rows `batch` holds back (the records: before a statement
  // that reads or changes the files table).
  Status flush(InsertBatch& batch);
  // The descriptions held back, the new rows before the upserts.
  Status flushDescriptions();
  // Inserts every row held back, before the commit.
  Status flushAll();

  std::string path_;  // of the filebase file, for messages
  Database db_;
  Statement updateFile_, findFile_, writePath_;
  Statement findAdded_;  // prepared by the first FSYSFINDADDED
  // The rows the import adds, held back and inserted many at a time.
  InsertBatch files_{kInsertFileHead, kInsertFileColumns};
  InsertBatch indexEntries_{kInsertIndexHead, kInsertIndexColumns};
  InsertBatch descriptions_{kWriteDescriptionHead, kWriteDescriptionColumns, kWriteDescriptionTail};
  InsertBatch newDescriptions_{kAddDescriptionHead, kWriteDescriptionColumns};
  std::int64_t lastFileId_ = 0;   // the largest record id so far
  std::int64_t firstNewId_ = 1;   // the id of the first record this import adds
  // Which of the records this import added have a description (by id from
  // firstNewId_): the first one of each needs no upsert.
  std::vector<bool> describedNew_;
  // Stores the description of the record `id`: a new row of a record this
  // import added, else an upsert, in the order the calls came.
  Status addDescription(std::int64_t id, std::string_view description);
  std::int64_t lastIndexId_ = 0;  // the largest index entry id so far
  FileRecord record_;
  bool recordOpen_ = false;               // started by offset -1 or found
  std::optional<std::int64_t> storedId_;  // the record the next index entry is for
  IndexEntry index_;
  bool nameIndexDeferred_ = false;  // files_by_area_name is still to be built
  bool readerIndexesDeferred_ = false;  // files_by_area, index_entries_by_file: at the commit
  int descriptionsSinceFlush_ = 0;
  MemorySearch search_;
  bool lost_ = false;       // the transaction is gone
  std::string lostReason_;  // why
  std::string warning_;     // see warning()
  std::optional<std::int64_t> began_;  // see setBegan()
};

}  // namespace tarvick::fsys
