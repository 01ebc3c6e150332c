#include "record_rows.h"

namespace tarvick::fsys {

namespace {
constexpr const char* kRecordColumns =
    "SELECT f.id, f.name, f.area, f.path_index, f.uploader, f.date_word, f.time_word, f.size, "
    "f.downloads, f.downloadable, f.listed, ";
}  // namespace

std::string selectFiles(std::string_view rest) {
  std::string sql = kRecordColumns;
  sql += "d.description FROM files f LEFT JOIN descriptions d ON d.file_id = f.id";
  sql += rest;
  return sql;
}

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

int stepRows(Statement& statement, const std::function<bool()>& row) {
  for (;;) {
    int rc = statement.step();
    if (rc != SQLITE_ROW) return rc;
    if (!row()) return SQLITE_DONE;
  }
}

}  // namespace tarvick::fsys
