// The operations of the board's filebase library that tarvick calls.
//
// The library was once an outside DLL called with 32-bit arguments; the
// declarations keep that shape: numbers as 32-bit integers, texts as
// NUL-terminated strings, the handle and the date word by address. The
// program is linked either with the SQLite filebase (lib/fsys) or, in tests,
// with a recorder of the same interface (src/filebase/fsys_recorder.h).
#pragma once

#include <cstdint>

// The results every operation returns, and the values the calls take where
// a bare number would say nothing. docs/filebase.md lists the results.
enum FsysResult : std::int32_t {
  FSYS_OK = 0,
  FSYS_NOT_FOUND = 1,     // FSYSFINDEXACT: no record of that name in that area
  FSYS_BAD_HANDLE = 2,    // the handle names no open filebase
  FSYS_BAD_ARGUMENT = 3,  // a null pointer, an unknown mode or record offset
  FSYS_NO_RECORD = 4,     // no record started or found, or none stored for an index entry
  FSYS_REFUSED = 5,       // the file is not a filebase of this version; it is left alone
  FSYS_BUSY = 6,          // another program writes the filebase (after the busy timeout)
  FSYS_STORAGE = 7,       // SQLite failed (disk full, I/O error, ...); the import is lost
};

// FSYSOPEN's one mode: open for an import, creating the filebase when the
// directory has none.
inline constexpr std::int32_t FSYS_OPEN_IMPORT = 1;
// FSYSSETINDEXRECORDOFFSET: start a new record.
inline constexpr std::int32_t FSYS_NEW_RECORD = -1;
// FSYSSETDLABLE, FSYSSETLISTED: the file may be downloaded, and is listed.
inline constexpr std::int32_t FSYS_YES = 1;

extern "C" {

// The handle FSYSOPEN stores; every later call of an import takes it first.
typedef std::uint32_t FSYSHANDLE;

// 0: the library is ready. Anything else: it cannot be used.
std::int32_t FSYSINIT(void);
std::int32_t FSYSDEINIT(void);

// Opens (or creates) the filebase in `directory` and begins the import's
// transaction; 0 on success.
std::int32_t FSYSOPEN(const char* directory, FSYSHANDLE* handle, std::int32_t mode);
// Commits the import and closes the filebase; 0 on success.
std::int32_t FSYSCLOSE(FSYSHANDLE handle);

std::int32_t FSYSWRITEFILEPATH(FSYSHANDLE handle, std::int32_t pathIndex, const char* path);

// The record being built: -1 starts a new one.
std::int32_t FSYSSETINDEXRECORDOFFSET(FSYSHANDLE handle, std::int32_t offset);
std::int32_t FSYSSETFILENAME(FSYSHANDLE handle, const char* name);
std::int32_t FSYSSETFILEAREA(FSYSHANDLE handle, std::int32_t area);
std::int32_t FSYSSETUPLOADER(FSYSHANDLE handle, const char* uploader);
// `dateWord` points at the date word, with the file's time word behind it.
std::int32_t FSYSSETFILEDATE(FSYSHANDLE handle, const std::uint16_t* dateWord);
std::int32_t FSYSSETFILESIZE(FSYSHANDLE handle, std::uint32_t size);
std::int32_t FSYSSETTIMESDL(FSYSHANDLE handle, std::int32_t downloads);
std::int32_t FSYSSETDLABLE(FSYSHANDLE handle, std::int32_t downloadable);
std::int32_t FSYSSETLISTED(FSYSHANDLE handle, std::int32_t listed);
std::int32_t FSYSSETPATHINDEX(FSYSHANDLE handle, std::int32_t pathIndex);
// Stores the record: a new one, or the one FSYSFINDEXACT found.
std::int32_t FSYSSETFILERECORD(FSYSHANDLE handle);

// The index entry for the record just stored.
std::int32_t FSYSSETINDEXFILENAME(FSYSHANDLE handle, const char* name);
std::int32_t FSYSSETINDEXAREANUMBER(FSYSHANDLE handle, std::int32_t area);
std::int32_t FSYSSETINDEXENTRYDATE(FSYSHANDLE handle, const std::uint16_t* dateWord);
std::int32_t FSYSADDINDEXENTRIES(FSYSHANDLE handle);

// 0: a record of exactly this name is in this area; it becomes the record
// that the next FSYSSETFILEDESCRIPTION and FSYSSETFILERECORD act on.
std::int32_t FSYSFINDEXACT(FSYSHANDLE handle, const char* name, std::int32_t area);
// Ours, beside the board's calls: 0 when the import open on `handle` stored
// at least `nth` records (counting from 1) of exactly this name in this
// area; the nth of them in the order they were stored becomes the current
// record, as FSYSFINDEXACT makes the most recent one. For a listing that
// names a file twice: each of its records is found for its own line.
std::int32_t FSYSFINDADDED(FSYSHANDLE handle, const char* name, std::int32_t area, std::int32_t nth);
std::int32_t FSYSSETFILEDESCRIPTION(FSYSHANDLE handle, const char* description);

// Why the last operation that failed did so, in words ("" when none has);
// valid until the next call. tarvick shows it when the filebase cannot be
// opened or cannot store the import.
const char* FSYSLASTERROR(void);

// What the last FSYSCLOSE that committed has to say although the import is
// stored ("" when nothing): its write-ahead log could not be folded into the
// filebase file, which until then is the filebase only together with it.
// tarvick shows it after the import.
const char* FSYSLASTWARNING(void);

}  // extern "C"
