// The filebase's file: its name, its tables and the version stamp that
// tells a filebase of this library from any other SQLite file.
// docs/filebase.md describes the same schema for people.
#pragma once

#include <cstdint>
#include <string>

#include "sqlite_handle.h"

namespace tarvick::fsys {

// The file in the filebase directory.
inline constexpr const char* kFilebaseFileName = "filebase.db";
// PRAGMA application_id: "TVKF", marks the file as a tarvick filebase.
inline constexpr std::int64_t kApplicationId = 0x54564B46;
// PRAGMA user_version: the layout of the tables below. A file with another
// version is refused, never rewritten.
// Version 1 is the filebase an import makes: without the table of the
// files' sums, so that what tarvick writes stays what it always was.
// Version 2 adds that table (file_sums), which fsys's first write
// creates; both are read and written, readers taking a filebase of
// version 1 for one in which nothing is summed.
inline constexpr std::int64_t kImportSchemaVersion = 1;
inline constexpr std::int64_t kSchemaVersion = 2;

// What a file holds, as far as the version stamp tells.
enum class SchemaState {
  kEmpty,     // a new or empty database: no tables, no stamp
  kCurrent,   // a filebase of kImportSchemaVersion to kSchemaVersion (userVersion says which)
  kNewer,     // a filebase of a later version than this library knows
  kForeign,   // some other database, or a filebase of an unknown version
  kUnreadable // not a database at all, or it could not be read
};

struct SchemaInfo {
  SchemaState state = SchemaState::kUnreadable;
  std::int64_t userVersion = 0;
  std::int64_t applicationId = 0;
  std::string error;  // for kUnreadable
  // For kUnreadable: another connection holds the file locked, and the
  // wait for it ran out; the file itself may be sound.
  bool busy = false;
};

// Reads the stamp and whether any table exists. Takes no lock beyond the
// read it needs; inside a transaction it reads that transaction's view.
SchemaInfo inspectSchema(const Database& db);

// Whether a filebase of kSchemaVersion holds every table (with its
// columns) and every index this library makes: a file whose stamp says
// "filebase" but whose tables were changed or dropped is damaged, and an
// import into it would fail on the way or store half of what it reads.
struct SchemaCheck {
  bool ok = false;
  std::string damage;  // what is wrong, for people; empty when ok or SQLite failed
  std::string error;   // SQLite's message when the check itself failed
  bool foreignObject = false;  // damage is checkForeignObjects's
};
// Reads only. Inside a transaction it sees that transaction's view.
// Checks checkForeignObjects first.
SchemaCheck checkSchemaObjects(const Database& db);

// Whether the schema holds only the tables and indexes this library makes:
// a filebase is a file a sysop may get from elsewhere, and a trigger or a
// view in it is SQL that would run inside our own statements. Reads the
// rows of sqlite_schema only, so it is safe on any file; every opener
// (import, upkeep, reader) calls it before any statement of its own runs.
struct ForeignCheck {
  bool ok = false;
  std::string foreign;  // for people: what the schema holds besides ours
  std::string error;    // SQLite's message when the check itself failed
};
ForeignCheck checkForeignObjects(const Database& db);

// Creates the tables and indexes and stamps the file; for an empty database,
// inside the caller's transaction. The stamp is kImportSchemaVersion.
int createSchema(const Database& db, std::string& error);

// Adds the table of the files' sums to a filebase of kImportSchemaVersion
// and stamps it kSchemaVersion, inside the caller's write transaction.
int addSumsTable(const Database& db, std::string& error);

// The index of FSYSFINDEXACT. The writer may drop it while it loads an
// empty filebase and create it again, sorted in one go, before the first
// search and always before the commit (filebase.cc says why).
int createNameIndex(const Database& db, std::string& error);
int dropNameIndex(const Database& db, std::string& error);

// The indexes that only readers use (files by area, index entries by file).
// The writer drops them too while it loads an empty filebase, and creates
// them again before the commit.
int createReaderIndexes(const Database& db, std::string& error);
int dropReaderIndexes(const Database& db, std::string& error);

// A directory as the import names it (".\\", "./", "D:\\BBS\\") turned into
// the path of the filebase file in it: every backslash becomes a slash, an
// empty directory is the current one.
std::string filebasePath(const std::string& directory);

// What stands at the filebase's path when it is not a regular file ("a
// directory", "a FIFO", "a loop of symbolic links", ...), for the message;
// empty for a regular file, and for nothing at all, when `missing` is set.
std::string whatStandsThere(const std::string& path, bool& missing);

// Whether the file at `path`, the filebase of `directory`, is there to be
// opened; when not, `message` says so in the words every opener uses ("no
// filebase in DIR (PATH not found)", "no filebase in DIR: PATH is a FIFO").
enum class FilebaseFile { kThere, kMissing, kNotAFile };
FilebaseFile lookForFilebase(const std::string& directory, const std::string& path, std::string& message);

// A sentence for people about a state other than kEmpty and kCurrent.
std::string describeRefusal(const SchemaInfo& info);

}  // namespace tarvick::fsys
