// Changes to the filebase beyond an import: removing records, setting
// descriptions, adding records of files no listing names and storing the
// files' sums, as the fsys tool's upkeep commands make them. A filebase
// without the table of sums (as an import makes it) gets it when a writer
// opens it, in the writer's transaction. Each writer
// is one transaction, opened as an import opens the filebase (the same busy
// wait behind another writer, the same refusal of a file that is not a
// filebase of this version, nothing written before those checks pass) and
// committed whole or not at all: a writer that goes away, or a process that
// dies, before commit() leaves the filebase as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fsys/records.h"

namespace tarvick::fsys {

class UpkeepWriter {
 public:
  enum class Status {
    kOk,
    kMissing,   // no filebase file in the directory (an upkeep never creates one)
    kRefused,   // not a filebase of a version this library knows; left untouched
    kBusy,      // another program kept writing for longer than the busy wait
    kStorage,   // SQLite failed (disk full, I/O error, ...); nothing was changed
  };

  // Opens the filebase of `directory` and begins the write transaction.
  // On anything but kOk `message` says why, for people.
  static Status open(const std::string& directory, std::unique_ptr<UpkeepWriter>& out,
                     std::string& message);
  // Whether this user may write the filebase of `directory` (filebase.db
  // and the directory both): a look at the permissions only, for a
  // command that has long work to do before it opens the writer. True as
  // well when there is no filebase; open() then says so.
  static bool mayWrite(const std::string& directory, std::string& message);
  ~UpkeepWriter();  // rolls back what was not committed
  UpkeepWriter(const UpkeepWriter&) = delete;
  UpkeepWriter& operator=(const UpkeepWriter&) = delete;

  // Reads inside the writer's own transaction, so that what is decided
  // from them is what gets changed. In stored order (id); only the files
  // of `area` when given. A callback returns false to stop early.
  bool forEachFile(std::optional<std::int64_t> area,
                   const std::function<bool(const FileRecord&)>& row);
  // The same files without their descriptions, grouped by download path
  // (records without one first), in stored order within each path: one
  // directory after another, as the import goes through them. SQLite
  // sorts them, in files of its own beyond its cache, so that a board of
  // a million files is never held.
  bool forEachFileByPath(std::optional<std::int64_t> area,
                         const std::function<bool(const FileRecord&)>& row);
  bool pathOf(std::int64_t pathIndex, std::optional<std::string>& path);
  // The record with that id as it stands now (its description included),
  // or none.
  bool fileById(std::int64_t id, std::optional<FileRecord>& record);
  // Whether an area number is known: a path is recorded for it, or a file
  // carries it.
  bool areaExists(std::int64_t area, bool& exists);
  // How forEachDuplicatedFile() compares names.
  enum class NameMatch {
    kExactBytes,  // as FSYSFINDEXACT compares
    kAnyCase,     // ASCII letters in either case, as the board's file system matched them
  };
  // The records of every name that an area holds more than once,
  // descriptions included: exactly the same name byte for byte (as
  // FSYSFINDEXACT compares: a search by name reaches only the newest of
  // them), or with kAnyCase every spelling of a name in any ASCII case
  // together. Ordered by area, name and id, so that each name's records
  // come together, the oldest first; with kAnyCase by the name with its
  // letters in capitals, the board's own order. SQLite sorts them, in
  // files of its own beyond its cache, from a read of the records in
  // stored order (in the order of the name index, a doubled board's
  // records would be read all over the filebase).
  bool forEachDuplicatedFile(std::optional<std::int64_t> area,
                             const std::function<bool(const FileRecord&)>& row,
                             NameMatch match = NameMatch::kExactBytes);

  // The record's stored sums, or none.
  bool sumsOf(std::int64_t id, std::optional<FileSums>& sums);
  // Stores the sums of a record's file (replacing any). `stored` is false,
  // and nothing is changed, when no record has that id any more (a prune
  // removed it since it was read); false when SQLite failed.
  bool storeSums(std::int64_t id, const FileSums& sums, bool& stored);

