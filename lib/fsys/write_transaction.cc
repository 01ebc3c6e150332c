/*
 * Switches a connection to a synced write-ahead log and takes the write lock, telling a busy
 * filebase from other failures. The settings must come first, as SQLite refuses to change them
 * inside a transaction.
 */
#include "write_transaction.h"

namespace tarvick::fsys {
namespace {

// The low byte is the primary code, so extended codes count too: 517 & 0xFF is 5, SQLITE_BUSY.
bool isBusy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

}  // namespace

bool useWriteAheadLog(const Database& db, const std::string& path, std::string& message,
                      bool& busy) {
  busy = false;
  std::string error;
  int rc = db.exec("PRAGMA journal_mode = WAL", error);
  if (rc != SQLITE_OK) {
    busy = isBusy(rc);
    message = error;
    return false;
  }
  // SQLite can leave the old mode in place without an error, so the mode is read back.
  Statement modeCheck;
  if (modeCheck.prepare(db.get(), "PRAGMA journal_mode") != SQLITE_OK ||
      modeCheck.step() != SQLITE_ROW || modeCheck.columnBytes(0) != "wal") {
    message = path + ": the filebase cannot use a write-ahead log";
    return false;
  }
  if (db.exec("PRAGMA synchronous = FULL", error) != SQLITE_OK) {
    message = error;
    return false;
  }
  return true;
}

BeginResult beginWriting(const Database& db, const std::string& path, std::string& message) {
  std::string error;
  int rc = db.exec("BEGIN IMMEDIATE", error);
  if (rc == SQLITE_OK) return BeginResult::kOk;
  if (isBusy(rc)) {
    message = path + ": " + kAnotherWriterMessage;
    return BeginResult::kBusy;
  }
  message = path + ": " + error;
  return BeginResult::kFailed;
}

}  // namespace tarvick::fsys
