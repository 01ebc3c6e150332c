// The parameter file: in which columns of a FILES.BBS line each field stands.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "board/area_list.h"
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

// The columns of each area's listing, by the area's position: the board's
// settings with the keywords of the area's own parameter file (its PARAMS
// line) in place of the board's. Empty when no area has a file of its own,
// so that a board without PARAMS lines takes the one path it always took.
using AreaLayouts = std::vector<Settings>;

inline const Settings& layoutOf(const Settings& board, const AreaLayouts* layouts, std::size_t area) {
  return layouts != nullptr && area < layouts->size() ? (*layouts)[area] : board;
}

// Whether some area's listing has continuation lines (FDESCCONT).
inline bool anyContinuationColumn(const Settings& board, const AreaLayouts* layouts) {
  if (layouts == nullptr || layouts->empty()) return board.descriptionContinuationColumn > 0;
  for (const Settings& layout : *layouts)
    if (layout.descriptionContinuationColumn > 0) return true;
  return false;
}

// Whether some area's listing has none.
inline bool anyWithoutContinuationColumn(const Settings& board, const AreaLayouts* layouts) {
  if (layouts == nullptr || layouts->empty()) return board.descriptionContinuationColumn <= 0;
  for (const Settings& layout : *layouts)
    if (layout.descriptionContinuationColumn <= 0) return true;
  return false;
}

// Where an area's parameter file is opened: its PARAMS value taken as a
// DLPATH is, from the directory the import runs in (`directory`, empty for
// the working directory), a backslash a separator. A relative value is not
// taken from the area file's directory, since no path of the area file is.
std::string areaParameterFilePath(const AreaRecord& area, const std::string& directory = {});

// Reads the parameter file of every area with a PARAMS line into
// `layouts` (one entry per area once any has one), printing
// "\nparsing config-file of area NAME ... " and the complaints of
// readParameterFile for each. FDATESOURCE stays the board's: one run dates
// every file alike. On a file that cannot be opened, Kind::cannotOpen with
// `failedArea` the area's position, and `layouts` left as it was.
ReadStatus readAreaLayouts(const Settings& board, const AreaList& areas, AreaLayouts& layouts, std::FILE* out,
                           std::size_t* failedArea = nullptr, const std::string& directory = {});

}  // namespace tarvick
