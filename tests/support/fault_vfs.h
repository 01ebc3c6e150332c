// A SQLite VFS for tests, laid over the default one, that fails chosen file
// calls or simulates a power loss, as SQLite's own test VFSes do. A test
// main (or a test build of a program) calls installFaultVfs() once; from
// then on every new connection goes through it. Programs built for the
// fault tests (tarvick_faulty, fsys_faulty) install it from the
// environment at start-up (fault_vfs_autoinstall.cc); no installed program
// contains it.
#pragma once

#include <string>

namespace tarvick::testing {

// The file calls that can be counted and failed.
enum FaultCall : unsigned {
  kFaultRead = 1,
  kFaultWrite = 2,
  kFaultSync = 4,
  kFaultTruncate = 8,
  kFaultEveryCall = 15,
};

struct FaultPlan {
  enum class Mode {
    kCount,      // only count the calls
    kFail,       // the call number `at` (from 1) fails, and every later one when `persistent`
    kPowerLoss,  // at sync number `at`: unsynced writes are lost and the process ends
  };
  Mode mode = Mode::kCount;
  unsigned calls = kFaultEveryCall;  // which calls count (kFail)
  long at = 0;
  bool persistent = false;
  bool diskFull = false;  // SQLITE_FULL instead of the call's SQLITE_IOERR_*
  // A failed read "succeeds" with zeros, as a disk that returns wrong data:
  // SQLite then finds the page corrupt, an error that keeps the transaction.
  bool zeroRead = false;
  // Only files whose path ends so count ("filebase.db" is the database
  // file alone, "-wal" the log); empty: every file, temporary ones too.
  std::string fileSuffix;
  bool temporaryOnly = false;  // only SQLite's temporary files (they have no name) count
  // kPowerLoss: 0 loses every write since the file's last sync; any other
  // value keeps a random subset (seeded by it) of the written sectors.
  unsigned seed = 0;
  int exitCode = 86;  // kPowerLoss: the process ends with this, by _exit
};

// Registers the VFS as the default (once; later calls do nothing).
void installFaultVfs();
// Starts a plan; the counters start again from 0.
void setFaultPlan(const FaultPlan& plan);
// The calls counted, and the syncs seen, since the plan was set.
long faultCallsCounted();
long faultSyncsSeen();
// Whether a call has been failed since the plan was set.
bool faultInjected();

// Reads a plan from the environment and installs the VFS when
// TARVICK_FAULT_MODE is set:
//   TARVICK_FAULT_MODE    count | fail | powerloss
//   TARVICK_FAULT_CALLS   read,write,sync,truncate (default: all four)
//   TARVICK_FAULT_AT      the call (fail) or sync (powerloss) number
//   TARVICK_FAULT_PERSIST 1: every call after it fails too
//   TARVICK_FAULT_ERROR   ioerr (default) | full
//   TARVICK_FAULT_FILE    the file suffix, as FaultPlan::fileSuffix, or
//                         "(temporary)" for FaultPlan::temporaryOnly
//   TARVICK_FAULT_STATEMENT_JOURNAL_ON_DISK  1: statement journals are
//                         temporary files from their first byte (SQLite
//                         keeps the first 64 KiB in memory otherwise)
//   TARVICK_FAULT_SEED    as FaultPlan::seed
//   TARVICK_FAULT_REPORT  a file that gets "calls N syncs M injected I" at exit
void installFaultVfsFromEnvironment();

}  // namespace tarvick::testing
