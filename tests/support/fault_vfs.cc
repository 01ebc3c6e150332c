/*
 * Wraps SQLite's default VFS in one that counts chosen file calls, makes them fail, or ends the
 * process as a power loss would. SQLite opens files through xOpen, which pairs each real file with
 * a FaultFile, and the I/O methods consult the plan in the shared State before passing the call
 * on. For a power loss, remember() logs what each write or truncate replaces, xSync drops the log
 * of a file once it is synced, and powerLoss() plays back what is left. The VFS has to be
 * registered before the databases to be watched are opened.
 */
#include "support/fault_vfs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <random>
#include <vector>

namespace tarvick::testing {
namespace {

// One write or truncate since the file's last sync, with what it replaced:
// putting `oldBytes` back at `offset` and cutting the file to `oldSize`
// undoes it.
struct Undo {
  // For a truncate this is the new size, so oldBytes holds the tail that was cut off.
  sqlite3_int64 offset = 0;
  std::string oldBytes;
  sqlite3_int64 oldSize = 0;
  sqlite3_int64 length = 0;  // of the write (0 for a truncate)
};

struct State {
  sqlite3_vfs* real = nullptr;
  // SQLite keeps the pointer it is given at registration, so this must live as long as the process
  // uses SQLite; the static instance in state() sees to that.
  sqlite3_vfs vfs{};
  FaultPlan plan;
  long calls = 0;
  // Counts the syncs of all files opened here, whatever the plan's call mask and file filter say,
  // unlike `calls`.
  long syncs = 0;
  bool injected = false;
  std::string report;
  // By file path: the writes not yet synced (kPowerLoss only).
  std::map<std::string, std::vector<Undo>> unsynced;
};

State& state() {
  static State instance;
  return instance;
}

// SQLite allocates this as raw memory of szOsFile bytes and sees only `base`, which must stay the
// first member for cast() to work. The real VFS's own file structure follows directly behind it.
// No constructor or destructor runs, so `path` is a plain pointer, made in xOpen and deleted in
// xClose.
struct FaultFile {
  sqlite3_file base;
  sqlite3_file* real;
  std::string* path;  // empty for a temporary file
  bool durable;       // the database, its log or its journal: power loss applies
};

FaultFile* cast(sqlite3_file* file) { return reinterpret_cast<FaultFile*>(file); }

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Counts the call and says whether it is to fail.
// Whether the plan looks at this file at all.
bool watched(const FaultFile* file) {
  const FaultPlan& plan = state().plan;
  if (plan.temporaryOnly) return file->path->empty();
  return plan.fileSuffix.empty() || endsWith(*file->path, plan.fileSuffix);
}

// Numbers only the calls that match the plan's mask and file filter, starting at 1. With `at` 3
// the third such call fails, and with `persistent` the fourth and later ones fail too. With `at` 0
// none fails.
bool failHere(FaultFile* file, FaultCall call) {
  State& s = state();
  if (s.plan.mode != FaultPlan::Mode::kFail) return false;
  if (!(s.plan.calls & call)) return false;
  if (!watched(file)) return false;
  ++s.calls;
  if (s.calls == s.plan.at || (s.plan.persistent && s.plan.at > 0 && s.calls > s.plan.at)) {
    s.injected = true;
    return true;
  }
  return false;
}

// Applies the same mask and filter as failHere(), so a number found in a counting run names the
// same call in a failing run that does the same work. The two modes exclude each other, so no call
// is counted twice.
void countCall(FaultFile* file, FaultCall call) {
  State& s = state();
  if (s.plan.mode != FaultPlan::Mode::kCount) return;
  if (!(s.plan.calls & call)) return;
  if (!watched(file)) return;
  ++s.calls;
}

int errorFor(int ioerr) { return state().plan.diskFull ? SQLITE_FULL : ioerr; }

// What the disk holds after the power went: the unsynced writes undone,
// all of them or a random subset of their sectors.
[[noreturn]] void powerLoss() {
  State& s = state();
  // A fixed seed makes the same choices for the same log, so a failing case can be repeated.
  std::mt19937 random(s.plan.seed);
  for (auto& [path, undos] : s.unsynced) {
    int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) continue;
    // Newest first: where writes overlap, the oldest saved bytes are put back last, which leaves
    // the contents of the last sync.
    for (auto undo = undos.rbegin(); undo != undos.rend(); ++undo) {
      // Seed 0 loses every unsynced write. Cutting to oldSize also removes what a write appended:
      // 4096 bytes written at the end of a 4096-byte file have no oldBytes, and the file goes back
      // to 4096.
      if (s.plan.seed == 0) {
        if (!undo->oldBytes.empty())
          (void)!::pwrite(fd, undo->oldBytes.data(), undo->oldBytes.size(), static_cast<off_t>(undo->offset));
        (void)!::ftruncate(fd, static_cast<off_t>(undo->oldSize));
        continue;
      }
      if (undo->length == 0) {  // a truncate: kept or not, as a whole
        // Writing the cut tail back at `offset` also makes the file long again, so no ftruncate is
        // needed here.
        if (random() % 2)
          (void)!::pwrite(fd, undo->oldBytes.data(), undo->oldBytes.size(), static_cast<off_t>(undo->offset));
        continue;
      }
      // Each 512-byte sector the write touched keeps the new bytes or goes
      // back to the old ones (zeros where the file had not reached).
      const sqlite3_int64 end = undo->offset + undo->length;
      // Steps to the next sector boundary. A write of 600 bytes at 1000 is split into 1000-1024,
      // 1024-1536 and 1536-1600, and each piece is decided by itself.
      for (sqlite3_int64 at = undo->offset; at < end;) {
        sqlite3_int64 next = std::min(end, (at / 512 + 1) * 512);
        if (random() % 2) {
          std::string bytes(static_cast<std::size_t>(next - at), '\0');
          for (sqlite3_int64 i = at; i < next && i < undo->oldSize; ++i)
            bytes[static_cast<std::size_t>(i - at)] = undo->oldBytes[static_cast<std::size_t>(i - undo->offset)];
          (void)!::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at));
        }
        at = next;
      }
    }
    ::close(fd);
  }
  ::_exit(s.plan.exitCode);
}

