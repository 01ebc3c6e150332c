// Which directory was full: SQLite writes its temporary files (the sort
// that builds an index, statement journals) to a directory of its own
// choosing, and a full one gives the same "database or disk is full" as
// a full filebase disk. The import's connection goes through a VFS laid
// over the default one that notes whether the last write that failed for
// want of space was to such a temporary file, so that the message can
// name the right directory. The same VFS starts the writing of the
// filebase and its log to the disk as they grow (early_writeback.h).
#pragma once

#include <string>

namespace tarvick::fsys {

// The name of that VFS, registered on first use (not as the default), for
// sqlite3_open_v2. It passes every call on to whatever VFS is the default
// when a file is opened.
const char* blamingVfsName();

// Whether the last write, truncate or sync that failed with SQLITE_FULL
// was to a temporary file; cleared by forgetFullTemporaryFile().
bool lastFullWasTemporaryFile();
void forgetFullTemporaryFile();

// The directory SQLite puts its temporary files in, chosen as the unix VFS
// chooses it: SQLITE_TMPDIR, TMPDIR, /var/tmp, /usr/tmp, /tmp, the first
// that is a writable directory, else the current one.
std::string temporaryDirectory();

}  // namespace tarvick::fsys
