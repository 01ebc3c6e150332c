// The area definition file: one AREABEGIN ... AREAEND block per area.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "board/area_list.h"
#include "board/read_status.h"

namespace tarvick {

// Characters of one area file line, with its line feed.
inline constexpr std::size_t kAreaLineCapacity = 1023;

inline constexpr const char* areaKeywords[] = {"AREABEGIN", "NAME", "DLPATH", "NUMBER", "AREAEND", ""};

// The code page of an area's listings, for fsys. It is no keyword of the
// import: a CODEPAGE line is a line the import ignores, so that it changes
// nothing an import does; its value is kept like the others, pending from
// block to block.
inline constexpr std::string_view kCodePageKeyword = "CODEPAGE";

// The file echo an area carries, for fsys toss; no keyword of the import
// either. Unlike the code page it belongs to its block alone: a tag carried
// on into the next block would give two areas one echo.
inline constexpr std::string_view kEchoTagKeyword = "TAG";

// What a tag cannot hold, in words ("a blank", "the character '/'"), the
// first such character of `tag` decides; empty for a sound tag. A tag is
// printable ASCII without the characters that name paths or wildcards on
// the systems that carry file echoes (/ \\ : * ? " < > |), since a network
// and its tossers make names of it.
std::string echoTagFault(std::string_view tag);

// The parameter file of one area whose listing has columns of its own (a
// board put together from collections of different layouts). An area file
// without the line is read as it always was. Unlike the others it is not
// carried to the next block: a layout belongs to its listing alone, and a
// line outside a block names none.
inline constexpr std::string_view kParamsKeyword = "PARAMS";

// The index (0-4) of the first keyword equal to `word`, with case; -1 if none.
int lookupAreaKeyword(std::string_view word);

// Prints "\nparsing area-file ... " and appends one AreaRecord per complete
// block to `areas`, in file order. Fatal ends are returned, not printed.
ReadStatus readAreaFile(const std::string& path, AreaList& areas, std::FILE* out);

}  // namespace tarvick
