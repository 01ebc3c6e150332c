/*
 * Builds the SELECT statements that read file records and turns rows back into structs, and in the
 * other direction fills insert batches from them. Columns are matched by position, not by name: 0
 * to 10 are the record's own, 11 is the description or NULL, and 12 to 15 are the sums in the two
 * queries that ask for them. A column added or moved in the shared list therefore shifts what
 * readFile() and readSums() read.
 */
#include "record_rows.h"

#include <limits>

namespace tarvick::fsys {

namespace {
// Ends in a comma because each query appends its own twelfth column before its FROM.
constexpr const char* kRecordColumns =
    "SELECT f.id, f.name, f.area, f.path_index, f.uploader, f.date_word, f.time_word, f.size, "
    "f.downloads, f.downloadable, f.listed, ";
}  // namespace

// `rest` is glued on without a separator, so it needs a leading space: "WHERE" alone would give
// "f.idWHERE".
std::string selectFiles(std::string_view rest) {
  std::string sql = kRecordColumns;
  sql += "d.description FROM files f LEFT JOIN descriptions d ON d.file_id = f.id";
  sql += rest;
  return sql;
}

// Unlike selectFiles(), a record without a description gives no row here.
std::string selectFilesOfDescriptions(std::string_view rest) {
  std::string sql = kRecordColumns;
  sql += "d.description FROM descriptions d CROSS JOIN files f ON f.id = d.file_id";
  sql += rest;
  return sql;
}

std::string selectFilesWithoutDescriptions(std::string_view rest) {
  std::string sql = kRecordColumns;
  sql += "NULL FROM files f";
  sql += rest;
  return sql;
}

std::string selectFilesWithSums(std::string_view rest) {
  std::string sql = kRecordColumns;
  sql += "NULL, s.size, s.mtime_ns, s.crc32, s.sha256 FROM files f LEFT JOIN file_sums s ON s.file_id = f.id";
  sql += rest;
  return sql;
}

std::string selectFilesAndSums(std::string_view rest) {
  std::string sql = kRecordColumns;
  sql += "d.description, s.size, s.mtime_ns, s.crc32, s.sha256 FROM files f LEFT JOIN descriptions d ON "
         "d.file_id = f.id LEFT JOIN file_sums s ON s.file_id = f.id";
  sql += rest;
  return sql;
}

std::optional<FileSums> readSums(const Statement& s) {
  constexpr int kFirst = 12;
  const std::optional<std::int64_t> size = s.columnOptionalInt(kFirst);
  // The size is NOT NULL in file_sums, so a NULL means the LEFT JOIN found no sums row.
  if (!size) return std::nullopt;
  FileSums sums;
  sums.size = *size;
  sums.mtimeNs = s.columnInt(kFirst + 1);
  sums.crc32 = static_cast<std::uint32_t>(s.columnInt(kFirst + 2));
  sums.sha256 = s.columnBytes(kFirst + 3);
  return sums;
}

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

// The id comes from the argument; record.id and the description are not written here.
void addRecordRow(InsertBatch& batch, std::int64_t id, const FileRecord& record) {
  batch.addInt(id);
  batch.addOptionalBlob(record.name);
  batch.addOptionalInt(record.area);
  batch.addOptionalInt(record.pathIndex);
  batch.addOptionalBlob(record.uploader);
  batch.addOptionalInt(record.dateWord);
  batch.addOptionalInt(record.timeWord);
  batch.addOptionalInt(record.size);
  batch.addOptionalInt(record.downloads);
  batch.addOptionalInt(record.downloadable);
  batch.addOptionalInt(record.listed);
}

void addIndexRow(InsertBatch& batch, std::int64_t id, const std::optional<std::string>& name,
                 const std::optional<std::int64_t>& area, const std::optional<std::int64_t>& dateWord,
                 const std::optional<std::int64_t>& timeWord, std::int64_t fileId) {
  batch.addInt(id);
  batch.addOptionalBlob(name);
  batch.addOptionalInt(area);
  batch.addOptionalInt(dateWord);
  batch.addOptionalInt(timeWord);
  batch.addInt(fileId);
}

int lastId(sqlite3* db, const char* sql, std::int64_t& id) {
  Statement statement;
  if (int rc = statement.prepare(db, sql); rc != SQLITE_OK) return rc;
  // A query without rows returns SQLITE_DONE, not SQLITE_OK, and leaves `id` as it was.
  if (int rc = statement.step(); rc != SQLITE_ROW) return rc;
  id = statement.columnInt(0);
  return SQLITE_OK;
}

bool nextId(std::int64_t& last) {
  // Tested before the increment, since signed overflow is undefined; on false `last` is unchanged.
  if (last == std::numeric_limits<std::int64_t>::max()) return false;
  ++last;
  return true;
}

int stepRows(Statement& statement, const std::function<bool()>& row) {
  for (;;) {
    int rc = statement.step();
    if (rc != SQLITE_ROW) return rc;
    // Stopping early also gives SQLITE_DONE, and the statement is not reset, so it still stands on
    // that row.
    if (!row()) return SQLITE_DONE;
  }
}

}  // namespace tarvick::fsys
