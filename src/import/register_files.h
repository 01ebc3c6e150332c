// The first pass of the import: every listed file that exists on disk gets
// a file record and an index entry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/area_list.h"
#include "board/directory_search.h"
#include "board/parameter_file.h"
#include "board/settings.h"
#include "fsys/fsys.h"
#include "import/repeated_names.h"

namespace tarvick {

// Opens the filebase and registers the areas' files; the filebase stays
// open for the description pass. False (and nothing registered) when the
// filebase cannot be opened. With FDESCCONT set, `repeated` (when given)
// learns the names registered more than once in an area, for the
// description pass. `layouts` (when given) has the columns of the areas
// whose listings have their own.
bool registerFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search,
                   FSYSHANDLE& handle, std::FILE* out, RepeatedNames* repeated = nullptr,
                   const AreaLayouts* layouts = nullptr);

}  // namespace tarvick
