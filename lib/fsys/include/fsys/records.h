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

// What a record's file was by content when it was last read: its size and
// modification time then (nanoseconds since 1970), which a stat compares
// with the file as it is now, and its CRC-32 and SHA-256.
struct FileSums {
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::uint32_t crc32 = 0;
  std::string sha256;  // the 32 bytes of the digest

  bool operator==(const FileSums&) const = default;
};

}  // namespace tarvick::fsys
