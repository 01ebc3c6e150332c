// The parameter file: in which columns of a FILES.BBS line each field stands.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "board/read_status.h"
#include "board/settings.h"

namespace tarvick {

// Characters of one parameter file line, with its line feed.
inline constexpr std::size_t kParameterLineCapacity = 79;

// Printed for an FDATESOURCE value that names no date; the date source set
// before (the creation date, unless an earlier line changed it) stands.
inline constexpr const char* kBadDateSource = "\nunknown FDATESOURCE value in configfile-line (MODIFIED or CREATED)";

// The keywords in table order; the index selects the field.
inline constexpr const char* parameterKeywords[] = {
    "FILENAMESTART", "FILENAMELEN", "DLCOUNTERSTART", "DLCOUNTERLEN", "ULNAMESTART",
    "ULNAMELEN",     "FDATESTART",  "FDATEFORMAT",    "FDESCSTART",   "FDESCCONT", "FDATESOURCE", ""};

// The index (0-10) of the first keyword equal to `word`, with case; -1 if none.
int lookupParameterKeyword(std::string_view word);

// Prints "\nparsing config-file ... ", reads the file into the parameter
// fields of `settings`, and prints "\nuknown keyword in configfile-line" for
// each line whose keyword is not in the table, and kBadDateSource for an
// FDATESOURCE line whose value is neither MODIFIED nor CREATED (in any case). Only Kind::ok or
// Kind::cannotOpen; on cannotOpen nothing else is printed.
ReadStatus readParameterFile(const std::string& path, Settings& settings, std::FILE* out);

}  // namespace tarvick
