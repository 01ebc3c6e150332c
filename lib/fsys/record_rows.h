// Reading file records back out of the filebase, as the read-only reader
// and the upkeep writer both do: the same columns, the same join with the
// descriptions, and the same loop over the rows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fsys/records.h"
#include "insert_batch.h"
#include "sqlite_handle.h"

namespace tarvick::fsys {

// "SELECT <the record's columns> FROM files f LEFT JOIN descriptions d ...",
// then `rest` (a WHERE, an ORDER BY) as it is.
std::string selectFiles(std::string_view rest);
// The same columns with NULL in place of the description, read without
// the join: readFile() reads its rows as well.
std::string selectFilesWithoutDescriptions(std::string_view rest);

// The same columns read from the descriptions first, each joined with its
// record (CROSS JOIN: SQLite keeps that order), so that a scan of the
// descriptions reads a record only for the rows it keeps.
std::string selectFilesOfDescriptions(std::string_view rest);

// The columns of selectFilesWithoutDescriptions() followed by those of the
// record's sums (NULL when it has none), from file_sums: only for a
// filebase that has the table.
std::string selectFilesWithSums(std::string_view rest);

// The columns of selectFiles() (descriptions included) followed by those
// of the record's sums, as selectFilesWithSums() gives them.
std::string selectFilesAndSums(std::string_view rest);

// The record of the current row of a statement made by selectFiles().
FileRecord readFile(const Statement& s);
// The sums of the current row of a statement made by selectFilesWithSums(),
// or none when the record has none.
std::optional<FileSums> readSums(const Statement& s);

// The download path of one path index (parameter 1).
inline constexpr const char* kPathOfSql = "SELECT path FROM paths WHERE path_index = ?1";

// Whether an area number (parameter 1) is known: a path is recorded for
// it, or a file carries it.
inline constexpr const char* kAreaExistsSql =
    "SELECT EXISTS (SELECT 1 FROM paths WHERE path_index = ?1 - 1) "
    "OR EXISTS (SELECT 1 FROM files WHERE area = ?1)";

// The two questions above, asked through the caller's connection: its
// prepare() and run() keep a failure the way that handle keeps it (the
// writer also closes its transaction), so the one query serves both.
// `path` and `exists` are left as they are when the row is not there.
template <class Connection>
bool readPathOf(Connection& c, std::int64_t pathIndex, std::optional<std::string>& path) {
  Statement s;
  if (!c.prepare(s, kPathOfSql)) return false;
  s.bindInt(1, pathIndex);
  return c.run(s, [&] {
    path = s.columnBytes(0);
    return false;
  });
}

template <class Connection>
bool readAreaExists(Connection& c, std::int64_t area, bool& exists) {
  Statement s;
  if (!c.prepare(s, kAreaExistsSql)) return false;
  s.bindInt(1, area);
  return c.run(s, [&] {
    exists = s.columnInt(0) != 0;
    return false;
  });
}

// The row of a new file record, in the columns of kInsertFileHead, and of
// a new index entry, in those of kInsertIndexHead: the import and the
// upkeep writer add records alike.
void addRecordRow(InsertBatch& batch, std::int64_t id, const FileRecord& record);
void addIndexRow(InsertBatch& batch, std::int64_t id, const std::optional<std::string>& name,
                 const std::optional<std::int64_t>& area, const std::optional<std::int64_t>& dateWord,
                 const std::optional<std::int64_t>& timeWord, std::int64_t fileId);

// The largest id of a table, as `sql` (kLastFileIdSql, kLastIndexIdSql)
// asks it: SQLITE_OK, or SQLite's code.
int lastId(sqlite3* db, const char* sql, std::int64_t& id);
// The id after `last`, as SQLite would choose it; there is none after the
// largest 64-bit number (SQLite would then try random ones).
bool nextId(std::int64_t& last);

// Steps through the rows, calling `row` for each until it returns false.
// SQLITE_DONE when every row wanted was read; otherwise the failing step's
// code, the connection's error message saying why.
int stepRows(Statement& statement, const std::function<bool()>& row);

}  // namespace tarvick::fsys
