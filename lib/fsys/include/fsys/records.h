// A file record as the filebase keeps it, for the writer and the readers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvick::fsys {

// Every field that the setters fill; a field never set is stored as NULL.
// For a record found by FSYSFINDEXACT, an unset field keeps its stored value.
struct FileRecord {
  std::optional<std::int64_t> id;  // set once stored, or when found
  std::optional<std::string> name;
  std::optional<std::int64_t> area;
  std::optional<std::int64_t> pathIndex;
  std::optional<std::string> uploader;
  std::optional<std::int64_t> dateWord;
  std::optional<std::int64_t> timeWord;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> downloads;
  std::optional<std::int64_t> downloadable;
  std::optional<std::int64_t> listed;
  std::optional<std::string> description;
};

}  // namespace tarvick::fsys
