// The statements the writer runs, each prepared once per handle. Every
// value is a bound parameter: a file name is data, never SQL. The library's
// tests ask SQLite how it runs them.
#pragma once

namespace tarvick::fsys {

inline constexpr const char* kInsertFileSql =
    "INSERT INTO files (name, area, path_index, uploader, date_word, time_word, size, "
    "downloads, downloadable, listed) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
// After FSYSFINDEXACT the record holds only the fields set since: a field
// left unset (NULL here) keeps its stored value. The setters never store a
// NULL, so COALESCE tells the two apart.
inline constexpr const char* kUpdateFileSql =
    "UPDATE files SET name = coalesce(?1, name), area = coalesce(?2, area), "
    "path_index = coalesce(?3, path_index), uploader = coalesce(?4, uploader), "
    "date_word = coalesce(?5, date_word), time_word = coalesce(?6, time_word), "
    "size = coalesce(?7, size), downloads = coalesce(?8, downloads), "
    "downloadable = coalesce(?9, downloadable), listed = coalesce(?10, listed) WHERE id = ?11";
inline constexpr const char* kWriteDescriptionSql =
    "INSERT INTO descriptions (file_id, description) VALUES (?1, ?2) "
    "ON CONFLICT (file_id) DO UPDATE SET description = excluded.description";
// The highest id is the most recently stored record. files_by_area_name
// carries the id, so this is one search in the index alone.
inline constexpr const char* kFindFileSql =
    "SELECT id FROM files WHERE name = ?1 AND area = ?2 ORDER BY id DESC LIMIT 1";
// The name index holds (area, name, id): counting and reading one area
// is a range of the index, never the table.
inline constexpr const char* kCountAreaSql =
    "SELECT count(*) FROM files INDEXED BY files_by_area_name WHERE area = ?1";
inline constexpr const char* kScanAreaSql =
    "SELECT name, id FROM files INDEXED BY files_by_area_name WHERE area = ?1";
inline constexpr const char* kInsertIndexSql =
    "INSERT INTO index_entries (name, area, date_word, time_word, file_id) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";
inline constexpr const char* kWritePathSql =
    "INSERT INTO paths (path_index, path) VALUES (?1, ?2) "
    "ON CONFLICT (path_index) DO UPDATE SET path = excluded.path";

}  // namespace tarvick::fsys