// Keeps what a write (length > 0) or a truncate to `offset` (length 0) is
// about to replace, while a power loss is planned.
void remember(FaultFile* file, sqlite3_int64 offset, sqlite3_int64 length) {
  State& s = state();
  if (s.plan.mode != FaultPlan::Mode::kPowerLoss || !file->durable) return;
  sqlite3_int64 size = 0;
  if (file->real->pMethods->xFileSize(file->real, &size) != SQLITE_OK) return;
  Undo undo;
  undo.offset = offset;
  undo.oldSize = size;
  undo.length = length;
  // Only bytes that exist can be saved. A write of 4096 bytes at 8192 into a file of 10000 stops
  // at 10000 and saves 1808 bytes; a write wholly past the end saves none.
  sqlite3_int64 stop = length > 0 ? std::min(size, offset + length) : size;
  if (stop > offset) {
    undo.oldBytes.resize(static_cast<std::size_t>(stop - offset));
    // A short read fills with zeros, which is what the file holds there.
    file->real->pMethods->xRead(file->real, undo.oldBytes.data(), static_cast<int>(stop - offset), offset);
  }
  s.unsynced[*file->path].push_back(std::move(undo));
}

int xClose(sqlite3_file* f) {
  FaultFile* file = cast(f);
  int rc = file->real->pMethods ? file->real->pMethods->xClose(file->real) : SQLITE_OK;
  // The path goes, but the log in `unsynced` stays under its own copy of it: closing a file does
  // not make its writes durable.
  delete file->path;
  file->path = nullptr;
  return rc;
}

int xRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  FaultFile* file = cast(f);
  countCall(file, kFaultRead);
  if (failHere(file, kFaultRead)) {
    // With zeroRead the read claims success and hands over zeros, so SQLite meets bad contents
    // instead of an error code.
    if (!state().plan.zeroRead) return errorFor(SQLITE_IOERR_READ);
    std::memset(buffer, 0, static_cast<std::size_t>(amount));
    return SQLITE_OK;
  }
  return file->real->pMethods->xRead(file->real, buffer, amount, offset);
}

int xWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  FaultFile* file = cast(f);
  countCall(file, kFaultWrite);
  if (failHere(file, kFaultWrite)) return errorFor(SQLITE_IOERR_WRITE);
  remember(file, offset, amount);
  return file->real->pMethods->xWrite(file->real, buffer, amount, offset);
}

int xTruncate(sqlite3_file* f, sqlite3_int64 size) {
  FaultFile* file = cast(f);
  countCall(file, kFaultTruncate);
  if (failHere(file, kFaultTruncate)) return errorFor(SQLITE_IOERR_TRUNCATE);
  remember(file, size, 0);
  return file->real->pMethods->xTruncate(file->real, size);
}

