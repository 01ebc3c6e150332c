// The operations of fsys/fsys.h: a table of open filebases in front of
// the Filebase class. A handle is a small number, the slot in that table
// plus one, so that 0 (a handle variable never set) names nothing; a handle
// that names no open filebase gives kBadHandle, never a crash.
//
// Not thread-safe: the import calls from one thread, as the original did.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "filebase.h"
#include "fsys/fsys.h"
#include "import_note.h"

namespace tarvick::fsys {
namespace {

constexpr int kStatementJournalInMemory = -1;  // never spilled to a file

// The open filebases, and the message of the last failure, the one that
// FSYSLASTERROR shows.
struct Library {
  std::vector<std::unique_ptr<Filebase>> open;
  std::string lastError;
  std::string lastWarning;  // of the last FSYSCLOSE, for FSYSLASTWARNING
  // When FSYSINIT was called: the import reads its listings from then on,
  // some of them while FSYSOPEN still waits for the filebase, so its
  // beginning is this rather than the moment the filebase opened.
  std::optional<std::int64_t> initialised;
};

// At namespace scope rather than in a function: every operation asks for
// it, and a function's static is guarded on every call.
Library theLibrary;

Library& library() { return theLibrary; }

Filebase* lookup(FSYSHANDLE handle) {
  auto& open = library().open;
  if (handle == 0 || handle > open.size()) return nullptr;
  return open[handle - 1].get();
}

// The one way a result leaves the library: its code, with the message of a
// failure kept for FSYSLASTERROR. Not found is an answer, not a failure.
std::int32_t report(Status status) {
  if (!status.ok() && status.result != Result::kNotFound)
    library().lastError = std::move(status.message);
  return static_cast<std::int32_t>(status.result);
}

Status badHandle(FSYSHANDLE handle) {
  return {Result::kBadHandle, "handle " + std::to_string(handle) + " names no open filebase"};
}

// Runs one operation on the filebase behind `handle`.
template <typename Operation>
std::int32_t with(FSYSHANDLE handle, Operation operation) {
  Filebase* filebase = lookup(handle);
  return report(filebase ? operation(*filebase) : badHandle(handle));
}

std::int32_t nullArgument(const char* what) {
  return report({Result::kBadArgument, std::string("null pointer for ") + what});
}

// The date word and the time word behind it.
void readDate(const std::uint16_t* words, std::uint16_t& date, std::uint16_t& time) {
  std::uint16_t both[2];
  std::memcpy(both, words, sizeof both);
  date = both[0];
  time = both[1];
}

}  // namespace

}  // namespace tarvick::fsys

namespace fs = tarvick::fsys;
using fs::Filebase;
using fs::Status;

