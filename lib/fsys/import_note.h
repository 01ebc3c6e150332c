// The note an import leaves beside the filebase once it is stored: when it
// began, so that a program writing the board's listings can tell a listing
// the filebase took in from one changed since (fsys listing --in-place).
// The filebase itself stays as the import writes it, byte for byte; the
// note is a file of its own, filebase.db-imported:
//
//     began 1798959907.772992603
//
// seconds and nanoseconds since the epoch, as file modification times
// count them. It is written after the commit, never before, so a note is
// never newer than what the filebase holds; a note that cannot be written
// leaves an older one, or none, which only makes more listings look
// changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarvick::fsys {

// Beside `filebaseFile` (the path of filebase.db).
inline constexpr const char* kImportNoteSuffix = "-imported";

// The time an import begins, from the clock file modification times are
// stamped by: a file written before that moment shows an earlier time.
std::int64_t importClockNow();

// Writes the note of an import that began at `began` (nanoseconds since
// the epoch). Quietly does nothing when it cannot: the import is stored
// all the same.
void writeImportNote(const std::string& filebaseFile, std::int64_t began);

// The time in the note beside `filebaseFile`; none when there is no note
// or it does not read as one.
std::optional<std::int64_t> readImportNote(const std::string& filebaseFile);

}  // namespace tarvick::fsys