int xSync(sqlite3_file* f, int flags) {
  FaultFile* file = cast(f);
  State& s = state();
  ++s.syncs;
  // The power goes before the real sync, so the writes this sync was to secure are still in the
  // log and can be lost.
  if (s.plan.mode == FaultPlan::Mode::kPowerLoss && s.syncs == s.plan.at) powerLoss();
  countCall(file, kFaultSync);
  if (failHere(file, kFaultSync)) return errorFor(SQLITE_IOERR_FSYNC);
  int rc = file->real->pMethods->xSync(file->real, flags);
  // Only a sync that succeeded makes the writes durable; after a failed one the log is kept.
  if (rc == SQLITE_OK && file->durable) s.unsynced.erase(*file->path);
  return rc;
}

int xFileSize(sqlite3_file* f, sqlite3_int64* size) {
  FaultFile* file = cast(f);
  return file->real->pMethods->xFileSize(file->real, size);
}
int xLock(sqlite3_file* f, int level) { return cast(f)->real->pMethods->xLock(cast(f)->real, level); }
int xUnlock(sqlite3_file* f, int level) { return cast(f)->real->pMethods->xUnlock(cast(f)->real, level); }
int xCheckReservedLock(sqlite3_file* f, int* out) {
  return cast(f)->real->pMethods->xCheckReservedLock(cast(f)->real, out);
}
int xFileControl(sqlite3_file* f, int op, void* arg) {
  return cast(f)->real->pMethods->xFileControl(cast(f)->real, op, arg);
}
int xSectorSize(sqlite3_file* f) { return cast(f)->real->pMethods->xSectorSize(cast(f)->real); }
int xDeviceCharacteristics(sqlite3_file* f) {
  return cast(f)->real->pMethods->xDeviceCharacteristics(cast(f)->real);
}
int xShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return cast(f)->real->pMethods->xShmMap(cast(f)->real, page, size, extend, out);
}
int xShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return cast(f)->real->pMethods->xShmLock(cast(f)->real, offset, n, flags);
}
void xShmBarrier(sqlite3_file* f) { cast(f)->real->pMethods->xShmBarrier(cast(f)->real); }
int xShmUnmap(sqlite3_file* f, int deleteFlag) {
  return cast(f)->real->pMethods->xShmUnmap(cast(f)->real, deleteFlag);
}
// No memory-mapped pages: every read goes through xRead, where it counts.
int xFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

// Version 3 of the table is the one that has xFetch and xUnfetch; the shared-memory methods, which
// write-ahead logging uses, came with version 2.
const sqlite3_io_methods kMethods = {
    3,         xClose,       xRead,      xWrite,      xTruncate,   xSync,
    xFileSize, xLock,        xUnlock,    xCheckReservedLock,       xFileControl,
    xSectorSize, xDeviceCharacteristics, xShmMap,     xShmLock,    xShmBarrier,
    xShmUnmap, xFetch,       xUnfetch,
};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  State& s = state();
  FaultFile* file = cast(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  // SQLite calls xClose only when pMethods is set, so it stays null until the real open has
  // succeeded and `path` exists.
  file->base.pMethods = nullptr;
  int rc = s.real->xOpen(s.real, name, file->real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  // SQLite passes no name for a temporary file; the empty path is what watched() looks for with
  // temporaryOnly.
  file->path = new std::string(name ? name : "");
  file->durable = name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL));
  file->base.pMethods = &kMethods;
  return SQLITE_OK;
}

int xDelete(sqlite3_vfs*, const char* name, int syncDirectory) {
  State& s = state();
  // A removed file has nothing left to lose.
  if (name) s.unsynced.erase(name);
  return s.real->xDelete(s.real, name, syncDirectory);
}
int xAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return state().real->xAccess(state().real, name, flags, out);
}
int xFullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return state().real->xFullPathname(state().real, name, size, out);
}
void* xDlOpen(sqlite3_vfs*, const char* name) { return state().real->xDlOpen(state().real, name); }
void xDlError(sqlite3_vfs*, int size, char* out) { state().real->xDlError(state().real, size, out); }
void (*xDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return state().real->xDlSym(state().real, handle, symbol);
}
void xDlClose(sqlite3_vfs*, void* handle) { state().real->xDlClose(state().real, handle); }
int xRandomness(sqlite3_vfs*, int size, char* out) { return state().real->xRandomness(state().real, size, out); }
int xSleep(sqlite3_vfs*, int microseconds) { return state().real->xSleep(state().real, microseconds); }
int xCurrentTime(sqlite3_vfs*, double* out) { return state().real->xCurrentTime(state().real, out); }
int xGetLastError(sqlite3_vfs*, int size, char* out) {
  return state().real->xGetLastError ? state().real->xGetLastError(state().real, size, out) : 0;
}
int xCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return state().real->xCurrentTimeInt64(state().real, out);
}

