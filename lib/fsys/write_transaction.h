// How every writer of the filebase (the import's handle, the upkeep
// writer) takes it: the same wait behind another writer, the same journal
// settings, the same words when it is turned away.
#pragma once

#include <string>

#include "sqlite_handle.h"

namespace tarvick::fsys {

// How long a writer waits for another writer (or a checkpoint) to finish
// before it gives up.
inline constexpr int kWriterBusyTimeoutMs = 5000;

// What a writer turned away by another one says, after the file's path.
inline constexpr const char* kAnotherWriterMessage =
    "another program is writing to the filebase; try again when it has finished";

// WAL: readers (the fsys tool, the board) keep reading the last committed
// filebase while a writer holds its write transaction. FULL: the commit is
// on disk (the WAL synced) when it returns; NORMAL would only keep the
// file consistent, not the commit. Only for a file already known to be a
// filebase (or an empty database): a foreign file must not even get its
// journal mode switched. False, with `message`, when a setting failed
// (SQLite's words, or a sentence after the file's path when the file
// cannot use a log at all); `busy` tells whether another writer was in
// the way.
bool useWriteAheadLog(const Database& db, const std::string& path, std::string& message,
                      bool& busy);

enum class BeginResult { kOk, kBusy, kFailed };

// BEGIN IMMEDIATE: takes the write lock now, so that a second writer is
// met here, after the busy wait, and not halfway through the work. On
// anything but kOk `message` says why, after the file's path.
BeginResult beginWriting(const Database& db, const std::string& path, std::string& message);

}  // namespace tarvick::fsys