  // Removes the record with its description, its sums and its index entries; false
  // when SQLite failed (error() says why) or no record has that id.
  bool removeFile(std::int64_t id);
  // Moves the record into `area` with the download path `pathIndex`: the
  // record and its index entries take the new area, keeping their id and
  // every other field (and with them what is kept by the id: the
  // description). False when SQLite failed or no record has that id.
  bool moveFile(std::int64_t id, std::int64_t area, std::int64_t pathIndex);
  // Sets the record's download count; false when SQLite failed or no
  // record has that id.
  bool setDownloads(std::int64_t id, std::int64_t downloads);
  // Stores `description` as the record's description (replacing any).
  bool setDescription(std::int64_t id, std::string_view description);
  // Merges records of one name into the record `kept`: it takes the size,
  // date and time words, downloads, downloadable and listed that `values`
  // sets (a field left unset keeps its stored value), the name (another
  // spelling of one file) and the description when `values` sets them;
  // its index entries take the new name and date and time words; it takes
  // the sums of the newest read of the file (the latest modification time
  // stored, its own when none is later) from among its own and the merged
  // records', which all name the one file; the records `merged` are
  // removed as removeFile() removes them.
  // False when SQLite failed or a record is not there (error() says which).
  bool mergeFiles(std::int64_t kept, const FileRecord& values, const std::vector<std::int64_t>& merged);
  // The same merge, made later: queueMerge() notes it in temporary tables
  // of the transaction (in files of SQLite's own beyond its cache), and
  // applyQueuedMerges() makes every merge noted, the kept records in the
  // order of their ids and then the merged ones in theirs. A prune of a
  // doubled board merges records that lie far apart in the filebase, name
  // after name; made in the order of the ids, the changes go through each
  // table once, front to back, instead of all over it. The index by area
  // and name is in no such order: when one record in eight or more goes,
  // the indexes are dropped (those of the records before the merges, which
  // may give a kept record another spelling of its name), the records
  // removed in one statement per table and the indexes built again, as
  // they were, in the same transaction (a reader never sees the filebase
  // without them). Either is false when SQLite failed or a record is not
  // there (error() says which, and `failedKept` the kept record of the
  // merge that failed; a missing record is looked for before anything is
  // changed).
  // beginQueue() makes the tables, before the reads whose merges are
  // noted begin: SQLite changes no schema under a running read; nor may a
  // read run during applyQueuedMerges().
  bool beginQueue();
  bool queueMerge(std::int64_t kept, const FileRecord& values, const std::vector<std::int64_t>& merged);
  bool applyQueuedMerges(std::int64_t& failedKept);
  // Registers a file as an import registers a listed one: `record` (every
  // field but the id, which is chosen here as the import chooses it and
  // set in `id`) becomes a new file record, with the index entry an import
  // gives it (the record's name, area, date and time words) and, when the
  // record has one, its description. False when SQLite failed, or the
  // record has no name or area (error() says why).
  bool addFile(const FileRecord& record, std::int64_t& id);
  // Records `path` as the download path of `pathIndex`, as an import does
  // for each of its areas (replacing the one recorded).
  bool writeFilePath(std::int64_t pathIndex, std::string_view path);

  // Commits every change; afterwards the writer can do nothing more. On
  // kOk `message` is empty, or says that the change is stored only in
  // filebase.db-wal for now (its checkpoint failed), for the caller to show.
  Status commit(std::string& message);

  const std::string& error() const;

 private:
  // A merge's change of the kept record, without the removals.
  bool mergeInto(std::int64_t kept, const FileRecord& values);
  // An index of the filebase as the schema holds it, while a bulk removal
  // takes it down and builds it again.
  struct Index {
    std::string name, sql;
    bool ofRecords = false;  // an index of the files table
    bool dropped = false;
  };
  bool readIndexes(std::vector<Index>& indexes);
  bool dropIndexes(std::vector<Index>& indexes, bool ofRecordsOnly);
  // The queued records removed at once, the indexes not yet dropped
  // dropped, and all built again.
  bool removeQueuedInBulk(std::vector<Index>& indexes);

  struct Connection;
  explicit UpkeepWriter(std::unique_ptr<Connection> connection);
  std::unique_ptr<Connection> c_;
};

}  // namespace tarvick::fsys
