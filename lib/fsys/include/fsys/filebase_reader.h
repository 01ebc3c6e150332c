// The read side of the filebase, for the fsys tool: opens the file
// read-only, inside one read transaction, so that everything read comes
// from one committed state of the filebase, also while an import holds its
// write transaction (the WAL lets readers go on). Rows are handed to a
// callback one by one and never gathered, so a million files need no more
// memory than one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fsys/records.h"

namespace tarvick::fsys {

struct PathRow {
  std::int64_t index = 0;
  std::string path;
};

struct IndexRow {
  std::int64_t id = 0;
  std::string name;
  std::optional<std::int64_t> area;
  std::optional<std::int64_t> dateWord;
  std::optional<std::int64_t> timeWord;
  std::int64_t fileId = 0;
};

// One area as fsys areas shows it: a recorded path index (with the area
// number that belongs to it, index + 1), or an area number that files carry
// but for which no path was recorded (pathIndex and path empty).
struct AreaRow {
  std::optional<std::int64_t> pathIndex;
  std::optional<std::string> path;
  std::optional<std::int64_t> area;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

class FilebaseReader {
 public:
  enum class Status {
    kOk,
    kMissing,     // no filebase file in the directory
    kRefused,     // not a filebase of a version this program knows
    kUnreadable,  // not a database, or SQLite could not read it
    kBusy,        // another program holds it locked for longer than the reader waits
  };

  // On anything but kOk `message` says why, for people.
  static Status open(const std::string& directory, std::unique_ptr<FilebaseReader>& out,
                     std::string& message);
  ~FilebaseReader();
  FilebaseReader(const FilebaseReader&) = delete;
  FilebaseReader& operator=(const FilebaseReader&) = delete;

  const std::string& path() const;

  // Each returns false when SQLite failed on the way; error() says why.
  // A callback returns false to stop early.
  bool forEachPath(const std::function<bool(const PathRow&)>& row);
  // Whether forEachFile() reads the descriptions: a pass that needs only
  // names, sizes and dates skips the table that holds most of the bytes.
  enum class Descriptions { kRead, kSkip };
  // In stored order (id); only the files of `area` when given.
  bool forEachFile(std::optional<std::int64_t> area,
                   const std::function<bool(const FileRecord&)>& row,
                   Descriptions descriptions = Descriptions::kRead);
  // Which files forEachFileByPath() reads: all, with their descriptions,
  // or only those without a description (none, or an empty one), without.
  enum class Described { kAny, kWithout };
  // The files grouped by download path (the records without one first),
  // in stored order within each path: one directory after another, as the
  // import goes through them. SQLite sorts them, in files of its own
  // beyond its cache, so that a board of a million files is never held.
  bool forEachFileByPath(std::optional<std::int64_t> area, Described which,
                         const std::function<bool(const FileRecord&)>& row);
  bool forEachIndexEntry(const std::function<bool(const IndexRow&)>& row);
  bool forEachIndexEntryOfFile(std::int64_t fileId,
                               const std::function<bool(const IndexRow&)>& row);
  // Tests on a file's stored bytes that SQLite applies as it scans, before
  // anything of the row is copied out: the name (a pattern), the
  // description (words; a file without one never passes). An empty test
  // passes every file. They are quick prefilters; `row` still sees the
  // whole record and may pass over it.
  struct FileFilter {
    std::function<bool(std::string_view name)> name;
    std::function<bool(std::string_view description)> description;
    // The bytes every name kept begins with, in any ASCII letter case
    // (empty: no such test): SQLite's own LIKE tries them before `name`
    // is called, as fast as its scan. Only ASCII bytes.
    std::string namePrefix;
  };
  // The files that pass `filter`, in stored order (id); only those of
  // `area` when given.
  bool forEachFileWhere(std::optional<std::int64_t> area, const FileFilter& filter,
                        const std::function<bool(const FileRecord&)>& row);
  // The files whose name is exactly these bytes, in stored order.
  bool forEachFileNamed(std::string_view name, std::optional<std::int64_t> area,
                        const std::function<bool(const FileRecord&)>& row);
  bool forEachArea(const std::function<bool(const AreaRow&)>& row);
  // The download path recorded under a path index.
  bool pathOf(std::int64_t pathIndex, std::optional<std::string>& path);
  // Whether an area number is known: a path is recorded for it, or a file
  // carries it.
  bool areaExists(std::int64_t area, bool& exists);

  // When the import that last stored into this filebase began, in
  // nanoseconds since the epoch as file modification times count them: a
  // listing last changed before then is what that import read. From the
  // note the import leaves beside the filebase (filebase.db-imported, after
  // its commit); none when no import left one (an import by an earlier
  // tarvick, a filebase copied without it).
  std::optional<std::int64_t> lastImportBegan() const;
  // The files' sums (FileSums). A filebase that no fsys has written yet
  // has no table of them: every file in it counts as not summed.
  bool keepsSums() const;
  // The files with their stored sums (none: not summed), without their
  // descriptions, grouped by download path as forEachFileByPath() gives
  // them; only the files of `area` when given.
  using FileWithSums = std::function<bool(const FileRecord&, const std::optional<FileSums>&)>;
  bool forEachFileWithSums(std::optional<std::int64_t> area, const FileWithSums& row);
  // The files as forEachFile() gives them (in stored order, descriptions
  // and all), each with its sums.
  bool forEachFileAndSums(std::optional<std::int64_t> area, const FileWithSums& row);
  // The sums of one record, or none.
  bool sumsOf(std::int64_t fileId, std::optional<FileSums>& sums);
  // The summed records whose content (size and SHA-256) at least one other
  // record has too, of `minSize` bytes or more, without their
  // descriptions: one content's records together, ordered by SHA-256, size
  // and id (the index by SHA-256 and size gives them in that order, so that a
  // million records need no sort). With `area`, only the contents of
  // which a record is in that area (with all their records).
  bool forEachSameContent(std::int64_t minSize, std::optional<std::int64_t> area,
                          const std::function<bool(const FileRecord&, const FileSums&)>& row);
  // The records whose name (in any ASCII letter case) records of more
  // than one area carry, each with its sums (none: not summed), without
  // descriptions: one name's records together, by area and id. Only
  // records of `minSize` bytes or more (the size the record gives); with
  // `area`, only the names of which a record is in that area.
  bool forEachSameName(std::int64_t minSize, std::optional<std::int64_t> area, const FileWithSums& row);
  // The records of a content (size and SHA-256), in stored order.
  bool forEachFileOfContent(std::int64_t size, std::string_view sha256,
                            const std::function<bool(const FileRecord&, const FileSums&)>& row);
  // How many records there are, and how many of them have sums (of
  // `area` alone when given).
  bool countSummed(std::optional<std::int64_t> area, std::int64_t& files, std::int64_t& summed);

  const std::string& error() const;
  // What fsys should tell about how the filebase was opened (read as an
  // unchanging file, where its directory may not be written), or empty.
  const std::string& notice() const;

 private:
  struct Connection;  // the SQLite side, private to the library
  explicit FilebaseReader(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> c_;
};

}  // namespace tarvick::fsys