extern "C" {

const char* FSYSLASTERROR(void) { return fs::library().lastError.c_str(); }

const char* FSYSLASTWARNING(void) { return fs::library().lastWarning.c_str(); }

std::int32_t FSYSINIT(void) {
  // Nothing reads SQLite's memory statistics, and keeping them takes a
  // global mutex around every allocation (docs/performance.md: what it
  // cost an import).
  // A statement's journal (the pages it changed, kept until it ends, so
  // that it can be undone alone) stays in memory instead of going to a
  // temporary file beyond 64 KiB: an insert of many rows into pages of 32
  // KiB journals two or three of them, and written to a file that came to
  // 200 MB for an import of 100,000 files. Every statement of the library
  // changes one record or inserts at most 64 rows, so each journal holds a
  // few pages. (A bound of its own, such as 192 KiB, made SQLite 3.40 fail
  // an import of a million files with "database or disk is full" on the
  // temporary file it then spilled to; never spilling is SQLite's own
  // setting for journals in memory, and it holds.)
  // Only possible before the library is initialised; later calls change
  // nothing, and the result is of no consequence either way.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, fs::kStatementJournalInMemory);
  fs::library().initialised = fs::importClockNow();
  return sqlite3_initialize() == SQLITE_OK ? 0 : 1;
}

std::int32_t FSYSDEINIT(void) {
  // A filebase still open here was never closed by FSYSCLOSE: its import
  // did not finish, so it is rolled back like a run that died.
  fs::library().open.clear();
  fs::library().initialised.reset();
  return sqlite3_shutdown() == SQLITE_OK ? 0 : 1;
}

std::int32_t FSYSOPEN(const char* directory, FSYSHANDLE* handle, std::int32_t mode) {
  if (handle) *handle = 0;
  if (!directory) return fs::nullArgument("the directory");
  if (!handle) return fs::nullArgument("the handle");
  std::unique_ptr<Filebase> filebase;
  if (Status status = Filebase::open(directory, mode, filebase); !status.ok())
    return fs::report(std::move(status));
  filebase->setBegan(fs::library().initialised.value_or(fs::importClockNow()));
  auto& open = fs::library().open;
  std::size_t slot = 0;
  while (slot < open.size() && open[slot]) ++slot;
  if (slot == open.size()) open.emplace_back();
  open[slot] = std::move(filebase);
  *handle = static_cast<FSYSHANDLE>(slot + 1);
  return FSYS_OK;
}

std::int32_t FSYSCLOSE(FSYSHANDLE handle) {
  fs::library().lastWarning.clear();
  Filebase* filebase = fs::lookup(handle);
  if (!filebase) return fs::report(fs::badHandle(handle));
  Status status = filebase->commitAndClose();
  if (status.ok()) fs::library().lastWarning = filebase->warning();
  fs::library().open[handle - 1].reset();
  return fs::report(std::move(status));
}

std::int32_t FSYSWRITEFILEPATH(FSYSHANDLE handle, std::int32_t pathIndex, const char* path) {
  if (!path) return fs::nullArgument("the path");
  return fs::with(handle, [&](Filebase& f) { return f.writeFilePath(pathIndex, path); });
}

std::int32_t FSYSSETINDEXRECORDOFFSET(FSYSHANDLE handle, std::int32_t offset) {
  return fs::with(handle, [&](Filebase& f) { return f.startRecord(offset); });
}

std::int32_t FSYSSETFILENAME(FSYSHANDLE handle, const char* name) {
  if (!name) return fs::nullArgument("the file name");
  return fs::with(handle, [&](Filebase& f) { return f.setName(name); });
}

std::int32_t FSYSSETFILEAREA(FSYSHANDLE handle, std::int32_t area) {
  return fs::with(handle, [&](Filebase& f) { return f.setArea(area); });
}

std::int32_t FSYSSETUPLOADER(FSYSHANDLE handle, const char* uploader) {
  if (!uploader) return fs::nullArgument("the uploader");
  return fs::with(handle, [&](Filebase& f) { return f.setUploader(uploader); });
}

std::int32_t FSYSSETFILEDATE(FSYSHANDLE handle, const std::uint16_t* dateWord) {
  if (!dateWord) return fs::nullArgument("the date word");
  std::uint16_t date, time;
  fs::readDate(dateWord, date, time);
  return fs::with(handle, [&](Filebase& f) { return f.setDate(date, time); });
}

std::int32_t FSYSSETFILESIZE(FSYSHANDLE handle, std::uint32_t size) {
  return fs::with(handle, [&](Filebase& f) { return f.setSize(size); });
}

std::int32_t FSYSSETTIMESDL(FSYSHANDLE handle, std::int32_t downloads) {
  return fs::with(handle, [&](Filebase& f) { return f.setDownloads(downloads); });
}

std::int32_t FSYSSETDLABLE(FSYSHANDLE handle, std::int32_t downloadable) {
  return fs::with(handle, [&](Filebase& f) { return f.setDownloadable(downloadable); });
}

std::int32_t FSYSSETLISTED(FSYSHANDLE handle, std::int32_t listed) {
  return fs::with(handle, [&](Filebase& f) { return f.setListed(listed); });
}

std::int32_t FSYSSETPATHINDEX(FSYSHANDLE handle, std::int32_t pathIndex) {
  return fs::with(handle, [&](Filebase& f) { return f.setPathIndex(pathIndex); });
}

std::int32_t FSYSSETFILERECORD(FSYSHANDLE handle) {
  return fs::with(handle, [](Filebase& f) { return f.storeRecord(); });
}

std::int32_t FSYSSETINDEXFILENAME(FSYSHANDLE handle, const char* name) {
  if (!name) return fs::nullArgument("the index file name");
  return fs::with(handle, [&](Filebase& f) { return f.setIndexName(name); });
}

std::int32_t FSYSSETINDEXAREANUMBER(FSYSHANDLE handle, std::int32_t area) {
  return fs::with(handle, [&](Filebase& f) { return f.setIndexArea(area); });
}

std::int32_t FSYSSETINDEXENTRYDATE(FSYSHANDLE handle, const std::uint16_t* dateWord) {
  if (!dateWord) return fs::nullArgument("the index date word");
  std::uint16_t date, time;
  fs::readDate(dateWord, date, time);
  return fs::with(handle, [&](Filebase& f) { return f.setIndexDate(date, time); });
}

std::int32_t FSYSADDINDEXENTRIES(FSYSHANDLE handle) {
  return fs::with(handle, [](Filebase& f) { return f.addIndexEntry(); });
}

std::int32_t FSYSFINDEXACT(FSYSHANDLE handle, const char* name, std::int32_t area) {
  if (!name) return fs::nullArgument("the file name");
  return fs::with(handle, [&](Filebase& f) { return f.findExact(name, area); });
}

std::int32_t FSYSFINDADDED(FSYSHANDLE handle, const char* name, std::int32_t area, std::int32_t nth) {
  if (!name) return fs::nullArgument("the file name");
  return fs::with(handle, [&](Filebase& f) { return f.findAdded(name, area, nth); });
}

std::int32_t FSYSSETFILEDESCRIPTION(FSYSHANDLE handle, const char* description) {
  if (!description) return fs::nullArgument("the description");
  return fs::with(handle, [&](Filebase& f) { return f.setDescription(description); });
}

}  // extern "C"