// Runs from atexit, so a process ended by powerLoss(), which uses _exit, leaves no report.
void writeReport() {
  State& s = state();
  if (s.report.empty()) return;
  if (FILE* out = std::fopen(s.report.c_str(), "w")) {
    std::fprintf(out, "calls %ld syncs %ld injected %d\n", s.calls, s.syncs, s.injected ? 1 : 0);
    std::fclose(out);
  }
}

const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

void installFaultVfs() {
  State& s = state();
  // A second call would find this VFS as the default and make it wrap itself, so that every call
  // would recurse without end.
  if (s.real) return;
  s.real = sqlite3_vfs_find(nullptr);
  s.vfs.iVersion = 2;
  // Room for both structures in the one block SQLite allocates, as xOpen lays them out.
  s.vfs.szOsFile = static_cast<int>(sizeof(FaultFile)) + s.real->szOsFile;
  s.vfs.mxPathname = s.real->mxPathname;
  s.vfs.zName = "tarvick-fault";
  s.vfs.xOpen = xOpen;
  s.vfs.xDelete = xDelete;
  s.vfs.xAccess = xAccess;
  s.vfs.xFullPathname = xFullPathname;
  s.vfs.xDlOpen = xDlOpen;
  s.vfs.xDlError = xDlError;
  s.vfs.xDlSym = xDlSym;
  s.vfs.xDlClose = xDlClose;
  s.vfs.xRandomness = xRandomness;
  s.vfs.xSleep = xSleep;
  s.vfs.xCurrentTime = xCurrentTime;
  s.vfs.xGetLastError = xGetLastError;
  s.vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
  // The 1 makes it the default, so databases opened without naming a VFS go through it.
  sqlite3_vfs_register(&s.vfs, 1);
}

// Counting starts anew, so `at` is relative to this call. Dropping the log treats earlier writes
// as durable. Files already open follow the new plan from their next call, because the methods
// read it from the state.
void setFaultPlan(const FaultPlan& plan) {
  State& s = state();
  s.plan = plan;
  s.calls = 0;
  s.syncs = 0;
  s.injected = false;
  s.unsynced.clear();
}

long faultCallsCounted() { return state().calls; }
long faultSyncsSeen() { return state().syncs; }
bool faultInjected() { return state().injected; }

void installFaultVfsFromEnvironment() {
  const std::string mode = variable("TARVICK_FAULT_MODE");
  // Without a mode nothing is installed and SQLite keeps its own VFS. A word other than the two
  // below installs it with FaultPlan's default mode.
  if (mode.empty()) return;
  FaultPlan plan;
  if (mode == "fail")
    plan.mode = FaultPlan::Mode::kFail;
  else if (mode == "powerloss")
    plan.mode = FaultPlan::Mode::kPowerLoss;
  const std::string calls = variable("TARVICK_FAULT_CALLS");
  // The names are searched for as substrings, so "write,sync" selects both with any separator.
  // When unset, FaultPlan's default mask stays.
  if (!calls.empty()) {
    plan.calls = 0;
    if (calls.find("read") != std::string::npos) plan.calls |= kFaultRead;
    if (calls.find("write") != std::string::npos) plan.calls |= kFaultWrite;
    if (calls.find("sync") != std::string::npos) plan.calls |= kFaultSync;
    if (calls.find("truncate") != std::string::npos) plan.calls |= kFaultTruncate;
  }
  plan.at = std::atol(variable("TARVICK_FAULT_AT"));
  plan.persistent = std::string(variable("TARVICK_FAULT_PERSIST")) == "1";
  plan.diskFull = std::string(variable("TARVICK_FAULT_ERROR")) == "full";
  plan.fileSuffix = variable("TARVICK_FAULT_FILE");
  // An empty suffix matches every file, so temporary files, which have no name to match, need a
  // flag of their own.
  if (plan.fileSuffix == "(temporary)") {
    plan.fileSuffix.clear();
    plan.temporaryOnly = true;
  }
  // Before anything initialises SQLite (installFaultVfs does): a setting
  // of the library as a whole.
  if (std::string(variable("TARVICK_FAULT_STATEMENT_JOURNAL_ON_DISK")) == "1")
    sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 0);
  plan.seed = static_cast<unsigned>(std::strtoul(variable("TARVICK_FAULT_SEED"), nullptr, 10));
  installFaultVfs();
  setFaultPlan(plan);
  state().report = variable("TARVICK_FAULT_REPORT");
  if (!state().report.empty()) std::atexit(writeReport);
}

}  // namespace tarvick::testing
