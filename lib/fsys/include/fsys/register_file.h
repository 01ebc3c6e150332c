// The calls that register one file in the filebase: its record, then its
// index entry. The registration pass makes them for every listed file that
// is on disk; the tool's tests and the benchmarks write their filebases
// with the same calls, so that all of them store what an import stores.
#pragma once

#include <cstdint>
#include <string>

#include "fsys/fsys.h"
#include "fsys/records.h"

namespace tarvick {

// Every record names this uploader.
inline constexpr const char* kUploader = "System-Upload";

struct RegisteredFile {
  std::string name;
  std::int32_t area = 1;       // counts from 1
  std::int32_t pathIndex = 0;  // the area's download path, counting from 0
  std::uint16_t dateWord = 0;  // the filebase's date word (years from 1900)
  std::uint16_t timeWord = 0;
  std::uint32_t size = 0;
  std::int32_t downloads = 0;
};

// Makes the fifteen calls for `file`. Their results are ignored on purpose,
// as the board's importer ignored them: the calls are well formed by
// construction, and a failure to store stays with the open filebase, whose
// FSYSCLOSE then fails the whole import.
void registerFile(FSYSHANDLE handle, const RegisteredFile& file);

// The record those calls store for `file`, as one value, for a writer that
// adds files outside an import (fsys add): the same fields, the same
// uploader and flags. The index entry follows from it (name, area, date).
fsys::FileRecord registeredRecord(const RegisteredFile& file);

}  // namespace tarvick
