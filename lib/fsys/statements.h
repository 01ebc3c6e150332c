// The statements the writer runs, each prepared once per handle. Every
// value is a bound parameter: a file name is data, never SQL. The library's
// tests ask SQLite how it runs them.
#pragma once

namespace tarvick::fsys {

// The import's inserts, many rows to a statement (insert_batch.h): the
// table and its columns, each row's values in that order. The writer gives
// the ids itself, as SQLite would: one more than the largest so far. OR
// FAIL: a row refused (it cannot be: the writer checks the name and picks
// free ids) ends the statement without undoing its rows before, so SQLite
// keeps no journal of the statement; the writer then fails the import as a
// whole anyway.
inline constexpr const char* kInsertFileHead =
    "INSERT OR FAIL INTO files (id, name, area, path_index, uploader, date_word, time_word, size, "
    "downloads, downloadable, listed)";
inline constexpr int kInsertFileColumns = 11;
inline constexpr const char* kInsertIndexHead =
    "INSERT OR FAIL INTO index_entries (id, name, area, date_word, time_word, file_id)";
inline constexpr int kInsertIndexColumns = 6;
inline constexpr const char* kWriteDescriptionHead = "INSERT INTO descriptions (file_id, description)";
// A description of a record this import added and has not described yet:
// no row of it can be there, and a plain insert keeps no journal.
inline constexpr const char* kAddDescriptionHead = "INSERT OR FAIL INTO descriptions (file_id, description)";
inline constexpr int kWriteDescriptionColumns = 2;
inline constexpr const char* kWriteDescriptionTail =
    "ON CONFLICT (file_id) DO UPDATE SET description = excluded.description";
inline constexpr const char* kLastFileIdSql = "SELECT coalesce(max(id), 0) FROM files";
inline constexpr const char* kLastIndexIdSql = "SELECT coalesce(max(id), 0) FROM index_entries";
// After FSYSFINDEXACT the record holds only the fields set since: a field
// left unset (NULL here) keeps its stored value. The setters never store a
// NULL, so COALESCE tells the two apart.
inline constexpr const char* kUpdateFileSql =
    "UPDATE files SET name = coalesce(?1, name), area = coalesce(?2, area), "
    "path_index = coalesce(?3, path_index), uploader = coalesce(?4, uploader), "
    "date_word = coalesce(?5, date_word), time_word = coalesce(?6, time_word), "
    "size = coalesce(?7, size), downloads = coalesce(?8, downloads), "
    "downloadable = coalesce(?9, downloadable), listed = coalesce(?10, listed) WHERE id = ?11";
// The highest id is the most recently stored record. files_by_area_name
// carries the id, so this is one search in the index alone.
inline constexpr const char* kFindFileSql =
    "SELECT id FROM files WHERE name = ?1 AND area = ?2 ORDER BY id DESC LIMIT 1";
// The records of a name that this import added (ids from ?3 on), in the
// order it stored them; ?4 of them passed over.
inline constexpr const char* kFindAddedSql =
    "SELECT id FROM files WHERE name = ?1 AND area = ?2 AND id >= ?3 ORDER BY id LIMIT 1 OFFSET ?4";
// The name index holds (area, name, id): counting and reading one area
// is a range of the index, never the table.
inline constexpr const char* kCountAreaSql =
    "SELECT count(*) FROM files INDEXED BY files_by_area_name WHERE area = ?1";
inline constexpr const char* kScanAreaSql =
    "SELECT name, id FROM files INDEXED BY files_by_area_name WHERE area = ?1";
inline constexpr const char* kWritePathSql =
    "INSERT INTO paths (path_index, path) VALUES (?1, ?2) "
    "ON CONFLICT (path_index) DO UPDATE SET path = excluded.path";

}  // namespace tarvick::fsys
