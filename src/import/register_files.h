// The first pass of the import: every listed file that exists on disk gets
// a file record and an index entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "config/area_list.h"
#include "config/settings.h"
#include "fsys/fsys.h"
#include "import/directory_search.h"
#include "import/repeated_names.h"

namespace tarvick {

// The original's search path (download path, separator and name) held 99
// characters; a longer one finds nothing.
inline constexpr std::size_t kMaxSearchPathLength = 99;

// Whether the search path of a listed name (the download path, a
// backslash unless it ends in one, and the name) fits those 99 characters.
inline bool searchPathFits(const std::string& downloadPath, std::size_t nameLength) {
  std::size_t prefix = downloadPath.size() + (!downloadPath.empty() && downloadPath.back() == '\\' ? 0 : 1);
  return prefix + nameLength <= kMaxSearchPathLength;
}

// Opens the filebase and registers the areas' files; the filebase stays
// open for the description pass. False (and nothing registered) when the
// filebase cannot be opened. With FDESCCONT set, `repeated` (when given)
// learns the names registered more than once in an area, for the
// description pass.
bool registerFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search,
                   FSYSHANDLE& handle, std::FILE* out, RepeatedNames* repeated = nullptr);

}  // namespace tarvick
