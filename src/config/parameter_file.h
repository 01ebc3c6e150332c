// The parameter file: in which columns of a FILES.BBS line each field stands.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "config/read_status.h"
#include "config/settings.h"

namespace tarvick {

// Characters of one parameter file line, with its line feed.
inline constexpr std::size_t kParameterLineCapacity = 79;

// The keywords in table order; the index selects the field.
inline constexpr const char* parameterKeywords[] = {
    "FILENAMESTART", "FILENAMELEN", "DLCOUNTERSTART", "DLCOUNTERLEN", "ULNAMESTART",
    "ULNAMELEN",     "FDATESTART",  "FDATEFORMAT",    "FDESCSTART",   "FDESCCONT", ""};

// The index (0-9) of the first keyword equal to `word`, with case; -1 if none.
int lookupParameterKeyword(std::string_view word);

// Prints "\nparsing config-file ... ", reads the file into the parameter
// fields of `settings`, and prints "\nuknown keyword in configfile-line" for
// each line whose keyword is not in the table. Only Kind::ok or
// Kind::cannotOpen; on cannotOpen nothing else is printed.
ReadStatus readParameterFile(const std::string& path, Settings& settings, std::FILE* out);

}  // namespace tarvick
