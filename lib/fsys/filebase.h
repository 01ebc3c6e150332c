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
#include <unordered_map>

#include "area_names.h"
#include "fsys/fsys.h"
#include "fsys/records.h"
#include "sqlite_handle.h"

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
  // transaction. On failure `error` says why and `out` stays empty.
  static Result open(const std::string& directory, std::int32_t mode,
                     std::unique_ptr<Filebase>& out, std::string& error);

  ~Filebase();  // rolls back what was not committed
  Filebase(const Filebase&) = delete;
  Filebase& operator=(const Filebase&) = delete;

  // Commits the import and closes the connection; afterwards every call
  // fails. Not kOk: nothing of the import was kept.
  Result commitAndClose();
  // Rolls the import back and closes the connection.
  void abandon();

  Result writeFilePath(std::int32_t pathIndex, std::string_view path);

  Result startRecord(std::int32_t offset);
  Result setName(std::string_view name);
  Result setArea(std::int32_t area);
  Result setUploader(std::string_view uploader);
  Result setDate(std::uint16_t dateWord, std::uint16_t timeWord);
  Result setSize(std::uint32_t size);
  Result setDownloads(std::int32_t downloads);
  Result setDownloadable(std::int32_t downloadable);
  Result setListed(std::int32_t listed);
  Result setPathIndex(std::int32_t pathIndex);
  Result setDescription(std::string_view description);
  Result storeRecord();

  Result setIndexName(std::string_view name);
  Result setIndexArea(std::int32_t area);
  Result setIndexDate(std::uint16_t dateWord, std::uint16_t timeWord);
  Result addIndexEntry();

  Result findExact(std::string_view name, std::int32_t area);

  // The record being built, or the id of the one found with the fields set
  // since; for tests.
  const FileRecord& currentRecord() const { return record_; }
  // Whether FSYSFINDEXACT answers searches in `area` from memory; for tests.
  bool holdsArea(std::int32_t area) const { return areaNames_.holds(area); }
  // Why the last call that failed failed.
  const std::string& lastError() const { return error_; }

 private:
  Filebase() = default;
  Result prepareStatements();
  void finalizeStatements();
  // Turns a failed step into a result, and notices when SQLite has rolled
  // the whole transaction back (disk full, I/O error): from then on the
  // import is lost and every call fails, so that nothing is committed in
  // pieces outside the one transaction.
  Result failure();
  Result usable();
  Result needsRecord();
  Result ensureNameIndex();
  // Counts a search in `area` and loads the area's names into memory once
  // the searches there are many enough to pay for it.
  Result countSearch(std::int32_t area);
  // Forgets what is held of areas after a record changed its name or area.
  void forgetAreas();

  Database db_;
  Statement insertFile_, updateFile_, writeDescription_, findFile_, insertIndex_, writePath_;
  FileRecord record_;
  bool recordOpen_ = false;               // started by offset -1 or found
  std::optional<std::int64_t> storedId_;  // the record the next index entry is for
  IndexEntry index_;
  bool nameIndexDeferred_ = false;  // files_by_area_name is still to be built
  bool readerIndexesDeferred_ = false;  // files_by_area, index_entries_by_file: at the commit
  int descriptionsSinceFlush_ = 0;
  // Searches from memory: the area held, the searches since the area last
  // changed, and the number of records of each area counted so far (kept
  // up to date by the inserts).
  AreaNames areaNames_;
  std::optional<std::int32_t> searchArea_;
  std::int64_t searchesInArea_ = 0;
  std::unordered_map<std::int64_t, std::int64_t> areaRecords_;
  bool everyAreaCounted_ = false;  // an area missing from areaRecords_ has no records
  Statement countArea_, scanArea_;  // prepared when first needed: they name files_by_area_name
  bool lost_ = false;              // the transaction is gone
  std::string error_;
};

}  // namespace tarvick::fsys
