/*
 * Passes SQLite's file operations on to the default VFS and, on the way, records which kind of
 * file last ran out of space and tells an EarlyWriteback about successful writes. xOpen pairs the
 * file SQLite holds with one opened below it and installs kMethods, so that later calls on the
 * file arrive here first. Writes, truncates and syncs hand their result to noted(), which sets one
 * flag shared by the whole process. A caller clears that flag before its work and reads it after a
 * failure; temporaryDirectory() then gives the directory to name.
 */
#include "temporary_files.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "early_writeback.h"

namespace tarvick::fsys {
namespace {

bool lastFullTemporary = false;

// The file as the VFS below opened it (allocated apart, since that VFS is
// only known when the file is opened), whether it is temporary, and, for
// the filebase and its log, the writing started as they grow.
struct BlamingFile {
  // Must stay the first member: SQLite knows only the sqlite3_file at the start of the memory it
  // allocates, and cast() turns that pointer back into a BlamingFile.
  sqlite3_file base;
  // Owned by this file: xOpen allocates it, and xClose or a failed xOpen frees it.
  sqlite3_file* below;
  bool temporary;
  EarlyWriteback writeback;
};

BlamingFile* cast(sqlite3_file* file) { return reinterpret_cast<BlamingFile*>(file); }
sqlite3_file* below(sqlite3_file* file) { return cast(file)->below; }

// The low byte is the primary result code, so extended codes compare correctly: SQLITE_IOERR_WRITE
// is 778, and 778 & 0xFF is 10, not SQLITE_FULL (13), which leaves the flag alone. A full filebase
// disk sets it back to false, so the latest full failure decides.
int noted(sqlite3_file* file, int rc) {
  if ((rc & 0xFF) == SQLITE_FULL) lastFullTemporary = cast(file)->temporary;
  return rc;
}

int xClose(sqlite3_file* f) {
  int rc = below(f)->pMethods ? below(f)->pMethods->xClose(below(f)) : SQLITE_OK;
  sqlite3_free(below(f));
  cast(f)->below = nullptr;
  return rc;
}
int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return below(f)->pMethods->xRead(below(f), buffer, amount, offset);
}
int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  int rc = noted(f, below(f)->pMethods->xWrite(below(f), buffer, amount, offset));
  // Only the byte count is passed, not the offset, so a page written twice counts twice. A failed
  // write counts nothing.
  if (rc == SQLITE_OK) cast(f)->writeback.wrote(amount);
  return rc;
}
int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return noted(f, below(f)->pMethods->xTruncate(below(f), size));
}
int xSync(sqlite3_file* f, int flags) { return noted(f, below(f)->pMethods->xSync(below(f), flags)); }
int xFileSize(sqlite3_file* f, sqlite3_int64* size) { return below(f)->pMethods->xFileSize(below(f), size); }
int xLock(sqlite3_file* f, int level) { return below(f)->pMethods->xLock(below(f), level); }
int xUnlock(sqlite3_file* f, int level) { return below(f)->pMethods->xUnlock(below(f), level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return below(f)->pMethods->xCheckReservedLock(below(f), out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return below(f)->pMethods->xFileControl(below(f), op, arg);
}
int xSectorSize(sqlite3_file* f) { return below(f)->pMethods->xSectorSize(below(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return below(f)->pMethods->xDeviceCharacteristics(below(f)); }
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return below(f)->pMethods->xShmMap(below(f), page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return below(f)->pMethods->xShmLock(below(f), offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { below(f)->pMethods->xShmBarrier(below(f)); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) { return below(f)->pMethods->xShmUnmap(below(f), deleteFlag); }
int xFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  // Methods before version 3 have no xFetch to call. A null page with SQLITE_OK tells SQLite that
  // nothing is mapped, and it reads through xRead instead.
  if (below(f)->pMethods->iVersion < 3) {
    *out = nullptr;
    return SQLITE_OK;
  }
  return below(f)->pMethods->xFetch(below(f), offset, amount, out);
}
int xUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  if (below(f)->pMethods->iVersion < 3) return SQLITE_OK;
  return below(f)->pMethods->xUnfetch(below(f), offset, page);
}

// Version 3 makes SQLite use the shared-memory and fetch methods too. The values are matched by
// position, so their order must stay that of sqlite3_io_methods.
const sqlite3_io_methods kMethods = {
    3,           xClose,  xRead,    xWrite,      xTruncate,   xSync,     xFileSize,
    xLock,       xUnlock, xCheckReservedLock,    xFileControl, xSectorSize, xDeviceCharacteristics,
    xShmMap,     xShmLock, xShmBarrier, xShmUnmap, xFetch,     xUnfetch,
};

sqlite3_vfs* defaultVfs() { return sqlite3_vfs_find(nullptr); }

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  sqlite3_vfs* vfs = defaultVfs();
  BlamingFile* file = cast(f);
  // SQLite calls xClose after a failed open if pMethods is set. It stays null until everything
  // below has succeeded, so the error returns must free what they allocated themselves.
  file->base.pMethods = nullptr;
  file->below = static_cast<sqlite3_file*>(sqlite3_malloc(vfs->szOsFile));
  if (!file->below) return SQLITE_NOMEM;
  file->below->pMethods = nullptr;
  int rc = vfs->xOpen(vfs, name, file->below, flags, outFlags);
  if (rc != SQLITE_OK) {
    // The VFS below has closed what it opened, as xOpen promises.
    sqlite3_free(file->below);
    file->below = nullptr;
    return rc;
  }
  // The main database, its log and its journal are the filebase's; every
  // other file SQLite opens is one of its temporary files.
  file->temporary = !(flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL));
  // SQLite hands over raw memory of szOsFile bytes, so the constructor has to be run in place
  // before the member is used.
  new (&file->writeback) EarlyWriteback();
  // The rollback journal is not followed, though it counts as the filebase's. Temporary files may
  // come with a null name, which this test keeps away from follow().
  if (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) file->writeback.follow(name);
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
  return defaultVfs()->xDelete(defaultVfs(), name, syncDirectory);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return defaultVfs()->xAccess(defaultVfs(), name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return defaultVfs()->xFullPathname(defaultVfs(), name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return defaultVfs()->xDlOpen(defaultVfs(), name); }
void xDlError(sqlite3_vfs*, int size, char* out) { defaultVfs()->xDlError(defaultVfs(), size, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return defaultVfs()->xDlSym(defaultVfs(), handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) { defaultVfs()->xDlClose(defaultVfs(), handle); }
int xRandomness(sqlite3_vfs*, int size, char* out) { return defaultVfs()->xRandomness(defaultVfs(), size, out); }
int xSleep(sqlite3_vfs*, int microseconds) { return defaultVfs()->xSleep(defaultVfs(), microseconds); }
int xCurrentTime(sqlite3_vfs*, double* out) { return defaultVfs()->xCurrentTime(defaultVfs(), out); }
int xGetLastError(sqlite3_vfs*, int size, char* out) {
  return defaultVfs()->xGetLastError ? defaultVfs()->xGetLastError(defaultVfs(), size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return defaultVfs()->xCurrentTimeInt64(defaultVfs(), out);
}

sqlite3_vfs makeVfs() {
  sqlite3_vfs vfs{};
  vfs.iVersion = 2;
  // Covers this wrapper only; the file below has its own size and its own allocation.
  vfs.szOsFile = static_cast<int>(sizeof(BlamingFile));
  // SQLite sizes the buffer for xFullPathname by this, and the default VFS is what fills it.
  vfs.mxPathname = defaultVfs()->mxPathname;
  vfs.zName = "tarvick-blaming";
  vfs.xOpen = xOpen;
  vfs.xDelete = xDelete;
  vfs.xAccess = xAccess;
  vfs.xFullPathname = xFullPathname;
  vfs.xDlOpen = xDlOpen;
  vfs.xDlError = xDlError;
  vfs.xDlSym = xDlSym;
  vfs.xDlClose = xDlClose;
  vfs.xRandomness = xRandomness;
  vfs.xSleep = xSleep;
  vfs.xCurrentTime = xCurrentTime;
  vfs.xGetLastError = xGetLastError;
  vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
  return vfs;
}

// Creating a file in a directory needs both write and search permission. An unset variable (null)
// or an empty one is refused before stat sees it.
bool writableDirectory(const char* path) {
  struct stat info {};
  return path && *path && ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && ::access(path, W_OK | X_OK) == 0;
}

}  // namespace

// SQLite keeps the pointer it is given, so the VFS is static and must not move. Registration is
// tried once; if it fails, each call returns null, which sqlite3_open_v2 takes as the default VFS.
const char* blamingVfsName() {
  static sqlite3_vfs vfs = makeVfs();
  static const bool registered = sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  return registered ? vfs.zName : nullptr;
}

bool lastFullWasTemporaryFile() { return lastFullTemporary; }
// Successful writes do not clear the flag, so without this call an earlier failure would still be
// reported.
void forgetFullTemporaryFile() { lastFullTemporary = false; }

// The environment is read at each call. With SQLITE_TMPDIR unset and TMPDIR naming a directory
// that does not exist, both are passed over and /var/tmp is tried next.
std::string temporaryDirectory() {
  const char* const candidates[] = {std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp",
                                    "/usr/tmp", "/tmp"};
  for (const char* candidate : candidates)
    if (writableDirectory(candidate)) return candidate;
  return ".";
}

}  // namespace tarvick::fsys
